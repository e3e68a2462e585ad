// The render-thread twin base of outline drawables (PenOutlineDrawableGL):
// a stroke and its outline, each with up to three recorded float vertex
// buffers, an outline size and an outline colour.
//
// The vectors are neither owned nor copied; an operation with fewer vectors
// writes only the slots it names. [render thread]
//
// Virtual table: that of PenDrawableRT (slots 0-15), then 16 SetOutlineSize,
// 17 GetOutlineSize, 18 SetOutlineColor, 19 GetOutlineColor,
// 20 SetBuffer(1), 21 SendDataToGPU(1), 22 SetBuffer(2), 23 SendDataToGPU(2),
// 24 SetBuffer(3), 25 SendDataToGPU(3), 26 SetOutlineBuffer(3),
// 27 SendOutlineDataToGPU(3).
#pragma once

#include <vector>

#include "drawable/PenDrawableRT.h"

namespace Kelvo {

class KELVO_EXPORT PenOutlineDrawableRT : public PenDrawableRT {
public:
    using Buffer = std::vector<float>;

    PenOutlineDrawableRT();
    ~PenOutlineDrawableRT() override;

    void ClearPenCanvas() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;

    // Negative sizes and NaN store 0.
    virtual bool SetOutlineSize(float size);
    virtual float GetOutlineSize();
    // 0xAARRGGBB, kept as four floats.
    virtual bool SetOutlineColor(unsigned int color);
    virtual RGBAColor GetOutlineColor();
    virtual void SetBuffer(Buffer* buffer);
    virtual void SendDataToGPU(Buffer* data);
    // The stroke's first slot and the outline's first slot.
    virtual void SetBuffer(Buffer* buffer, Buffer* outlineBuffer);
    virtual void SendDataToGPU(Buffer* data, Buffer* outlineData);
    virtual void SetBuffer(Buffer* buffer1, Buffer* buffer2, Buffer* buffer3);
    virtual void SendDataToGPU(Buffer* data1, Buffer* data2, Buffer* data3);
    virtual void SetOutlineBuffer(Buffer* buffer1, Buffer* buffer2, Buffer* buffer3);
    virtual void SendOutlineDataToGPU(Buffer* data1, Buffer* data2, Buffer* data3);

    Buffer* GetBuffer(int slot) const { return mBuffer[slot]; }
    Buffer* GetGPUData(int slot) const { return mGPUData[slot]; }
    Buffer* GetOutlineBuffer(int slot) const { return mOutlineBuffer[slot]; }
    Buffer* GetOutlineGPUData(int slot) const { return mOutlineGPUData[slot]; }

protected:
    void* mDerivedTwinData;  // the deriving class's
    Buffer* mBuffer[3];
    Buffer* mGPUData[3];
    Buffer* mOutlineBuffer[3];
    Buffer* mOutlineGPUData[3];
    bool mDerivedTwinFlag;   // the deriving class's
    float mOutlineSize;
    RGBAColor mOutlineColor;
};

}  // namespace Kelvo
