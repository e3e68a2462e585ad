// The library's entry point for the Java VM: registers the pen manager's and
// the pen's native methods. A failed registration is logged and its exception
// cleared, and the load goes on, so one missing class does not take the
// other's methods.
#include <android/log.h>
#include <jni.h>

#include "bridge/KelvoPenGlue.h"
#include "bridge/KelvoPenManagerGlue.h"
#include "platform/Jni.h"
#include "platform/KelvoExport.h"

#define LOG_TAG "PenCommon"

namespace {
constexpr jint kJniVersion = 0x10004;  // JNI 1.4
}

extern "C" KELVO_EXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "PenCommon JNI_OnLoad enter!!");
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || env == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "JNI_VERSION is different");
        return 0;
    }
    if (!KelvoPenManager_OnLoad(env)) Kelvo::HandleException(env);
    if (!KelvoPen_OnLoad(env)) Kelvo::HandleException(env);
    __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "PenCommon Engine JNI_OnLoad Success");
    return kJniVersion;
}
