// libKelvoTraceTools: the natives of the tools' TraceFilters class, which
// show what the sample pens' input filtering does to a replayed trace (the
// library's JNI_OnLoad also registers those of PluginFiles, PluginFiles.cpp,
// and PenCanvasReader, PenCanvasReader.cpp). Not part of the library: it
// only calls what libKelvoPenCommon exports.
//
// A follower runs a Kelvo::PenKalmanFilter and a Kelvo::PointBeautifier over
// each event exactly as the sample pens' stroke and prediction drawables do
// (plugins/common/BrushDrawables.h): the filter transforms the event, the
// beautifier is touched with a copy of it and asked for its result. The
// points go back to Java as x, y pairs.
//
// [main thread] One follower is used by one Java thread at a time.
#include <jni.h>

#include <memory>
#include <new>
#include <vector>

#include "filter/PenKalmanFilter.h"
#include "filter/PointBeautifier.h"
#include "platform/Jni.h"
#include "platform/KelvoExport.h"
#include "platform/MotionEvent.h"

namespace {

constexpr jint kJniVersion = 0x10004;  // JNI 1.4
constexpr char kClass[] = "com/orvane/android/sdk/pen/tools/TraceFilters";

struct Follower {
    Kelvo::PenKalmanFilter filter;
    Kelvo::PointBeautifier beautifier;
};

// The handle is the follower's address; 0 stands for none.
Follower* FromHandle(jlong handle) { return reinterpret_cast<Follower*>(static_cast<intptr_t>(handle)); }

// The event's samples, historical first, as x, y pairs; null (with a
// pending OutOfMemoryError) when the array cannot be made.
jfloatArray Points(JNIEnv* env, const Kelvo::MotionEvent* event) {
    std::vector<jfloat> xy;
    if (event != nullptr) {
        for (int i = 0; i < event->GetHistorySize(); ++i) {
            xy.push_back(static_cast<jfloat>(event->GetHistoricalX(i)));
            xy.push_back(static_cast<jfloat>(event->GetHistoricalY(i)));
        }
        xy.push_back(static_cast<jfloat>(event->GetX(0)));
        xy.push_back(static_cast<jfloat>(event->GetY(0)));
    }
    jfloatArray array = env->NewFloatArray(static_cast<jsize>(xy.size()));
    if (array != nullptr && !xy.empty()) env->SetFloatArrayRegion(array, 0, static_cast<jsize>(xy.size()), xy.data());
    return env->ExceptionCheck() ? nullptr : array;
}

jlong Create(JNIEnv*, jclass) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(new (std::nothrow) Follower()));
}

void Destroy(JNIEnv*, jclass, jlong handle) { delete FromHandle(handle); }

// {filtered points, predicted points}; null for handle 0 or an event that
// cannot be converted.
jobjectArray Follow(JNIEnv* env, jclass, jlong handle, jobject jevent) {
    Follower* follower = FromHandle(handle);
    if (follower == nullptr) return nullptr;
    std::unique_ptr<Kelvo::MotionEvent> event(Kelvo::ConvertMotionEvent(env, jevent));
    if (!event) return nullptr;
    std::unique_ptr<Kelvo::MotionEvent> smoothed(follower->filter.transformPenEvent(event.get()));
    Kelvo::MotionEvent copy(*event);  // the beautifier maps the event in place and back
    follower->beautifier.OnTouch(copy);
    std::unique_ptr<Kelvo::MotionEvent> predicted = follower->beautifier.GetResult();

    jclass floatArray = env->FindClass("[F");
    if (floatArray == nullptr) return nullptr;
    jobjectArray result = env->NewObjectArray(2, floatArray, nullptr);
    env->DeleteLocalRef(floatArray);
    if (result == nullptr) return nullptr;
    jfloatArray filteredPoints = Points(env, smoothed.get());
    if (filteredPoints == nullptr) return nullptr;
    env->SetObjectArrayElement(result, 0, filteredPoints);
    jfloatArray predictedPoints = Points(env, predicted.get());
    if (predictedPoints == nullptr) return nullptr;
    env->SetObjectArrayElement(result, 1, predictedPoints);
    return result;
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_create"), const_cast<char*>("()J"), reinterpret_cast<void*>(Create)},
    {const_cast<char*>("native_destroy"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(Destroy)},
    {const_cast<char*>("native_follow"),
     const_cast<char*>("(JLcom/orvane/android/sdk/pen/view/KelvoMotionEvent;)[[F"), reinterpret_cast<void*>(Follow)},
};

}  // namespace

bool RegisterPluginFiles(JNIEnv* env);      // PluginFiles.cpp
bool RegisterPenCanvasReader(JNIEnv* env);  // PenCanvasReader.cpp

extern "C" KELVO_EXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || env == nullptr) return JNI_ERR;
    jclass tools = env->FindClass(kClass);
    if (tools == nullptr) return JNI_ERR;  // the NoClassDefFoundError stays pending for the loader
    const jint registered = env->RegisterNatives(tools, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
    env->DeleteLocalRef(tools);
    if (registered != JNI_OK || !RegisterPluginFiles(env) || !RegisterPenCanvasReader(env)) return JNI_ERR;
    return kJniVersion;
}
