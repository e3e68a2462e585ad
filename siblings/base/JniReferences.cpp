#include "JniReferences.h"

#include "platform/Jni.h"

namespace Kelvo {
namespace JniReferences {

RectFClass gRectF{};
PointFClass gPointF{};
BitmapClass gBitmap{};
MotionEventClass gMotionEvent{};

namespace {

// A global reference to the class, or null (exception cleared).
jclass FindGlobalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (Raised(env) || local == nullptr) return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (Raised(env)) return nullptr;
    return global;
}

// Looks up fields in order until one is missing; false then.
class FieldLookup {
public:
    FieldLookup(JNIEnv* env, jclass clazz) : mEnv(env), mClass(clazz), mOk(clazz != nullptr) {}

    FieldLookup& Field(jfieldID* out, const char* name, const char* signature) {
        *out = nullptr;
        if (!mOk) return *this;
        *out = mEnv->GetFieldID(mClass, name, signature);
        if (Raised(mEnv) || *out == nullptr) mOk = false;
        return *this;
    }
    FieldLookup& Method(jmethodID* out, const char* name, const char* signature) {
        *out = nullptr;
        if (!mOk) return *this;
        *out = mEnv->GetMethodID(mClass, name, signature);
        if (Raised(mEnv) || *out == nullptr) mOk = false;
        return *this;
    }
    bool Ok() const { return mOk; }

private:
    JNIEnv* mEnv;
    jclass mClass;
    bool mOk;
};

void Forget(JNIEnv* env, jclass* clazz) {
    if (*clazz != nullptr) env->DeleteGlobalRef(*clazz);
    *clazz = nullptr;
}

bool LoadRectF(JNIEnv* env) {
    Forget(env, &gRectF.clazz);  // a second load replaces the first
    RectFClass c{};
    c.clazz = FindGlobalClass(env, "android/graphics/RectF");
    c.loaded = FieldLookup(env, c.clazz)
                   .Method(&c.constructor, "<init>", "(FFFF)V")
                   .Field(&c.left, "left", "F")
                   .Field(&c.top, "top", "F")
                   .Field(&c.right, "right", "F")
                   .Field(&c.bottom, "bottom", "F")
                   .Ok();
    if (!c.loaded) Forget(env, &c.clazz);
    gRectF = c;
    return c.loaded;
}

bool LoadPointF(JNIEnv* env) {
    Forget(env, &gPointF.clazz);  // a second load replaces the first
    PointFClass c{};
    c.clazz = FindGlobalClass(env, "android/graphics/PointF");
    c.loaded = FieldLookup(env, c.clazz).Field(&c.x, "x", "F").Field(&c.y, "y", "F").Ok();
    if (!c.loaded) Forget(env, &c.clazz);
    gPointF = c;
    return c.loaded;
}

bool LoadBitmap(JNIEnv* env) {
    Forget(env, &gBitmap.clazz);  // a second load replaces the first
    BitmapClass c{};
    c.clazz = FindGlobalClass(env, "android/graphics/Bitmap");
    c.loaded = FieldLookup(env, c.clazz)
                   .Field(&c.width, "mWidth", "I")
                   .Field(&c.height, "mHeight", "I")
                   .Field(&c.buffer, "mBuffer", "Ljava/nio/ByteBuffer;")
                   .Ok();
    if (!c.loaded) Forget(env, &c.clazz);
    gBitmap = c;
    return c.loaded;
}

bool LoadMotionEvent(JNIEnv* env) {
    Forget(env, &gMotionEvent.clazz);  // a second load replaces the first
    MotionEventClass c{};
    c.clazz = FindGlobalClass(env, "com/orvane/android/sdk/pen/view/KelvoMotionEvent");
    c.loaded = FieldLookup(env, c.clazz)
                   .Field(&c.downTime, "mDownTime", "J")
                   .Field(&c.action, "mAction", "I")
                   .Field(&c.toolType, "mToolType", "I")
                   .Field(&c.sampleCount, "mSampleCount", "I")
                   .Field(&c.recycled, "mRecycled", "Z")
                   .Field(&c.eventTimes, "mEventTimes", "[J")
                   .Field(&c.samples, "mSamples", "[F")
                   .Ok();
    if (!c.loaded) Forget(env, &c.clazz);
    gMotionEvent = c;
    return c.loaded;
}

}  // namespace

}  // namespace JniReferences

bool JNI_LoadReferences(JNIEnv* env) {
    if (env == nullptr) return false;
    // Every group is tried, so one missing class disables only its own
    // conversions.
    bool rect = JniReferences::LoadRectF(env);
    bool point = JniReferences::LoadPointF(env);
    bool bitmap = JniReferences::LoadBitmap(env);
    bool event = JniReferences::LoadMotionEvent(env);
    return rect && point && bitmap && event;
}

bool HandleException(JNIEnv* env) { return env != nullptr && JniReferences::Raised(env); }

}  // namespace Kelvo
