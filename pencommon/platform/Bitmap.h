// CPU-side pixels of the base library: 32-bit 0xAARRGGBB pixels, row after
// row without padding (the layout of a Java ARGB_8888 bitmap).
//
// A Bitmap either owns its pixels (Allocate, or a Java bitmap converted with
// the copy flag) or lends them from their owner for a limited time (Lend, or a
// Java bitmap converted without it). [any thread] (one thread at a time)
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

    // Owned, zeroed pixels. False (and empty) when the size is negative, too
    // large or memory runs out.
    bool Allocate(int width, int height);
    // Owned copy of width * height pixels.
    bool CopyFrom(const void* pixels, int width, int height);
    // Borrowed pixels; the owner keeps them alive while the bitmap uses them.
    void Lend(void* pixels, int width, int height);
    // Back to empty, freeing owned pixels.
    void Reset();
    bool OwnsPixels() const { return mOwned; }

private:
    uint32_t* mPixels;
    int mWidth;
    int mHeight;
    bool mOwned;
};

}  // namespace Kelvo
