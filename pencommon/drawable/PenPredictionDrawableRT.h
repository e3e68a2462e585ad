// The render-thread twin base of prediction drawables
// (PenPredictionDrawableGL): draws the predicted continuation of a stroke at
// an opacity of its own.
//
// Records the float vertex buffers the plug-in works with; the vectors are
// neither owned nor copied. Prediction canvases are named with MakePredName,
// so the canvas pool shares them only among prediction canvases.
// [render thread]
//
// Virtual table: that of PenDrawableRT (slots 0-15), then 16 SetBuffer,
// 17 SendDataToGPU, 18 SetOpacity.
#pragma once

#include <string>
#include <vector>

#include "drawable/PenDrawableRT.h"

namespace Kelvo {

class KELVO_EXPORT PenPredictionDrawableRT : public PenDrawableRT {
public:
    PenPredictionDrawableRT();
    ~PenPredictionDrawableRT() override;

    void ClearPenCanvas() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;

    virtual void SetBuffer(std::vector<float>* buffer);
    virtual void SendDataToGPU(std::vector<float>* data);
    virtual void SetOpacity(float opacity);

    float GetOpacity() const { return mOpacity; }

    // name followed directly by "prediction" (null counts as empty).
    static std::string MakePredName(const char* name);

protected:
    void* mDerivedTwinData;  // the deriving class's
    std::vector<float>* mBuffer;
    std::vector<float>* mGPUData;
    bool mDerivedTwinFlag;   // the deriving class's
    float mOpacity;
};

}  // namespace Kelvo
