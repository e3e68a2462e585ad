/*
 * Finds and keeps the Java classes and member IDs the conversions use. Each group has a Lazy
 * holder whose Get runs a load function under a mutex until one succeeds, then publishes the group
 * with a release store so later readers skip the lock. A load function makes a global class
 * reference with FindGlobalClass and chains Lookup calls that stop at the first missing member.
 * Failed clears lookup exceptions so the next use can simply retry.
 */
#include "JniReferences.h"

#include <atomic>
#include <mutex>

#include "platform/Jni.h"

namespace Kelvo {
namespace JniReferences {

namespace {

// A lookup that fails is tried again on the next use, so its exception
// (ClassNotFoundException, NoSuchFieldError) is cleared without a report
// rather than printed on every conversion.
bool Failed(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// Looks up fields and methods in order until one is missing; false then.
class Lookup {
public:
    Lookup(JNIEnv* env, jclass clazz) : mEnv(env), mClass(clazz), mOk(clazz != nullptr) {}

    Lookup& Field(jfieldID* out, const char* name, const char* signature) {
        if (mOk) *out = mEnv->GetFieldID(mClass, name, signature);
        // Once a step has failed, no later lookup is made, the out slot is left untouched and mOk
        // stays false.
        mOk = mOk && !Failed(mEnv) && *out != nullptr;
        return *this;
    }
    Lookup& Method(jmethodID* out, const char* name, const char* signature) {
        if (mOk) *out = mEnv->GetMethodID(mClass, name, signature);
        mOk = mOk && !Failed(mEnv) && *out != nullptr;
        return *this;
    }
    bool Ok() const { return mOk; }

private:
    JNIEnv* mEnv;
    jclass mClass;
    bool mOk;
};

// A global reference to the class, or null.
jclass FindGlobalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (Failed(env) || local == nullptr) return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    // The local reference is dropped whether or not the global one was made.
    env->DeleteLocalRef(local);
    if (Failed(env)) return nullptr;
    return global;
}

// One group, published once complete: readers that see it found read it
// without the lock, and a group is never changed after that.
template <class Group>
class Lazy {
public:
    using Load = bool (*)(JNIEnv*, Group*);

    const Group* Get(JNIEnv* env, Load load) {
        // Pairs with the release store below: a reader that sees mFound true also sees the whole
        // of mGroup.
        if (mFound.load(std::memory_order_acquire)) return &mGroup;
        std::lock_guard<std::mutex> lock(mMutex);
        // Checked again under the lock, so two threads racing on first use load the group only
        // once.
        if (!mFound.load(std::memory_order_relaxed)) {
            Group group{};
            group.clazz = nullptr;
            if (!load(env, &group)) {
                // A class found before a missing member is given back, so repeated failed tries do
                // not pile up global references.
                if (group.clazz != nullptr) env->DeleteGlobalRef(group.clazz);
                return nullptr;
            }
            // The group is filled in a local copy and stored only on success, so a failed load
            // never leaves a partial mGroup visible.
            mGroup = group;
            mFound.store(true, std::memory_order_release);
        }
        return &mGroup;
    }

private:
    std::mutex mMutex;
    std::atomic<bool> mFound{false};
    Group mGroup{};
};

Lazy<RectFClass> gRectF;
Lazy<PointFClass> gPointF;
Lazy<BitmapClass> gBitmap;
Lazy<MotionEventClass> gMotionEvent;

bool LoadRectF(JNIEnv* env, RectFClass* c) {
    c->clazz = FindGlobalClass(env, "android/graphics/RectF");
    return Lookup(env, c->clazz)
        .Method(&c->constructor, "<init>", "(FFFF)V")
        .Field(&c->left, "left", "F")
        .Field(&c->top, "top", "F")
        .Field(&c->right, "right", "F")
        .Field(&c->bottom, "bottom", "F")
        .Ok();
}

bool LoadPointF(JNIEnv* env, PointFClass* c) {
    c->clazz = FindGlobalClass(env, "android/graphics/PointF");
    return Lookup(env, c->clazz).Field(&c->x, "x", "F").Field(&c->y, "y", "F").Ok();
}

bool LoadBitmap(JNIEnv* env, BitmapClass* c) {
    c->clazz = FindGlobalClass(env, "android/graphics/Bitmap");
    return Lookup(env, c->clazz)
        .Field(&c->width, "mWidth", "I")
        .Field(&c->height, "mHeight", "I")
        .Field(&c->buffer, "mBuffer", "Ljava/nio/ByteBuffer;")
        .Ok();
}

bool LoadMotionEvent(JNIEnv* env, MotionEventClass* c) {
    c->clazz = FindGlobalClass(env, "com/orvane/android/sdk/pen/view/KelvoMotionEvent");
    return Lookup(env, c->clazz)
        .Field(&c->downTime, "mDownTime", "J")
        .Field(&c->action, "mAction", "I")
        .Field(&c->toolType, "mToolType", "I")
        .Field(&c->sampleCount, "mSampleCount", "I")
        .Field(&c->recycled, "mRecycled", "Z")
        .Field(&c->eventTimes, "mEventTimes", "[J")
        .Field(&c->samples, "mSamples", "[F")
        .Ok();
}

}  // namespace

const RectFClass* GetRectF(JNIEnv* env) { return gRectF.Get(env, &LoadRectF); }
const PointFClass* GetPointF(JNIEnv* env) { return gPointF.Get(env, &LoadPointF); }
const BitmapClass* GetBitmap(JNIEnv* env) { return gBitmap.Get(env, &LoadBitmap); }
const MotionEventClass* GetMotionEvent(JNIEnv* env) { return gMotionEvent.Get(env, &LoadMotionEvent); }

}  // namespace JniReferences

// False on a null env; otherwise any pending exception is described, cleared and reported as true.
bool HandleException(JNIEnv* env) { return env != nullptr && JniReferences::Raised(env); }

}  // namespace Kelvo
