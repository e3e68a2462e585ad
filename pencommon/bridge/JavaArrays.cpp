/*
 * Copies Java point, float and int arrays into native buffers owned by the caller, setting the
 * buffer and its count together. Both are reset before any reading, so every early return leaves a
 * null buffer and a count of zero. Floats and ints share one template that reads the whole array
 * with a single region call. Points are read one element at a time through JNI_PointF.
 */
#include "bridge/JavaArrays.h"

#include <new>

#include "platform/Jni.h"

namespace Kelvo {
namespace JavaArrays {

namespace {

// Region is the JNIEnv member that reads a primitive range, such as GetFloatArrayRegion, so one
// body serves each element type.
template <class Array, class Value, void (JNIEnv::*Region)(Array, jsize, jsize, Value*)>
Result CopyValues(JNIEnv* env, Array array, std::unique_ptr<Value[]>* out, int* count) {
    out->reset();
    *count = 0;
    if (array == nullptr) return kCopied;
    const jsize length = env->GetArrayLength(array);
    // One element more than needed, so an empty array still has a buffer.
    out->reset(new (std::nothrow) Value[static_cast<size_t>(length) + 1]());
    // nothrow new turns an allocation failure into a kNoMemory answer, so no C++ exception crosses
    // the JNI boundary.
    if (!*out) return kNoMemory;
    (env->*Region)(array, 0, length, out->get());
    if (HandleException(env)) {
        // The partly read buffer is dropped, so a failure always leaves out empty and count at
        // zero.
        out->reset();
        return kNotConvertible;
    }
    *count = length;
    return kCopied;
}

}  // namespace

Result CopyPoints(JNIEnv* env, jobjectArray array, std::unique_ptr<PointF[]>* out, int* count) {
    out->reset();
    *count = 0;
    if (array == nullptr) return kCopied;
    const jsize length = env->GetArrayLength(array);
    // The extra element is zero-initialised like the rest; a zero-length array still gets a
    // non-null buffer.
    out->reset(new (std::nothrow) PointF[static_cast<size_t>(length) + 1]());
    if (!*out) return kNoMemory;
    for (jsize i = 0; i < length; ++i) {
        jobject element = env->GetObjectArrayElement(array, i);
        if (HandleException(env) || element == nullptr) {
            out->reset();
            return kNotConvertible;
        }
        (*out)[i] = JNI_PointF::ConvertToPoint(env, element);
        env->DeleteLocalRef(element);
        // The conversion reports nothing itself; what it raised is its failure.
        if (HandleException(env)) {
            out->reset();
            return kNotConvertible;
        }
    }
    *count = length;
    return kCopied;
}

Result CopyFloats(JNIEnv* env, jfloatArray array, std::unique_ptr<jfloat[]>* out, int* count) {
    return CopyValues<jfloatArray, jfloat, &JNIEnv::GetFloatArrayRegion>(env, array, out, count);
}

Result CopyInts(JNIEnv* env, jintArray array, std::unique_ptr<jint[]>* out, int* count) {
    return CopyValues<jintArray, jint, &JNIEnv::GetIntArrayRegion>(env, array, out, count);
}

}  // namespace JavaArrays
}  // namespace Kelvo
