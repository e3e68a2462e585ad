// The render-thread twin base of preview drawables (PenPreviewDrawableGL).
//
// Records the float vertex buffers the plug-in's drawing code works with;
// the vectors are neither owned nor copied, so the caller keeps them alive
// while the twin may use them. A plug-in that uploads them overrides the
// recording operations. [render thread]
//
// Virtual table: that of PenDrawableRT (slots 0-15), then 16 SetBuffer,
// 17 SendDataToGPU.
#pragma once

#include <vector>

#include "drawable/PenDrawableRT.h"

namespace Kelvo {

class KELVO_EXPORT PenPreviewDrawableRT : public PenDrawableRT {
public:
    PenPreviewDrawableRT();
    ~PenPreviewDrawableRT() override;

    void ClearPenCanvas() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;

    virtual void SetBuffer(std::vector<float>* buffer);
    virtual void SendDataToGPU(std::vector<float>* data);

protected:
    void* mDerivedTwinData;  // the deriving class's
    std::vector<float>* mBuffer;
    std::vector<float>* mGPUData;
    bool mDerivedTwinFlag;   // the deriving class's
};

}  // namespace Kelvo
