// The render-thread twin base of stroke drawables (PenStrokeDrawableGL).
//
// Records up to three float vertex buffers of each kind (working buffers,
// data sent to the GPU, cached strokes); the vectors are neither owned nor
// copied, so the caller keeps them alive while the twin may use them. An
// operation with fewer vectors writes only the first slots. A plug-in that
// uploads or draws overrides the recording operations. [render thread]
//
// Virtual table: that of PenDrawableRT (slots 0-15), then 16 SetBuffer(1),
// 17 SendDataToGPU(1), 18 SetCacheBuffer(1), 19 SetBuffer(3),
// 20 SendDataToGPU(3), 21 SetCacheBuffer(3).
#pragma once

#include <vector>

#include "drawable/PenDrawableRT.h"

namespace Kelvo {

class KELVO_EXPORT PenStrokeDrawableRT : public PenDrawableRT {
public:
    using Buffer = std::vector<float>;

    PenStrokeDrawableRT();
    ~PenStrokeDrawableRT() override;

    void ClearPenCanvas() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;

    virtual void SetBuffer(Buffer* buffer);
    virtual void SendDataToGPU(Buffer* data);
    virtual void SetCacheBuffer(Buffer* cache);
    virtual void SetBuffer(Buffer* buffer1, Buffer* buffer2, Buffer* buffer3);
    virtual void SendDataToGPU(Buffer* data1, Buffer* data2, Buffer* data3);
    virtual void SetCacheBuffer(Buffer* cache1, Buffer* cache2, Buffer* cache3);

    Buffer* GetBuffer(int slot) const { return mBuffer[slot]; }
    Buffer* GetGPUData(int slot) const { return mGPUData[slot]; }
    Buffer* GetCacheBuffer(int slot) const { return mCacheBuffer[slot]; }

protected:
    void* mDerivedTwinData;  // the deriving class's
    Buffer* mBuffer[3];
    Buffer* mGPUData[3];
    Buffer* mCacheBuffer[3];
    bool mDerivedTwinFlag1;  // the deriving class's
    bool mDerivedTwinFlag2;  // the deriving class's
};

}  // namespace Kelvo
