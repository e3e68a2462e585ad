/*
 * Stores the outline twin's outline size, its colour converted once from a packed integer, and
 * pointers to the stroke's and the outline's vertex buffers in fixed three-entry slot arrays. Each
 * setter overwrites only the slots it names. The other slots keep what was set before, so a
 * one-buffer call after a three-buffer call leaves slots 1 and 2 as they were. The canvas
 * overrides do nothing or return null.
 */
#include "drawable/PenOutlineDrawableRT.h"

namespace Kelvo {

// Every slot starts null, so a getter on an unset slot returns null. The outline starts at size 2
// with all four colour components zero.
PenOutlineDrawableRT::PenOutlineDrawableRT()
    : mDerivedTwinData(nullptr),
      mBuffer{nullptr, nullptr, nullptr},
      mGPUData{nullptr, nullptr, nullptr},
      mOutlineBuffer{nullptr, nullptr, nullptr},
      mOutlineGPUData{nullptr, nullptr, nullptr},
      mDerivedTwinFlag(false),
      mOutlineSize(2.0f),
      mOutlineColor{0, 0, 0, 0} {}

PenOutlineDrawableRT::~PenOutlineDrawableRT() = default;

void PenOutlineDrawableRT::ClearPenCanvas() {}
IDepthMapBitmapSettable* PenOutlineDrawableRT::GetDepthMapBitmapSettable() { return nullptr; }
IReferenceBitmapSettable* PenOutlineDrawableRT::GetReferenceBitmapSettable() { return nullptr; }

bool PenOutlineDrawableRT::SetOutlineSize(float size) {
    // For example, 1.5 is kept and -3 becomes 0. The result is true either way, so a caller cannot
    // tell that the size was clamped.
    mOutlineSize = size > 0.0f ? size : 0.0f;
    return true;
}

float PenOutlineDrawableRT::GetOutlineSize() { return mOutlineSize; }

bool PenOutlineDrawableRT::SetOutlineColor(unsigned int color) {
    // The conversion runs once here, and GetOutlineColor hands back the stored result.
    mOutlineColor = ConvertToRGBA(color);
    return true;
}

RGBAColor PenOutlineDrawableRT::GetOutlineColor() { return mOutlineColor; }

void PenOutlineDrawableRT::SetBuffer(Buffer* buffer) { mBuffer[0] = buffer; }
void PenOutlineDrawableRT::SendDataToGPU(Buffer* data) { mGPUData[0] = data; }

// Slots 1 and 2 of both arrays are left untouched.
void PenOutlineDrawableRT::SetBuffer(Buffer* buffer, Buffer* outlineBuffer) {
    mBuffer[0] = buffer;
    mOutlineBuffer[0] = outlineBuffer;
}

void PenOutlineDrawableRT::SendDataToGPU(Buffer* data, Buffer* outlineData) {
    mGPUData[0] = data;
    mOutlineGPUData[0] = outlineData;
}

void PenOutlineDrawableRT::SetBuffer(Buffer* buffer1, Buffer* buffer2, Buffer* buffer3) {
    mBuffer[0] = buffer1;
    mBuffer[1] = buffer2;
    mBuffer[2] = buffer3;
}

void PenOutlineDrawableRT::SendDataToGPU(Buffer* data1, Buffer* data2, Buffer* data3) {
    mGPUData[0] = data1;
    mGPUData[1] = data2;
    mGPUData[2] = data3;
}

// Unlike the two-argument SetBuffer, this writes only the outline array and leaves the stroke
// buffers alone.
void PenOutlineDrawableRT::SetOutlineBuffer(Buffer* buffer1, Buffer* buffer2, Buffer* buffer3) {
    mOutlineBuffer[0] = buffer1;
    mOutlineBuffer[1] = buffer2;
    mOutlineBuffer[2] = buffer3;
}

void PenOutlineDrawableRT::SendOutlineDataToGPU(Buffer* data1, Buffer* data2, Buffer* data3) {
    mOutlineGPUData[0] = data1;
    mOutlineGPUData[1] = data2;
    mOutlineGPUData[2] = data3;
}

}  // namespace Kelvo
