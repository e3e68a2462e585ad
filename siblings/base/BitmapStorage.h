// How the stand-in base library fills and empties a Bitmap (which names this
// class its friend). Not part of the platform contract, not installed: tests
// reach it through BaseTestHooks.h.  [any thread] (one thread per bitmap)
#pragma once

#include <jni.h>

#include "platform/Bitmap.h"

namespace Kelvo {

class BitmapStorage {
public:
    // Owned, zeroed pixels. False (and empty) when the size is negative, too
    // large or memory runs out.
    static bool Allocate(Bitmap* bitmap, int width, int height);
    // Owned copy of width * height pixels (which may be the bitmap's own).
    static bool CopyFrom(Bitmap* bitmap, const void* pixels, int width, int height);
    // Borrowed pixels; their owner keeps them alive while the bitmap uses them.
    static void Lend(Bitmap* bitmap, void* pixels, int width, int height);
    // Pixels of a Java direct buffer, lent with a global reference to that
    // buffer, so they stay allocated however the Java side drops it, until
    // the bitmap is reset or destroyed. False (and empty) when the reference
    // cannot be made.
    static bool LendJava(Bitmap* bitmap, JNIEnv* env, jobject buffer, void* pixels, int width, int height);
    // Back to empty: owned pixels are freed, a Java buffer's reference is
    // given back (a thread the VM does not know is attached for that).
    static void Reset(Bitmap* bitmap);
    static bool OwnsPixels(const Bitmap& bitmap) { return bitmap.mOwned; }
};

}  // namespace Kelvo
