#include <memory>
#include <new>

#include "JniReferences.h"
#include "platform/Jni.h"
#include "platform/MotionEvent.h"

namespace Kelvo {

namespace {

using JniReferences::gMotionEvent;
using JniReferences::Raised;

// The first count values of one of the event's arrays, or null when the
// array is missing or shorter than count.
template <class Array, class Value, void (JNIEnv::*Region)(Array, jsize, jsize, Value*)>
std::unique_ptr<Value[]> ReadSamples(JNIEnv* env, jobject event, jfieldID field, jint count) {
    auto array = static_cast<Array>(env->GetObjectField(event, field));
    if (array == nullptr) return nullptr;
    std::unique_ptr<Value[]> values;
    if (env->GetArrayLength(array) >= count) {
        values.reset(new (std::nothrow) Value[static_cast<size_t>(count)]);
        if (values) {
            (env->*Region)(array, 0, count, values.get());
            if (Raised(env)) values.reset();
        }
    }
    env->DeleteLocalRef(array);
    return values;
}

}  // namespace

MotionEvent* ConvertMotionEvent(JNIEnv* env, jobject event) {
    if (env == nullptr || event == nullptr || !gMotionEvent.loaded) return nullptr;
    if (env->GetBooleanField(event, gMotionEvent.recycled)) return nullptr;
    const jint count = env->GetIntField(event, gMotionEvent.sampleCount);
    if (count < 1) return nullptr;

    auto times = ReadSamples<jlongArray, jlong, &JNIEnv::GetLongArrayRegion>(env, event, gMotionEvent.eventTimes, count);
    auto xs = ReadSamples<jfloatArray, jfloat, &JNIEnv::GetFloatArrayRegion>(env, event, gMotionEvent.xs, count);
    auto ys = ReadSamples<jfloatArray, jfloat, &JNIEnv::GetFloatArrayRegion>(env, event, gMotionEvent.ys, count);
    auto pressures =
        ReadSamples<jfloatArray, jfloat, &JNIEnv::GetFloatArrayRegion>(env, event, gMotionEvent.pressures, count);
    auto tilts = ReadSamples<jfloatArray, jfloat, &JNIEnv::GetFloatArrayRegion>(env, event, gMotionEvent.tilts, count);
    auto orientations =
        ReadSamples<jfloatArray, jfloat, &JNIEnv::GetFloatArrayRegion>(env, event, gMotionEvent.orientations, count);
    if (!times || !xs || !ys || !pressures || !tilts || !orientations) return nullptr;

    // The Java event keeps its samples oldest first; the last is the current.
    const jint current = count - 1;
    MotionEvent::PointerProperties properties{0, env->GetIntField(event, gMotionEvent.toolType)};
    MotionEvent::PointerCoords coords{};
    coords.time = times[current];
    coords.x = xs[current];
    coords.y = ys[current];
    coords.pressure = pressures[current];
    coords.tilt = tilts[current];
    coords.orientation = orientations[current];
    auto* converted = new (std::nothrow) MotionEvent(env->GetLongField(event, gMotionEvent.downTime),
                                                     env->GetIntField(event, gMotionEvent.action), 1, &properties,
                                                     &coords, 0, 0, 0);
    if (converted == nullptr) return nullptr;
    for (jint i = 0; i < current; ++i)
        converted->AddBatch(times[i], xs[i], ys[i], pressures[i], tilts[i], orientations[i], 0);
    return converted;
}

}  // namespace Kelvo
