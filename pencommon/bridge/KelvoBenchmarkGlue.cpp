// An empty native method, the reference the bridge benchmark times the pen
// natives against: same library, same registration path, same argument, no
// work. Registered on its own class (KelvoBenchmark, shipped only with the
// benchmarks), so the pen classes' tables stay as they are; a VM without that
// class just skips it.
#include <jni.h>

#include "bridge/KelvoBenchmarkGlue.h"

namespace {

void Empty(JNIEnv*, jclass, jlong) {}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_empty"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&Empty)},
};

}  // namespace

void KelvoBenchmark_OnLoad(JNIEnv* env) {
    jclass cls = env->FindClass("com/orvane/android/sdk/pen/pen/KelvoBenchmark");
    if (cls == nullptr) {
        env->ExceptionClear();
        return;
    }
    if (env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0])) != JNI_OK) env->ExceptionClear();
    env->DeleteLocalRef(cls);
}
