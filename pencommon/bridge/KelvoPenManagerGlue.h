// The native methods of the Java pen manager class
// "com/orvane/android/sdk/pen/pen/KelvoPenManager", registered by
// KelvoPenManager_OnLoad. Each converts its Java arguments, calls
// KelvoPenManagerNative and converts the result back; the functions are
// static in Java too, so they take the class.
//
//   native_createPen             (Ljava/lang/String;)J  createPen
//   native_destroyPen            (J)Z                   destroyPen
//   native_getPenCount           ()I                    getPenCount
//   native_setPenAntiAliasEnabled(Z)V                   setPenAntiAliasEnabled
//
// [main thread] The calling Java thread; createPen and destroyPen must not
// run on two threads at once (the pen count is not locked).
#pragma once

#include <jni.h>

#include "platform/KelvoExport.h"

namespace Kelvo {

class KelvoPenManagerGlue {
public:
    // The pen's handle, 0 when the name cannot be converted (error code 6)
    // or names no pen that could be made.
    static jlong createPen(JNIEnv* env, jclass clazz, jstring penName);
    // Always true; the count goes down even for a handle the registry does
    // not know.
    static jboolean destroyPen(JNIEnv* env, jclass clazz, jlong handle);
    static jint getPenCount(JNIEnv* env, jclass clazz);
    // Reaches pens created afterwards, once the registry exists.
    static void setPenAntiAliasEnabled(JNIEnv* env, jclass clazz, jboolean enabled);
};

}  // namespace Kelvo

// Registers the four methods; the count starts at 0 and the bridge's canvas
// pool is made. False (logged) when the class or a method is missing; the
// Java exception is left for the caller (JNI_OnLoad) to handle.
extern "C" KELVO_EXPORT bool KelvoPenManager_OnLoad(JNIEnv* env);
