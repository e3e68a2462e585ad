/*
 * Implements the KelvoPen class's Java native methods and registers them on that class. Most
 * methods first turn their jlong handle into a pen with PenFromHandle, and answer a failure value
 * (false, zero, null or a zeroed RectF) when no pen is found. Plain getters and setters then call
 * the pen through WithPen, so a throwing plug-in gives the same failure value. Drawing, bitmap,
 * curve and fixed-width calls go to KelvoPenNative instead. Java objects are converted before the
 * pen is reached, and several conversion failures record error code 2 or 6 through
 * Error::SetError.
 */
#include "bridge/KelvoPenGlue.h"

#include <android/log.h>

#include <memory>
#include <new>

#include "bridge/JavaArrays.h"
#include "bridge/KelvoPenNative.h"
#include "bridge/PenHandle.h"
#include "host/PenManagerST.h"
#include "host/PluginCall.h"
#include "pen/IPen.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Jni.h"
#include "platform/MotionEvent.h"

// Tag for every message in this file except the success line in KelvoPen_OnLoad, which uses its
// own tag.
#define LOG_TAG "PenGlue"
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)

namespace Kelvo {

namespace {

// The functions' full signatures, as the logs spell them.
#define KELVO_DRAW_PARAMETERS "(JNIEnv *, jclass, jlong, jobject, jobject, jobject)"
#define KELVO_BITMAP_PARAMETERS "(JNIEnv *, jclass, jlong, jobject)"
// Adjacent literals join at compile time, so kDraw reads "static jboolean
// Kelvo::KelvoPenGlue::draw(JNIEnv *, jclass, jlong, jobject, jobject, jobject)".
constexpr char kDraw[] = "static jboolean Kelvo::KelvoPenGlue::draw" KELVO_DRAW_PARAMETERS;
constexpr char kRedraw[] = "static jboolean Kelvo::KelvoPenGlue::redraw" KELVO_DRAW_PARAMETERS;
constexpr char kPreviewDraw[] = "static jboolean Kelvo::KelvoPenGlue::preview_draw" KELVO_DRAW_PARAMETERS;
constexpr char kPreviewRedraw[] = "static jboolean Kelvo::KelvoPenGlue::preview_redraw" KELVO_DRAW_PARAMETERS;
constexpr char kSetBitmap[] = "static jboolean Kelvo::KelvoPenGlue::setBitmap" KELVO_BITMAP_PARAMETERS;
constexpr char kSetReferenceBitmap[] = "static jboolean Kelvo::KelvoPenGlue::setReferenceBitmap" KELVO_BITMAP_PARAMETERS;
constexpr char kSetDepthMapBitmap[] = "static jboolean Kelvo::KelvoPenGlue::setDepthMapBitmap" KELVO_BITMAP_PARAMETERS;
constexpr char kPreviewSetBitmap[] = "static jboolean Kelvo::KelvoPenGlue::preview_setBitmap" KELVO_BITMAP_PARAMETERS;
constexpr char kPreviewSetReferenceBitmap[] =
    "static jboolean Kelvo::KelvoPenGlue::preview_setReferenceBitmap" KELVO_BITMAP_PARAMETERS;
constexpr char kPreviewSetDepthMapBitmap[] =
    "static jboolean Kelvo::KelvoPenGlue::preview_setDepthMapBitmap" KELVO_BITMAP_PARAMETERS;
constexpr char kSetSize[] = "static jboolean Kelvo::KelvoPenGlue::setSize(JNIEnv *, jclass, jlong, jfloat)";
constexpr char kSetColor[] = "static jboolean Kelvo::KelvoPenGlue::setColor(JNIEnv *, jclass, jlong, jint)";
constexpr char kSetCurveEnabled[] =
    "static jboolean Kelvo::KelvoPenGlue::setCurveEnabled(JNIEnv *, jclass, jlong, jboolean)";
constexpr char kSetFixedWidthEnabled[] =
    "static jboolean Kelvo::KelvoPenGlue::setFixedWidthEnabled(JNIEnv *, jclass, jlong, jboolean)";
constexpr char kSetScreenResolution[] =
    "static jboolean Kelvo::KelvoPenGlue::setScreenResolution(JNIEnv *, jclass, jlong, jint, jint)";
constexpr char kSetAdvancedSetting[] =
    "static jboolean Kelvo::KelvoPenGlue::setAdvancedSetting(JNIEnv *, jclass, jlong, jstring)";
// close takes no handle, so its text has no jlong.
constexpr char kClose[] = "static jboolean Kelvo::KelvoPenGlue::close(JNIEnv *, jclass)";
constexpr char kGetStrokeRect[] =
    "static jobject Kelvo::KelvoPenGlue::getStrokeRect(JNIEnv *, jclass, jlong, jobjectArray, jfloatArray, "
    "jintArray, jfloat, jboolean, jstring)";
#undef KELVO_DRAW_PARAMETERS
#undef KELVO_BITMAP_PARAMETERS

// Codes handed to Error::SetError: 2 when a native buffer cannot be allocated, and 6 when a Java
// object or string cannot be converted.
constexpr unsigned long kAllocationFailed = 2;
constexpr unsigned long kNotConvertible = 6;

// Maps any bool to exactly JNI_TRUE or JNI_FALSE, so Java sees only 1 or 0.
inline jboolean ToJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// How a glue function calls its pen: the handle rule (PenHandle.h), then the
// call through CallPlugin, so what the plug-in throws is reported and gives
// failure as an unknown handle does. The native half (KelvoPenNative) guards
// its own calls into the pen the same way.
template <class Result, class Call>
Result WithPen(jlong handle, const char* operation, Result failure, Call&& call) {
    // An unknown handle answers failure at once, and CallPlugin is never entered.
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return failure;
    // The inner lambda adapts call(pen) to the parameterless form CallPlugin takes. Result is
    // fixed by the type of failure, so passing 0.0f makes the getter return a float.
    return CallPlugin(PluginOf(pen), operation, failure, [&] { return call(pen); });
}

// The Java bitmap a draw call copies into, lent only when the copy is due
// and for as long as this object lives: the call's own frame.
class LentJavaBitmap final : public KelvoPenNative::CopyTarget {
public:
    // Only stores the JNIEnv and the local reference. Both are valid only during the current
    // native call, which is why this object must stay inside the glue function's frame.
    LentJavaBitmap(JNIEnv* env, jobject bitmap) : mEnv(env), mJavaBitmap(bitmap) {}
    // One that cannot be converted just means there is nothing to copy into.
    Bitmap* Lend() override {
        // Passes false, where CopyOfJavaBitmap passes true to get a copy the base library keeps.
        return JNI_ConvertJavaToBitmap(mEnv, mJavaBitmap, &mPixels, false) ? &mPixels : nullptr;
    }

private:
    JNIEnv* mEnv;
    jobject mJavaBitmap;
    // Filled by Lend and handed out by address, so its lifetime is this object's.
    Bitmap mPixels;
};

// The shared body of the four draw calls. call picks which drawing the native half runs, and
// function is both the log text and the name passed to KelvoPenNative::Draw. endLog adds the
// closing log line: draw and preview_draw pass true, the redraws pass false.
jboolean DrawWith(JNIEnv* env, jlong handle, jobject jevent, jobject jrect, jobject jbitmap,
                  KelvoPenNative::DrawCall call, const char* function, bool endLog) {
    LOGD("KelvoPenGlue %s", function);
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return JNI_FALSE;
    // The native copy of the event is owned here. A failed conversion answers false before the pen
    // is reached.
    std::unique_ptr<MotionEvent> event(ConvertMotionEvent(env, jevent));
    if (!event) return JNI_FALSE;
    LentJavaBitmap target(env, jbitmap);
    // Starts zeroed; it reaches Java only if the draw reports that it filled it.
    RectF update{0.0f, 0.0f, 0.0f, 0.0f};
    const KelvoPenNative::DrawOutcome outcome = KelvoPenNative::Draw(pen, call, *event, &target, &update, function);
    // When the rectangle is not filled, the call answers false and jrect keeps whatever the caller
    // passed, whatever the pen's own answer was.
    if (!outcome.rectFilled) return JNI_FALSE;
    RectToJRect(update, env, jrect);
    // The end line is logged only on this success path.
    if (endLog) LOGD("KelvoPenGlue %s end", function);
    // outcome.result is the pen's own answer, returned once jrect holds the update rectangle.
    return ToJava(outcome.result);
}

// A heap Bitmap holding the base library's own copy of the Java pixels, for
// the native half to take; null with error code 2 or 6 when there is none.
Bitmap* CopyOfJavaBitmap(JNIEnv* env, jobject jbitmap) {
    // An allocation failure becomes error code 2 and a null answer, not an exception.
    auto* pixels = new (std::nothrow) Bitmap();
    if (pixels == nullptr) {
        Error::SetError(kAllocationFailed);
        return nullptr;
    }
    // On success the pointer is passed on, and no function in this file frees it afterwards.
    if (!JNI_ConvertJavaToBitmap(env, jbitmap, pixels, true)) {
        Error::SetError(kNotConvertible);
        delete pixels;  // holds no pixels, nothing refers to it
        return nullptr;
    }
    return pixels;
}

// The shared body of setBitmap and preview_setBitmap. drawable selects the stroke or the preview
// drawable, and label is passed on to KelvoPenNative::SetBitmap. endLogOnFailure decides whether a
// failed copy still logs the end line; only preview_setBitmap passes true.
jboolean SetBitmapWith(JNIEnv* env, jlong handle, jobject jbitmap, KelvoPenNative::Drawable drawable,
                       const char* function, const char* label, bool endLogOnFailure) {
    LOGD("KelvoPenGlue %s", function);
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return JNI_FALSE;
    Bitmap* pixels = CopyOfJavaBitmap(env, jbitmap);
    // CopyOfJavaBitmap has already recorded error code 2 or 6.
    if (pixels == nullptr) {
        if (endLogOnFailure) LOGD("KelvoPenGlue %s end", function);
        return JNI_FALSE;
    }
    // pixels goes to the native half here; this function keeps no pointer to it.
    const bool result = KelvoPenNative::SetBitmap(pen, drawable, pixels, label);
    LOGD("KelvoPenGlue %s end", function);
    return ToJava(result);
}

// Chooses which KelvoPenNative setter SetSourceWith calls. Both setters take the same arguments.
enum class Source { kReference, kDepthMap };

// The upload runs on the render thread after the call, so the pixels are the
// base library's copy rather than the Java pixels lent for the call.
jboolean SetSourceWith(JNIEnv* env, jlong handle, jobject jbitmap, KelvoPenNative::Drawable drawable, Source source,
                       const char* function, const char* label, const char* missingLog) {
    LOGD("KelvoPenGlue %s", function);
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return JNI_FALSE;
    Bitmap* pixels = CopyOfJavaBitmap(env, jbitmap);
    // A failed copy answers false, with its error code already set by CopyOfJavaBitmap.
    if (pixels == nullptr) return JNI_FALSE;
    // missingLog is passed on unchanged. setDepthMapBitmap passes null for it; the other three
    // callers pass a message text.
    if (source == Source::kReference)
        return ToJava(KelvoPenNative::SetReferenceBitmap(pen, drawable, pixels, label, missingLog));
    return ToJava(KelvoPenNative::SetDepthMapBitmap(pen, drawable, pixels, label, missingLog));
}

// The failure paths of getStrokeRect answer this zeroed Java RectF rather than null.
jobject EmptyRect(JNIEnv* env) { return JNI_RectF(env, RectF{0.0f, 0.0f, 0.0f, 0.0f}).GetJavaObject(); }

// A failed array copy: its error code, and the empty rectangle.
jobject ArrayFailure(JNIEnv* env, JavaArrays::Result result) {
    // kNoMemory maps to code 2 and kNotConvertible to 6. kCopied never reaches here, because the
    // caller only calls this after a failure.
    Error::SetError(result == JavaArrays::kNoMemory ? kAllocationFailed : kNotConvertible);
    return EmptyRect(env);
}

// Builds one table entry whose Java name is "native_" plus the function name. For example,
// KELVO_METHOD(setSize, "(JF)Z") binds native_setSize(long, float) returning boolean to
// KelvoPenGlue::setSize.
#define KELVO_METHOD(name, signature) \
    { const_cast<char*>("native_" #name), const_cast<char*>(signature), reinterpret_cast<void*>(&KelvoPenGlue::name) }
// The four draw calls share this descriptor: a handle, a KelvoMotionEvent, a RectF and a Bitmap,
// returning a boolean.
#define KELVO_DRAW_SIGNATURE \
    "(JLcom/orvane/android/sdk/pen/view/KelvoMotionEvent;Landroid/graphics/RectF;Landroid/graphics/Bitmap;)Z"

// Each name and descriptor must match a native declaration of the Java class, and each C++
// parameter list must match its descriptor. RegisterNatives rejects the whole table when a name or
// signature is not found on the class.
const JNINativeMethod kMethods[] = {
    KELVO_METHOD(draw, KELVO_DRAW_SIGNATURE),
    KELVO_METHOD(redraw, KELVO_DRAW_SIGNATURE),
    KELVO_METHOD(setBitmap, "(JLandroid/graphics/Bitmap;)Z"),
    KELVO_METHOD(setReferenceBitmap, "(JLandroid/graphics/Bitmap;)Z"),
    KELVO_METHOD(setDepthMapBitmap, "(JLandroid/graphics/Bitmap;)Z"),
    KELVO_METHOD(setSize, "(JF)Z"),
    KELVO_METHOD(getSize, "(J)F"),
    KELVO_METHOD(getMinSettingValue, "(J)F"),
    KELVO_METHOD(getMaxSettingValue, "(J)F"),
    KELVO_METHOD(setColor, "(JI)Z"),
    KELVO_METHOD(getColor, "(J)I"),
    KELVO_METHOD(setCurveEnabled, "(JZ)Z"),
    KELVO_METHOD(isCurveEnabled, "(J)Z"),
    KELVO_METHOD(setEraserEnabled, "(JZ)Z"),
    KELVO_METHOD(isEraserEnabled, "(J)Z"),
    KELVO_METHOD(setScreenResolution, "(JII)Z"),
    KELVO_METHOD(getStrokeRect, "(J[Landroid/graphics/PointF;[F[IFZLjava/lang/String;)Landroid/graphics/RectF;"),
    KELVO_METHOD(setAdvancedSetting, "(JLjava/lang/String;)Z"),
    KELVO_METHOD(getAdvancedSetting, "(J)Ljava/lang/String;"),
    KELVO_METHOD(getPenAttribute, "(JI)Z"),
    KELVO_METHOD(command, "(JILjava/util/ArrayList;)Ljava/util/ArrayList;"),
    KELVO_METHOD(close, "()Z"),
    KELVO_METHOD(preview_draw, KELVO_DRAW_SIGNATURE),
    KELVO_METHOD(preview_redraw, KELVO_DRAW_SIGNATURE),
    KELVO_METHOD(preview_setBitmap, "(JLandroid/graphics/Bitmap;)Z"),
    KELVO_METHOD(preview_setReferenceBitmap, "(JLandroid/graphics/Bitmap;)Z"),
    KELVO_METHOD(preview_setDepthMapBitmap, "(JLandroid/graphics/Bitmap;)Z"),
    KELVO_METHOD(setParticleDensity, "(JI)Z"),
    KELVO_METHOD(getParticleDensity, "(J)I"),
    KELVO_METHOD(setParticleSize, "(JF)Z"),
    KELVO_METHOD(getParticleSize, "(J)F"),
    KELVO_METHOD(setFixedWidth, "(JF)Z"),
    KELVO_METHOD(getFixedWidth, "(J)F"),
    KELVO_METHOD(setFixedWidthEnabled, "(JZ)Z"),
    KELVO_METHOD(isFixedWidthEnabled, "(J)Z"),
};
// Fails the build if a line is dropped or duplicated. Adding or removing a Java native means
// changing this count as well.
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 35, "the pen class has 35 native methods");
#undef KELVO_METHOD
#undef KELVO_DRAW_SIGNATURE

}  // namespace

jboolean KelvoPenGlue::draw(JNIEnv* env, jclass, jlong handle, jobject event, jobject rect, jobject bitmap) {
    return DrawWith(env, handle, event, rect, bitmap, KelvoPenNative::DrawCall::kDraw, kDraw, true);
}

jboolean KelvoPenGlue::redraw(JNIEnv* env, jclass, jlong handle, jobject event, jobject rect, jobject bitmap) {
    // false: a redraw logs no end line.
    return DrawWith(env, handle, event, rect, bitmap, KelvoPenNative::DrawCall::kRedraw, kRedraw, false);
}

jboolean KelvoPenGlue::preview_draw(JNIEnv* env, jclass, jlong handle, jobject event, jobject rect, jobject bitmap) {
    return DrawWith(env, handle, event, rect, bitmap, KelvoPenNative::DrawCall::kPreviewDraw, kPreviewDraw, true);
}

jboolean KelvoPenGlue::preview_redraw(JNIEnv* env, jclass, jlong handle, jobject event, jobject rect,
                                      jobject bitmap) {
    return DrawWith(env, handle, event, rect, bitmap, KelvoPenNative::DrawCall::kPreviewRedraw, kPreviewRedraw,
                    false);
}

jboolean KelvoPenGlue::setBitmap(JNIEnv* env, jclass, jlong handle, jobject bitmap) {
    // A failed copy logs no end line here, unlike in preview_setBitmap.
    return SetBitmapWith(env, handle, bitmap, KelvoPenNative::Drawable::kStroke, kSetBitmap,
                         "KelvoPenGlue setBitmap", false);
}

jboolean KelvoPenGlue::preview_setBitmap(JNIEnv* env, jclass, jlong handle, jobject bitmap) {
    return SetBitmapWith(env, handle, bitmap, KelvoPenNative::Drawable::kPreview, kPreviewSetBitmap,
                         "KelvoPenGlue preview_setBitmap", true);
}

jboolean KelvoPenGlue::setReferenceBitmap(JNIEnv* env, jclass, jlong handle, jobject bitmap) {
    return SetSourceWith(env, handle, bitmap, KelvoPenNative::Drawable::kStroke, Source::kReference,
                         kSetReferenceBitmap, "KelvoPenGlue setReferenceBitmap",
                         "setReferenceBitmap GetReferenceBitmapSettable return null");
}

jboolean KelvoPenGlue::setDepthMapBitmap(JNIEnv* env, jclass, jlong handle, jobject bitmap) {
    // The only source setter that passes no missing-drawable message.
    return SetSourceWith(env, handle, bitmap, KelvoPenNative::Drawable::kStroke, Source::kDepthMap,
                         kSetDepthMapBitmap, "KelvoPenGlue setDepthMapBitmap", nullptr);
}

jboolean KelvoPenGlue::preview_setReferenceBitmap(JNIEnv* env, jclass, jlong handle, jobject bitmap) {
    return SetSourceWith(env, handle, bitmap, KelvoPenNative::Drawable::kPreview, Source::kReference,
                         kPreviewSetReferenceBitmap, "KelvoPenGlue preview_setReferenceBitmap",
                         "preview_setReferenceBitmap GetReferenceBitmapSettable return null");
}

jboolean KelvoPenGlue::preview_setDepthMapBitmap(JNIEnv* env, jclass, jlong handle, jobject bitmap) {
    return SetSourceWith(env, handle, bitmap, KelvoPenNative::Drawable::kPreview, Source::kDepthMap,
                         kPreviewSetDepthMapBitmap, "KelvoPenGlue preview_setDepthMapBitmap",
                         "preview_setDepthMapBitmap GetDepthMapBitmapSettable return null");
}

jboolean KelvoPenGlue::setSize(JNIEnv*, jclass, jlong handle, jfloat size) {
    LOGD("KelvoPenGlue %s", kSetSize);
    // Both an unknown handle and a throwing plug-in answer JNI_FALSE.
    return ToJava(WithPen(handle, "IPen::SetSize", false, [&](IPen* pen) { return pen->SetSize(size); }));
}

jfloat KelvoPenGlue::getSize(JNIEnv*, jclass, jlong handle) {
    // 0.0f fixes the lambda's return type and is also the answer for an unknown handle or a throw,
    // so Java cannot tell those apart from a real size of zero.
    return WithPen(handle, "IPen::GetSize", 0.0f, [](IPen* pen) { return pen->GetSize(); });
}

jfloat KelvoPenGlue::getMinSettingValue(JNIEnv*, jclass, jlong handle) {
    return WithPen(handle, "IPen::GetMinSettingValue", 0.0f, [](IPen* pen) { return pen->GetMinSettingValue(); });
}

jfloat KelvoPenGlue::getMaxSettingValue(JNIEnv*, jclass, jlong handle) {
    // Only a zero handle is logged here; whether a pen is found is still left to PenFromHandle.
    if (handle == 0) LOGE("_pen is null");
    return WithPen(handle, "IPen::GetMaxSettingValue", 0.0f, [](IPen* pen) { return pen->GetMaxSettingValue(); });
}

jboolean KelvoPenGlue::setColor(JNIEnv*, jclass, jlong handle, jint color) {
    LOGD("KelvoPenGlue %s", kSetColor);
    return ToJava(WithPen(handle, "IPen::SetColor", false, [&](IPen* pen) { return pen->SetColor(color); }));
}

jint KelvoPenGlue::getColor(JNIEnv*, jclass, jlong handle) {
    // An int failure value, so a failed lookup or a throw reads as color 0.
    return WithPen(handle, "IPen::GetColor", 0, [](IPen* pen) { return pen->GetColor(); });
}

jboolean KelvoPenGlue::setCurveEnabled(JNIEnv*, jclass, jlong handle, jboolean enabled) {
    LOGD("KelvoPenGlue %s", kSetCurveEnabled);
    IPen* pen = PenFromHandle(handle);
    // enabled != 0 turns any nonzero jboolean into true. The call goes to KelvoPenNative rather
    // than through WithPen.
    return pen != nullptr ? ToJava(KelvoPenNative::SetCurveEnabled(pen, enabled != 0)) : JNI_FALSE;
}

jboolean KelvoPenGlue::isCurveEnabled(JNIEnv*, jclass, jlong handle) {
    IPen* pen = PenFromHandle(handle);
    return pen != nullptr ? ToJava(KelvoPenNative::IsCurveEnabled(pen)) : JNI_FALSE;
}

jboolean KelvoPenGlue::setEraserEnabled(JNIEnv*, jclass, jlong handle, jboolean) {
    PenFromHandle(handle);  // only for its error code
    return JNI_FALSE;
}

jboolean KelvoPenGlue::isEraserEnabled(JNIEnv*, jclass, jlong handle) {
    PenFromHandle(handle);
    return JNI_FALSE;
}

jboolean KelvoPenGlue::setScreenResolution(JNIEnv*, jclass, jlong handle, jint width, jint height) {
    LOGD("KelvoPenGlue %s", kSetScreenResolution);
    // width and height are passed on exactly as Java sent them.
    return ToJava(WithPen(handle, "IPen::SetScreenResolution", false,
                          [&](IPen* pen) { return pen->SetScreenResolution(width, height); }));
}

jobject KelvoPenGlue::getStrokeRect(JNIEnv* env, jclass, jlong handle, jobjectArray jpoints, jfloatArray jpressures,
                                    jintArray jtimestamps, jfloat size, jboolean flag, jstring jtext) {
    LOGD("KelvoPenGlue %s", kGetStrokeRect);
    IPen* pen = PenFromHandle(handle);
    // Even an unknown handle gets a Java RectF back, zeroed, never null.
    if (pen == nullptr) return EmptyRect(env);
    std::unique_ptr<PointF[]> points;
    std::unique_ptr<jfloat[]> pressures;
    std::unique_ptr<jint[]> timestamps;
    int pointCount = 0, pressureCount = 0, timestampCount = 0;
    // Each copy runs only if the previous one succeeded. The first failure is the one reported,
    // and no later array is read. For example, a null element in jpoints gives kNotConvertible,
    // error code 6 and a zeroed rectangle, and the pressures are never copied.
    JavaArrays::Result copied = JavaArrays::CopyPoints(env, jpoints, &points, &pointCount);
    if (copied == JavaArrays::kCopied) copied = JavaArrays::CopyFloats(env, jpressures, &pressures, &pressureCount);
    if (copied == JavaArrays::kCopied) copied = JavaArrays::CopyInts(env, jtimestamps, &timestamps, &timestampCount);
    if (copied != JavaArrays::kCopied) return ArrayFailure(env, copied);
    // Bound to env so that it can convert the jstring; it stays unconstructed when jtext is null.
    JNI_String text(env);
    // A null text is allowed and reaches the pen as null. Only a non-null string that fails to
    // convert ends the call, and here no error code is set.
    if (jtext != nullptr && !text.Construct(jtext)) {
        LOGE("%s String creation failed", kGetStrokeRect);
        return EmptyRect(env);
    }
    // The three counts may differ; a null Java array arrives as a null pointer with count 0. The
    // native half pads or cuts pressures and timestamps to pointCount.
    const RectF rect = KelvoPenNative::GetStrokeRect(pen, points.get(), pointCount, pressures.get(), pressureCount,
                                                     timestamps.get(), timestampCount, size, flag != 0,
                                                     jtext != nullptr ? &text : nullptr);
    // The copied buffers are freed when this function returns, after the pen has used them.
    return JNI_RectF(env, rect).GetJavaObject();
}

jboolean KelvoPenGlue::setAdvancedSetting(JNIEnv* env, jclass, jlong handle, jstring jsetting) {
    LOGD("KelvoPenGlue %s", kSetAdvancedSetting);
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return JNI_FALSE;
    JNI_String setting(env);
    // Unlike getStrokeRect, a failed conversion here also records error code 6.
    if (jsetting != nullptr && !setting.Construct(jsetting)) {
        LOGE("%s String creation failed", kSetAdvancedSetting);
        Error::SetError(kNotConvertible);
        return JNI_FALSE;
    }
    // Calls CallPlugin directly because the handle was already resolved above. A null Java string
    // reaches the pen as a null String.
    return ToJava(CallPlugin(PluginOf(pen), "IPen::SetAdvancedSetting", false,
                             [&] { return pen->SetAdvancedSetting(jsetting != nullptr ? &setting : nullptr); }));
}

jstring KelvoPenGlue::getAdvancedSetting(JNIEnv* env, jclass, jlong handle) {
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return nullptr;
    String* setting = nullptr;
    // This CallPlugin form takes no failure value; a false answer, taken here as a throw, gives
    // Java null.
    if (!CallPlugin(PluginOf(pen), "IPen::GetAdvancedSetting", [&] { setting = pen->GetAdvancedSetting(); }))
        return nullptr;
    // setting is handed on as the pen returned it, which may be null.
    return JNI_String::ConvertToJString(env, setting);
}

jboolean KelvoPenGlue::getPenAttribute(JNIEnv*, jclass, jlong handle, jint attribute) {
    return ToJava(WithPen(handle, "IPen::GetPenAttribute", false, [&](IPen* pen) {
        // The Java int becomes IPen::PenAttribute by a plain cast, so each value reaches the pen
        // as Java sent it.
        return pen->GetPenAttribute(static_cast<IPen::PenAttribute>(attribute));
    }));
}

jobject KelvoPenGlue::command(JNIEnv*, jclass, jlong handle, jint, jobject) {
    PenFromHandle(handle);
    return nullptr;
}

jboolean KelvoPenGlue::close(JNIEnv*, jclass) {
    // Takes no handle and touches no pen; it only logs and answers true.
    LOGD("KelvoPenGlue %s", kClose);
    return JNI_TRUE;
}

jboolean KelvoPenGlue::setParticleDensity(JNIEnv*, jclass, jlong handle, jint density) {
    // Particle density and size are plain WithPen calls, with false or zero as the failure value.
    return ToJava(WithPen(handle, "IPen::SetParticleDensity", false,
                          [&](IPen* pen) { return pen->SetParticleDensity(density); }));
}

jint KelvoPenGlue::getParticleDensity(JNIEnv*, jclass, jlong handle) {
    return WithPen(handle, "IPen::GetParticleDensity", 0, [](IPen* pen) { return pen->GetParticleDensity(); });
}

jboolean KelvoPenGlue::setParticleSize(JNIEnv*, jclass, jlong handle, jfloat size) {
    return ToJava(
        WithPen(handle, "IPen::SetParticleSize", false, [&](IPen* pen) { return pen->SetParticleSize(size); }));
}

jfloat KelvoPenGlue::getParticleSize(JNIEnv*, jclass, jlong handle) {
    return WithPen(handle, "IPen::GetParticleSize", 0.0f, [](IPen* pen) { return pen->GetParticleSize(); });
}

jboolean KelvoPenGlue::setFixedWidth(JNIEnv*, jclass, jlong handle, jfloat width) {
    IPen* pen = PenFromHandle(handle);
    // Fixed width goes through KelvoPenNative; an unknown handle answers false here and 0.0f from
    // the getter.
    return pen != nullptr ? ToJava(KelvoPenNative::SetFixedWidth(pen, width)) : JNI_FALSE;
}

jfloat KelvoPenGlue::getFixedWidth(JNIEnv*, jclass, jlong handle) {
    IPen* pen = PenFromHandle(handle);
    return pen != nullptr ? KelvoPenNative::GetFixedWidth(pen) : 0.0f;
}

jboolean KelvoPenGlue::setFixedWidthEnabled(JNIEnv*, jclass, jlong handle, jboolean enabled) {
    LOGD("KelvoPenGlue %s", kSetFixedWidthEnabled);
    IPen* pen = PenFromHandle(handle);
    return pen != nullptr ? ToJava(KelvoPenNative::SetFixedWidthEnabled(pen, enabled != 0)) : JNI_FALSE;
}

jboolean KelvoPenGlue::isFixedWidthEnabled(JNIEnv*, jclass, jlong handle) {
    IPen* pen = PenFromHandle(handle);
    return pen != nullptr ? ToJava(KelvoPenNative::IsFixedWidthEnabled(pen)) : JNI_FALSE;
}

}  // namespace Kelvo

extern "C" bool KelvoPen_OnLoad(JNIEnv* env) {
    // A fresh load starts without a render thread; one that this process
    // already made (createRT before the VM loaded the library) keeps running
    // for the pens and canvases that use its queue, so it is kept.
    jclass clazz = env->FindClass("com/orvane/android/sdk/pen/pen/KelvoPen");
    // FindClass leaves its exception pending. JNI_OnLoad clears it through HandleException after
    // this returns false.
    if (clazz == nullptr) {
        LOGE("Cannot find KelvoPen Class");
        return false;
    }
    // The cast gives RegisterNatives its element count as the jint it takes.
    const jint registered = env->RegisterNatives(
        clazz, Kelvo::kMethods, static_cast<jint>(sizeof(Kelvo::kMethods) / sizeof(Kelvo::kMethods[0])));
    // Read before DeleteLocalRef, which JNI allows while an exception is pending.
    const bool raised = env->ExceptionCheck();  // left pending for JNI_OnLoad
    env->DeleteLocalRef(clazz);
    // Either a negative result or a raised exception counts as failure. JNI_OnLoad then clears the
    // exception and goes on with the other class.
    if (registered < 0 || raised) {
        LOGE("RegisterNatives is failed");
        return false;
    }
    // Logged under its own tag, not LOG_TAG.
    __android_log_print(ANDROID_LOG_INFO, "kel_log", "KelvoPen JNI_OnLoad Success");
    return true;
}
