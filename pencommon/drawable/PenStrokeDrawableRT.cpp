/*
 * Records the stroke twin's working, GPU-data and cache buffer pointers in three-slot arrays. The
 * one-argument setters write slot 0 only, and the three-argument setters replace all three slots,
 * nulls included. The canvas overrides do nothing or return null.
 */
#include "drawable/PenStrokeDrawableRT.h"

namespace Kelvo {

// All nine slots start null, so GetBuffer, GetGPUData and GetCacheBuffer return null for any slot
// in range that was never written.
PenStrokeDrawableRT::PenStrokeDrawableRT()
    : mDerivedTwinData(nullptr),
      mBuffer{nullptr, nullptr, nullptr},
      mGPUData{nullptr, nullptr, nullptr},
      mCacheBuffer{nullptr, nullptr, nullptr},
      mDerivedTwinFlag1(false),
      mDerivedTwinFlag2(false) {}

PenStrokeDrawableRT::~PenStrokeDrawableRT() = default;

void PenStrokeDrawableRT::ClearPenCanvas() {}
IDepthMapBitmapSettable* PenStrokeDrawableRT::GetDepthMapBitmapSettable() { return nullptr; }
IReferenceBitmapSettable* PenStrokeDrawableRT::GetReferenceBitmapSettable() { return nullptr; }

void PenStrokeDrawableRT::SetBuffer(Buffer* buffer) { mBuffer[0] = buffer; }
void PenStrokeDrawableRT::SendDataToGPU(Buffer* data) { mGPUData[0] = data; }
// Slots 1 and 2 keep any pointers that an earlier three-argument call stored.
void PenStrokeDrawableRT::SetCacheBuffer(Buffer* cache) { mCacheBuffer[0] = cache; }

void PenStrokeDrawableRT::SetBuffer(Buffer* buffer1, Buffer* buffer2, Buffer* buffer3) {
    mBuffer[0] = buffer1;
    mBuffer[1] = buffer2;
    mBuffer[2] = buffer3;
}

void PenStrokeDrawableRT::SendDataToGPU(Buffer* data1, Buffer* data2, Buffer* data3) {
    mGPUData[0] = data1;
    mGPUData[1] = data2;
    mGPUData[2] = data3;
}

void PenStrokeDrawableRT::SetCacheBuffer(Buffer* cache1, Buffer* cache2, Buffer* cache3) {
    mCacheBuffer[0] = cache1;
    mCacheBuffer[1] = cache2;
    mCacheBuffer[2] = cache3;
}

}  // namespace Kelvo
