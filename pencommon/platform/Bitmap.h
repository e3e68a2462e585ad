// CPU-side pixels of the base library: 32-bit 0xAARRGGBB pixels, row after
// row without padding (the layout of a Java ARGB_8888 bitmap).
//
// Callers make an empty Bitmap and have the base library fill it
// (JNI_ConvertJavaToBitmap, platform/Jni.h); they only read it. It either
// owns its pixels (a copy, freed when the Bitmap dies) or has them lent by
// their owner (kept alive by the Bitmap until it dies or is filled again).
// Destroy it on any thread, one thread using it at a time.  [any thread]
#pragma once

#include <cstdint>

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT Bitmap {
public:
    Bitmap();
    virtual ~Bitmap();

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // The first pixel, null when empty. Owned by the bitmap or lent to it.
    void* GetBuffer() const { return mPixels; }

private:
    // The base library's own way of filling and emptying a Bitmap.
    friend class BitmapStorage;

    uint32_t* mPixels;
    int mWidth;
    int mHeight;
    bool mOwned;
    // What keeps lent pixels alive for the base library (for Java pixels, a
    // reference to their buffer); null for owned pixels.
    void* mLender;
};

}  // namespace Kelvo
