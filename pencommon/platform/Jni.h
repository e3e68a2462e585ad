// The base library's conversions between the toolkit's Java objects and its
// native types, used by the Java bridge.
//
// The base library finds the Java classes the conversions need
// (android.graphics.RectF, PointF and Bitmap, the toolkit's KelvoMotionEvent)
// by itself; nothing has to be called first. A conversion whose class cannot
// be found fails instead of touching the object.
//
// No conversion leaves a Java exception pending: one raised inside is
// described on stderr, cleared and reported as a failure, so a native method
// returns its failure value instead of throwing. Null Java objects fail.
//
//   Kelvo::MotionEvent* event = Kelvo::ConvertMotionEvent(env, jevent);  // owned by the caller
//   Kelvo::Bitmap pixels;
//   if (Kelvo::JNI_ConvertJavaToBitmap(env, jbitmap, &pixels, false)) { ... }
//
// [main thread]: the calling Java thread, with its own JNIEnv.
#pragma once

#include <jni.h>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"
#include "platform/String.h"

namespace Kelvo {

class Bitmap;
class MotionEvent;

// A new event with the Java event's samples (historical first, then the
// current one), owned by the caller (delete); null for a null, recycled or
// inconsistent Java event.
KELVO_EXPORT MotionEvent* ConvertMotionEvent(JNIEnv* env, jobject event);

// Fills bitmap from an android.graphics.Bitmap. The Java bitmap keeps its
// pixels in native memory, as on a device: with copy false they are lent (the
// Bitmap points at them, so what is written into it is in the Java bitmap at
// once, and the Bitmap keeps them allocated until it is destroyed or filled
// again, even if a Java thread recycles the bitmap meanwhile: the lend ends
// with the Bitmap, so keep it no longer than the native call); with copy true
// the Bitmap owns a copy until it is destroyed. False for null arguments and
// recycled bitmaps (bitmap is then empty).
KELVO_EXPORT bool JNI_ConvertJavaToBitmap(JNIEnv* env, jobject javaBitmap, Bitmap* bitmap, bool copy);

// Writes the four edges into an android.graphics.RectF. False for null.
KELVO_EXPORT bool RectToJRect(const RectF& rect, JNIEnv* env, jobject javaRect);

// A new android.graphics.RectF with the given edges.
//   return Kelvo::JNI_RectF(env, rect).GetJavaObject();
class KELVO_EXPORT JNI_RectF {
public:
    JNI_RectF(JNIEnv* env, const RectF& rect);
    // A local reference for the caller to return to Java; null when the
    // object could not be made.
    jobject GetJavaObject() const { return mObject; }

private:
    jobject mObject;
};

class KELVO_EXPORT JNI_PointF {
public:
    // The x and y of an android.graphics.PointF; (0, 0) for null.
    static PointF ConvertToPoint(JNIEnv* env, jobject point);
};

// A String made from a Java string, bound to the environment it came from.
// Java text is UTF-16; it is converted to standard UTF-8 (not the JVM's
// modified form), so text with an unpaired surrogate or a NUL character
// cannot be converted.
//   Kelvo::JNI_String name(env);
//   if (!name.Construct(jname)) ...error...
class KELVO_EXPORT JNI_String : public String {
public:
    explicit JNI_String(JNIEnv* env);
    using String::Construct;
    // False (the string stays a shell) for null and unconvertible text.
    bool Construct(jstring text);
    // A new Java string (local reference) with the text; null for a null or
    // unconstructed string and text that is not valid UTF-8.
    static jstring ConvertToJString(JNIEnv* env, const String* text);

private:
    JNIEnv* mEnv;
};

// Describes and clears a pending Java exception; true when there was one.
KELVO_EXPORT bool HandleException(JNIEnv* env);

}  // namespace Kelvo
