#include <cstdint>

#include "BitmapStorage.h"
#include "JniReferences.h"
#include "platform/Bitmap.h"
#include "platform/Jni.h"

namespace Kelvo {

bool JNI_ConvertJavaToBitmap(JNIEnv* env, jobject javaBitmap, Bitmap* bitmap, bool copy) {
    if (bitmap == nullptr) return false;
    BitmapStorage::Reset(bitmap);
    if (env == nullptr || javaBitmap == nullptr) return false;
    const JniReferences::BitmapClass* c = JniReferences::GetBitmap(env);
    if (c == nullptr) return false;
    const jint width = env->GetIntField(javaBitmap, c->width);
    const jint height = env->GetIntField(javaBitmap, c->height);
    jobject buffer = env->GetObjectField(javaBitmap, c->buffer);
    if (buffer == nullptr) return false;  // recycled
    void* pixels = env->GetDirectBufferAddress(buffer);
    const jlong capacity = env->GetDirectBufferCapacity(buffer);
    bool converted = false;
    // A bitmap whose fields disagree with its buffer is not read past the end.
    if (pixels != nullptr && width > 0 && height > 0 && capacity >= static_cast<int64_t>(width) * height * 4) {
        // Lent pixels are the buffer's: the bitmap holds the buffer itself,
        // so a Java thread that recycles the bitmap meanwhile cannot free them.
        converted = copy ? BitmapStorage::CopyFrom(bitmap, pixels, width, height)
                         : BitmapStorage::LendJava(bitmap, env, buffer, pixels, width, height);
    }
    env->DeleteLocalRef(buffer);
    return converted && bitmap->GetBuffer() != nullptr;
}

}  // namespace Kelvo
