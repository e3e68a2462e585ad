// The Java classes, fields and methods the base library's conversions use.
//
// Nothing has to announce the VM: each group is looked up on its first use by
// a conversion and kept (the class as a global reference) for the life of
// the process. The first use is normally a native method of the toolkit's
// Java classes, whose class loader is the one FindClass then searches, so
// the toolkit's own classes are found as well as the platform's. A group
// that cannot be found (a thread whose loader does not know the class, a VM
// without it) is not remembered as missing: the conversion fails and the
// next use tries again. Lookups are serialised; a group once found is read
// without a lock.  [any thread]
#pragma once

#include <jni.h>

namespace Kelvo {
namespace JniReferences {

struct RectFClass {
    jclass clazz;  // global reference
    jmethodID constructor;  // (FFFF)V
    jfieldID left, top, right, bottom;
};

struct PointFClass {
    jclass clazz;
    jfieldID x, y;
};

struct BitmapClass {
    jclass clazz;
    jfieldID width, height;  // int
    jfieldID buffer;         // direct java.nio.ByteBuffer, null once recycled
};

struct MotionEventClass {
    jclass clazz;
    jfieldID downTime, action, toolType, sampleCount, recycled;
    // Arrays with sampleCount samples used: one time each; kFloatsPerSample
    // floats each (x, y, pressure, tilt, orientation).
    jfieldID eventTimes, samples;
    static constexpr int kFloatsPerSample = 5;
};

// The group, looked up now if it has not been found yet; null when it cannot
// be found (no exception is left pending). env must not be null.
const RectFClass* GetRectF(JNIEnv* env);
const PointFClass* GetPointF(JNIEnv* env);
const BitmapClass* GetBitmap(JNIEnv* env);
const MotionEventClass* GetMotionEvent(JNIEnv* env);

// True (after describing and clearing it) when a Java exception is pending.
inline bool Raised(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

}  // namespace JniReferences
}  // namespace Kelvo
