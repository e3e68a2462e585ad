#include <cstdint>

#include "JniReferences.h"
#include "platform/Bitmap.h"
#include "platform/Jni.h"

namespace Kelvo {

bool JNI_ConvertJavaToBitmap(JNIEnv* env, jobject javaBitmap, Bitmap* bitmap, bool copy) {
    using JniReferences::gBitmap;
    if (bitmap == nullptr) return false;
    bitmap->Reset();
    if (env == nullptr || javaBitmap == nullptr || !gBitmap.loaded) return false;
    const jint width = env->GetIntField(javaBitmap, gBitmap.width);
    const jint height = env->GetIntField(javaBitmap, gBitmap.height);
    jobject buffer = env->GetObjectField(javaBitmap, gBitmap.buffer);
    if (buffer == nullptr) return false;  // recycled
    void* pixels = env->GetDirectBufferAddress(buffer);
    const jlong capacity = env->GetDirectBufferCapacity(buffer);
    env->DeleteLocalRef(buffer);
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    // A bitmap whose fields disagree with its buffer is not read past the end.
    if (capacity < static_cast<int64_t>(width) * height * 4) return false;
    if (copy) return bitmap->CopyFrom(pixels, width, height);
    bitmap->Lend(pixels, width, height);
    return bitmap->GetBuffer() != nullptr;
}

}  // namespace Kelvo
