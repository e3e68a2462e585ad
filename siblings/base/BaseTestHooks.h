// Test controls of the stand-in base library. Not part of the platform
// contract.
#pragma once

#include <string>

#include "platform/Bitmap.h"
#include "platform/CriticalSection.h"
#include "platform/KelvoExport.h"
#include "platform/String.h"

namespace KelvoStandIn {

// The function text and line of the last named AutoCriticalSection that took
// lock ("" and 0 when none did); kept after it was released. The text is a
// copy, valid until the next named holder takes lock or lock is destroyed.
KELVO_EXPORT const char* LastLockHolderFunction(const Kelvo::CriticalSection* lock);
KELVO_EXPORT int LastLockHolderLine(const Kelvo::CriticalSection* lock);

// Objects of the base library alive in the process, to prove nothing leaks.
KELVO_EXPORT int LiveMotionEventCount();
KELVO_EXPORT int LiveBitmapObjectCount();
// Java pixel buffers held alive by bitmaps they are lent to.
KELVO_EXPORT int LentJavaBufferCount();

// A Bitmap filled the way the base library fills one itself; the platform
// contract gives its callers only the getters.
//
// Owned, zeroed pixels; false (and empty) for a negative or too large size
// (over INT_MAX bytes, a Java bitmap's limit) and when memory runs out.
KELVO_EXPORT bool AllocateBitmap(Kelvo::Bitmap* bitmap, int width, int height);
// Owned copy of width * height pixels; false (and empty) for null pixels.
KELVO_EXPORT bool CopyIntoBitmap(Kelvo::Bitmap* bitmap, const void* pixels, int width, int height);
// Borrowed pixels, never freed by the bitmap.
KELVO_EXPORT void LendToBitmap(Kelvo::Bitmap* bitmap, void* pixels, int width, int height);
// Back to empty.
KELVO_EXPORT void ResetBitmap(Kelvo::Bitmap* bitmap);
KELVO_EXPORT bool BitmapOwnsPixels(const Kelvo::Bitmap& bitmap);

// The text of a String, read through its UTF-8 form ("" for a shell), for
// tests that compare it.
inline std::string Utf8Text(const Kelvo::String& text) {
    std::string utf8(static_cast<size_t>(text.GetUTF8Size()), '\0');
    if (utf8.empty()) return utf8;
    text.GetUTF8(&utf8[0], static_cast<int>(utf8.size()));
    utf8.pop_back();  // the closing zero
    return utf8;
}

}  // namespace KelvoStandIn
