// Copies of the Java arrays the pen bridge receives, made without exceptions:
// a null array is an empty copy with no buffer, a Java exception raised while
// reading is cleared and reported as a failure.
//
//   std::unique_ptr<Kelvo::PointF[]> points;
//   int count = 0;
//   if (Kelvo::JavaArrays::CopyPoints(env, jpoints, &points, &count) != Kelvo::JavaArrays::kCopied) ...
//
// [main thread]
#pragma once

#include <jni.h>

#include <memory>

#include "platform/Geometry.h"

namespace Kelvo {
namespace JavaArrays {

enum Result { kCopied, kNoMemory, kNotConvertible };

// Every element converted in order (each local reference given back at
// once); a null element is not convertible.
Result CopyPoints(JNIEnv* env, jobjectArray array, std::unique_ptr<PointF[]>* out, int* count);
Result CopyFloats(JNIEnv* env, jfloatArray array, std::unique_ptr<jfloat[]>* out, int* count);
Result CopyInts(JNIEnv* env, jintArray array, std::unique_ptr<jint[]>* out, int* count);

}  // namespace JavaArrays
}  // namespace Kelvo
