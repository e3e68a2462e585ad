/*
 * Builds a native MotionEvent from a Java toolkit event whose samples sit in parallel arrays: one
 * time per sample and five floats per sample. The newest sample becomes the event's current
 * coordinates, and every earlier one, oldest first, becomes a history batch. Samples copies each
 * array region into an inline buffer or, for long events, into a heap array. The event is
 * allocated only after both arrays have been read, and failure at any step returns null.
 */
#include <cstdint>
#include <memory>
#include <new>

#include "JniReferences.h"
#include "platform/Jni.h"
#include "platform/MotionEvent.h"

namespace Kelvo {

namespace {

using JniReferences::Raised;

template <class Value>
struct ArrayOf;
template <>
struct ArrayOf<jlong> {
    using Type = jlongArray;
};
template <>
struct ArrayOf<jfloat> {
    using Type = jfloatArray;
};

// The first count values of one of the event's arrays. Events of a stylus
// carry a handful of samples, so they are read into the buffer itself and
// only long ones go to the heap: the conversion runs for every event.
template <class Value>
class Samples {
public:
    // Fails when the field is null, the array holds fewer than count values, the heap array cannot
    // be had or the copy raises; the local reference is dropped in every case.
    bool Read(JNIEnv* env, jobject event, jfieldID field, jint count,
              void (JNIEnv::*region)(typename ArrayOf<Value>::Type, jsize, jsize, Value*)) {
        auto array = static_cast<typename ArrayOf<Value>::Type>(env->GetObjectField(event, field));
        if (array == nullptr) return false;
        bool ok = false;
        if (env->GetArrayLength(array) >= count) {
            mData = mInline;
            // For example, 40 samples need 200 floats, past the 160 inline, so the floats go to
            // the heap while the 40 times stay inline.
            if (count > kInline) {
                mHeap.reset(new (std::nothrow) Value[static_cast<size_t>(count)]);
                mData = mHeap.get();
            }
            if (mData != nullptr) {
                (env->*region)(array, 0, count, mData);
                ok = !Raised(env);
            }
        }
        env->DeleteLocalRef(array);
        return ok;
    }
    Value operator[](jint i) const { return mData[i]; }

private:
    static constexpr jint kInline = 160;  // 32 samples of the packed floats
    Value mInline[kInline];
    std::unique_ptr<Value[]> mHeap;
    Value* mData = nullptr;
};

}  // namespace

MotionEvent* ConvertMotionEvent(JNIEnv* env, jobject event) {
    if (env == nullptr || event == nullptr) return nullptr;
    const JniReferences::MotionEventClass* c = JniReferences::GetMotionEvent(env);
    if (c == nullptr) return nullptr;
    if (env->GetBooleanField(event, c->recycled)) return nullptr;
    const jint count = env->GetIntField(event, c->sampleCount);
    if (count < 1) return nullptr;

    constexpr int kFloats = JniReferences::MotionEventClass::kFloatsPerSample;
    // Keeps count * kFloats, the length read from the float array, from overflowing jint.
    if (count > INT32_MAX / kFloats) return nullptr;
    Samples<jlong> times;
    Samples<jfloat> samples;
    // The float array is read only when the times were read.
    const bool read = times.Read(env, event, c->eventTimes, count, &JNIEnv::GetLongArrayRegion) &&
                      samples.Read(env, event, c->samples, count * kFloats, &JNIEnv::GetFloatArrayRegion);
    if (!read) return nullptr;
    auto x = [&](jint i) { return samples[i * kFloats + 0]; };
    auto y = [&](jint i) { return samples[i * kFloats + 1]; };
    auto pressure = [&](jint i) { return samples[i * kFloats + 2]; };
    auto tilt = [&](jint i) { return samples[i * kFloats + 3]; };
    auto orientation = [&](jint i) { return samples[i * kFloats + 4]; };

    // The Java event keeps its samples oldest first; the last is the current.
    const jint current = count - 1;
    // One pointer with id 0, its tool type taken from the Java event.
    MotionEvent::PointerProperties properties{0, env->GetIntField(event, c->toolType)};
    MotionEvent::PointerCoords coords{};
    coords.time = times[current];
    coords.x = x(current);
    coords.y = y(current);
    coords.pressure = pressure(current);
    coords.tilt = tilt(current);
    coords.orientation = orientation(current);
    auto* converted = new (std::nothrow) MotionEvent(env->GetLongField(event, c->downTime),
                                                     env->GetIntField(event, c->action), 1, &properties,
                                                     &coords, 0, 0, 0);
    if (converted == nullptr) return nullptr;
    // Room for all count - 1 history batches is reserved up front, so the loop below never regrows
    // the vectors.
    converted->ReserveHistory(current);
    for (jint i = 0; i < current; ++i)
        converted->AddBatch(times[i], x(i), y(i), pressure(i), tilt(i), orientation(i), 0);
    return converted;
}

}  // namespace Kelvo
