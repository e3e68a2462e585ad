// The 35 native methods of the Java pen class
// "com/orvane/android/sdk/pen/pen/KelvoPen", registered by KelvoPen_OnLoad
// in the order of kMethods (KelvoPenGlue.cpp). Each function is named after
// its Java method without "native_", converts its Java arguments, calls the
// pen or KelvoPenNative and converts the result back. The Java methods are
// static, so each takes the class; all but close take the pen handle next.
//
// Handles go through PenFromHandle: 0 or a handle that is not a live pen
// gives the method's failure value (false, 0, 0.0, null, or a (0, 0, 0, 0)
// RectF from getStrokeRect) with error code 6, nothing being read through it.
// Null Java arguments give the failure value as well; no Java exception is
// left pending.
//
// [main thread] The calling Java thread; one thread at a time per pen.
#pragma once

#include <jni.h>

#include "platform/KelvoExport.h"

namespace Kelvo {

class KelvoPenGlue {
public:
    // Drawing: the update rectangle goes into rect; the canvas is copied into
    // bitmap after an up event (draw forms) or always (redraw forms).
    static jboolean draw(JNIEnv* env, jclass clazz, jlong handle, jobject event, jobject rect, jobject bitmap);
    static jboolean redraw(JNIEnv* env, jclass clazz, jlong handle, jobject event, jobject rect, jobject bitmap);
    static jboolean preview_draw(JNIEnv* env, jclass clazz, jlong handle, jobject event, jobject rect, jobject bitmap);
    static jboolean preview_redraw(JNIEnv* env, jclass clazz, jlong handle, jobject event, jobject rect,
                                   jobject bitmap);

    // Bitmaps: the canvas of the stroke or preview drawable, and their
    // reference and depth-map sources.
    static jboolean setBitmap(JNIEnv* env, jclass clazz, jlong handle, jobject bitmap);
    static jboolean setReferenceBitmap(JNIEnv* env, jclass clazz, jlong handle, jobject bitmap);
    static jboolean setDepthMapBitmap(JNIEnv* env, jclass clazz, jlong handle, jobject bitmap);
    static jboolean preview_setBitmap(JNIEnv* env, jclass clazz, jlong handle, jobject bitmap);
    static jboolean preview_setReferenceBitmap(JNIEnv* env, jclass clazz, jlong handle, jobject bitmap);
    static jboolean preview_setDepthMapBitmap(JNIEnv* env, jclass clazz, jlong handle, jobject bitmap);

    static jboolean setSize(JNIEnv* env, jclass clazz, jlong handle, jfloat size);
    static jfloat getSize(JNIEnv* env, jclass clazz, jlong handle);
    static jfloat getMinSettingValue(JNIEnv* env, jclass clazz, jlong handle);
    static jfloat getMaxSettingValue(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean setColor(JNIEnv* env, jclass clazz, jlong handle, jint color);
    static jint getColor(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean setCurveEnabled(JNIEnv* env, jclass clazz, jlong handle, jboolean enabled);
    static jboolean isCurveEnabled(JNIEnv* env, jclass clazz, jlong handle);
    // The eraser is not a pen setting: always false.
    static jboolean setEraserEnabled(JNIEnv* env, jclass clazz, jlong handle, jboolean enabled);
    static jboolean isEraserEnabled(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean setScreenResolution(JNIEnv* env, jclass clazz, jlong handle, jint width, jint height);
    // A new RectF: the pen's rectangle of the points.
    static jobject getStrokeRect(JNIEnv* env, jclass clazz, jlong handle, jobjectArray points, jfloatArray pressures,
                                 jintArray timestamps, jfloat size, jboolean flag, jstring text);
    static jboolean setAdvancedSetting(JNIEnv* env, jclass clazz, jlong handle, jstring setting);
    static jstring getAdvancedSetting(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean getPenAttribute(JNIEnv* env, jclass clazz, jlong handle, jint attribute);
    // No commands exist: always null.
    static jobject command(JNIEnv* env, jclass clazz, jlong handle, jint command, jobject arguments);
    // Always true; takes no handle.
    static jboolean close(JNIEnv* env, jclass clazz);
    static jboolean setParticleDensity(JNIEnv* env, jclass clazz, jlong handle, jint density);
    static jint getParticleDensity(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean setParticleSize(JNIEnv* env, jclass clazz, jlong handle, jfloat size);
    static jfloat getParticleSize(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean setFixedWidth(JNIEnv* env, jclass clazz, jlong handle, jfloat width);
    static jfloat getFixedWidth(JNIEnv* env, jclass clazz, jlong handle);
    static jboolean setFixedWidthEnabled(JNIEnv* env, jclass clazz, jlong handle, jboolean enabled);
    static jboolean isFixedWidthEnabled(JNIEnv* env, jclass clazz, jlong handle);
};

}  // namespace Kelvo

// Registers the 35 methods. A render thread already made in this process is
// kept. False (logged) when the class or a method is missing; the Java
// exception is left for the caller (JNI_OnLoad) to handle.
extern "C" KELVO_EXPORT bool KelvoPen_OnLoad(JNIEnv* env);
