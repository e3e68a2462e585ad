#include "platform/Bitmap.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "BaseTestHooks.h"

namespace Kelvo {

namespace {

std::atomic<int> gLiveBitmaps{0};

// Bytes of a width x height bitmap, or -1 when the size is negative or its
// byte count does not fit an int (the limit of a Java bitmap's byte count).
long long ByteCount(int width, int height) {
    if (width < 0 || height < 0) return -1;
    // The pixel count fits 64 bits for any two ints; the byte count may not.
    long long pixels = static_cast<long long>(width) * height;
    return pixels > INT_MAX / 4 ? -1 : pixels * 4;
}

}  // namespace

Bitmap::Bitmap() : mPixels(nullptr), mWidth(0), mHeight(0), mOwned(false) { ++gLiveBitmaps; }

Bitmap::~Bitmap() {
    Reset();
    --gLiveBitmaps;
}

bool Bitmap::Allocate(int width, int height) {
    Reset();
    long long bytes = ByteCount(width, height);
    if (bytes < 0) return false;
    if (bytes > 0) {
        mPixels = new (std::nothrow) uint32_t[bytes / 4]();
        if (mPixels == nullptr) return false;
        mOwned = true;
    }
    mWidth = width;
    mHeight = height;
    return true;
}

bool Bitmap::CopyFrom(const void* pixels, int width, int height) {
    long long bytes = ByteCount(width, height);
    if (bytes < 0 || (bytes > 0 && pixels == nullptr)) {
        Reset();
        return false;
    }
    uint32_t* copy = nullptr;
    if (bytes > 0) {
        // Copied before the old pixels go, so pixels may be this bitmap's own.
        copy = new (std::nothrow) uint32_t[bytes / 4];
        if (copy == nullptr) {
            Reset();
            return false;
        }
        std::memcpy(copy, pixels, static_cast<size_t>(bytes));
    }
    Reset();
    mPixels = copy;
    mOwned = copy != nullptr;
    mWidth = width;
    mHeight = height;
    return true;
}

void Bitmap::Lend(void* pixels, int width, int height) {
    Reset();
    long long bytes = ByteCount(width, height);
    if (bytes < 0 || (bytes > 0 && pixels == nullptr)) return;
    mPixels = bytes > 0 ? static_cast<uint32_t*>(pixels) : nullptr;
    mWidth = width;
    mHeight = height;
}

void Bitmap::Reset() {
    if (mOwned) delete[] mPixels;
    mPixels = nullptr;
    mWidth = 0;
    mHeight = 0;
    mOwned = false;
}

}  // namespace Kelvo

namespace KelvoStandIn {

int LiveBitmapObjectCount() { return Kelvo::gLiveBitmaps.load(); }

}  // namespace KelvoStandIn
