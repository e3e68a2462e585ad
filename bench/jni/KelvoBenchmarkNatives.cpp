// The bridge benchmark's reference: an empty native method registered the
// way the library registers the pen's natives (RegisterNatives from
// JNI_OnLoad), taking the same handle argument and doing nothing. It lives in
// a library of the benchmark's own, loaded by KelvoBenchmark itself, so the
// library that ships knows nothing of the benchmark.
#include <jni.h>

namespace {

constexpr jint kJniVersion = 0x10004;  // JNI 1.4, as the library asks

void Empty(JNIEnv*, jclass, jlong) {}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_empty"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&Empty)},
};

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || env == nullptr) return JNI_ERR;
    jclass benchmark = env->FindClass("com/orvane/android/sdk/pen/pen/KelvoBenchmark");
    if (benchmark == nullptr) return JNI_ERR;  // its NoClassDefFoundError stays pending for the loader
    const jint registered = env->RegisterNatives(benchmark, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
    env->DeleteLocalRef(benchmark);
    return registered == JNI_OK ? kJniVersion : JNI_ERR;
}
