// The Java classes, fields and methods the base library's conversions use,
// looked up once by JNI_LoadReferences. Each group has a loaded flag; a group
// whose lookup failed leaves its conversions failing.
#pragma once

#include <jni.h>

namespace Kelvo {
namespace JniReferences {

struct RectFClass {
    bool loaded;
    jclass clazz;  // global reference
    jmethodID constructor;  // (FFFF)V
    jfieldID left, top, right, bottom;
};

struct PointFClass {
    bool loaded;
    jclass clazz;
    jfieldID x, y;
};

struct BitmapClass {
    bool loaded;
    jclass clazz;
    jfieldID width, height;  // int
    jfieldID buffer;         // direct java.nio.ByteBuffer, null once recycled
};

struct MotionEventClass {
    bool loaded;
    jclass clazz;
    jfieldID downTime, action, toolType, sampleCount, recycled;
    // Arrays with sampleCount samples used: one time each; kFloatsPerSample
    // floats each (x, y, pressure, tilt, orientation).
    jfieldID eventTimes, samples;
    static constexpr int kFloatsPerSample = 5;
};

extern RectFClass gRectF;
extern PointFClass gPointF;
extern BitmapClass gBitmap;
extern MotionEventClass gMotionEvent;

// True (after describing and clearing it) when a Java exception is pending.
inline bool Raised(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

}  // namespace JniReferences
}  // namespace Kelvo
