// The natives of the tools' PenCanvasReader: what a view on a device shows
// while a stroke is being drawn, read from a pen's GPU canvases. Only what
// libKelvoPenCommon exports is used: the handle rule (bridge/PenHandle.h),
// the pen's stroke and prediction drawables and their canvases
// (drawable/IPenDrawableGL.h), and the bitmaps' ReadPixels
// (platform/Graphics.h).
//
// A view repaints an area as three layers: the paper, the stroke canvas over
// it, and the prediction canvas (the predicted continuation, drawn and
// cleared by the pen) over both. The stroke canvas of a pen given a Java
// bitmap already holds the bitmap's pixels, paper included; the layers are
// composited all the same, so that a stroke canvas with transparent pixels
// shows the paper as the view would.
//
// [main thread] Called on the Java thread that draws with the pen, between
// its native_draw calls: ReadPixels waits for the render work posted before
// it, so the pixels are those of every event drawn so far.
#include <jni.h>

#include <cstdint>
#include <vector>

#include "bridge/PenHandle.h"
#include "drawable/IPenDrawableGL.h"
#include "pen/IPen.h"
#include "platform/Graphics.h"

namespace {

constexpr char kClass[] = "com/orvane/android/sdk/pen/tools/PenCanvasReader";

// The bitmap behind a drawable's canvas, or null.
Kelvo::IKVBitmap* BitmapOf(Kelvo::IPenDrawableGL* drawable) {
    Kelvo::IKVPenCanvas* canvas = drawable != nullptr ? drawable->GetCanvas() : nullptr;
    return canvas != nullptr ? canvas->GetBitmap() : nullptr;
}

// top over bottom, both 0xAARRGGBB and not premultiplied; bottom is opaque.
uint32_t Over(uint32_t top, uint32_t bottom) {
    const uint32_t a = top >> 24;
    if (a == 0xFF) return top;
    if (a == 0) return bottom;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t t = (top >> shift) & 0xFF;
        const uint32_t b = (bottom >> shift) & 0xFF;
        out |= ((t * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Whether the area [left, right) x [top, bottom) of the pen's canvases was
// read into out (width * height pixels, row after row), composited over
// paper. False, out untouched, for a handle that names no live pen, a pen
// without a stroke canvas, an empty area or an array too small for it.
jboolean Read(JNIEnv* env, jclass, jlong handle, jint left, jint top, jint right, jint bottom, jint paper,
              jintArray out) {
    if (out == nullptr || left >= right || top >= bottom) return JNI_FALSE;
    const int64_t count = static_cast<int64_t>(right - left) * (bottom - top);
    if (count > env->GetArrayLength(out)) return JNI_FALSE;
    try {
        Kelvo::IPen* pen = Kelvo::PenFromHandle(handle);
        if (pen == nullptr) return JNI_FALSE;
        Kelvo::IKVBitmap* stroke = BitmapOf(pen->GetStrokeDrawableGL());
        if (stroke == nullptr) return JNI_FALSE;
        const Kelvo::Rect area{left, top, right, bottom};
        // Where the area leaves the canvas, the paper shows.
        std::vector<uint32_t> pixels(static_cast<size_t>(count), 0);
        if (!stroke->ReadPixels(area, pixels.data())) return JNI_FALSE;
        for (uint32_t& p : pixels) p = Over(p, static_cast<uint32_t>(paper) | 0xFF000000u);
        if (Kelvo::IKVBitmap* prediction = BitmapOf(pen->GetPredictionStrokeDrawableGL())) {
            std::vector<uint32_t> predicted(static_cast<size_t>(count), 0);
            if (prediction->ReadPixels(area, predicted.data())) {
                for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Over(predicted[i], pixels[i]);
            }
        }
        env->SetIntArrayRegion(out, 0, static_cast<jsize>(count), reinterpret_cast<const jint*>(pixels.data()));
        return env->ExceptionCheck() ? JNI_FALSE : JNI_TRUE;
    } catch (...) {
        // A plug-in's exception or a failed allocation: nothing was read.
        return JNI_FALSE;
    }
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_read"), const_cast<char*>("(JIIIII[I)Z"), reinterpret_cast<void*>(Read)},
};

}  // namespace

// [main thread] Called from the library's JNI_OnLoad (TraceFilters.cpp);
// false, with the loader's exception pending, when the class or a method is
// missing.
bool RegisterPenCanvasReader(JNIEnv* env) {
    jclass reader = env->FindClass(kClass);
    if (reader == nullptr) return false;  // the NoClassDefFoundError stays pending for the loader
    const jint registered = env->RegisterNatives(reader, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
    env->DeleteLocalRef(reader);
    return registered == JNI_OK;
}
