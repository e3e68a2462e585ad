/*
 * Turns the Java pen manager's four native calls into KelvoPenManagerNative calls and logs each
 * entry with its full signature. createPen converts the Java name into a JNI_String and passes a
 * null name on as null. If a name fails to convert, it sets error code 6 and returns handle 0.
 * KelvoPenManager_OnLoad binds kMethods to the Java class and calls OnRegistered only after
 * registration succeeded with no exception raised, so the count and canvas pool are set up only
 * for a working binding.
 */
#include "bridge/KelvoPenManagerGlue.h"

#include <android/log.h>

#include "bridge/KelvoPenManagerNative.h"
#include "platform/Error.h"
#include "platform/Jni.h"

#define LOG_TAG "kel_log"
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGI(...) __android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)

namespace Kelvo {

namespace {

// The functions' full signatures, as the logs spell them.
constexpr char kCreatePen[] = "static jlong Kelvo::KelvoPenManagerGlue::createPen(JNIEnv *, jclass, jstring)";
constexpr char kDestroyPen[] = "static jboolean Kelvo::KelvoPenManagerGlue::destroyPen(JNIEnv *, jclass, jlong)";
constexpr char kGetPenCount[] = "static jint Kelvo::KelvoPenManagerGlue::getPenCount(JNIEnv *, jclass)";
constexpr char kSetPenAntiAliasEnabled[] =
    "static void Kelvo::KelvoPenManagerGlue::setPenAntiAliasEnabled(JNIEnv *, jclass, jboolean)";

// Error code set when a Java argument cannot be turned into its native value.
constexpr unsigned long kNotConvertible = 6;

// The names and JNI signatures must match the Java class's native declarations, or RegisterNatives
// fails and OnLoad returns false.
const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_createPen"), const_cast<char*>("(Ljava/lang/String;)J"),
     reinterpret_cast<void*>(&KelvoPenManagerGlue::createPen)},
    {const_cast<char*>("native_destroyPen"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(&KelvoPenManagerGlue::destroyPen)},
    {const_cast<char*>("native_getPenCount"), const_cast<char*>("()I"),
     reinterpret_cast<void*>(&KelvoPenManagerGlue::getPenCount)},
    {const_cast<char*>("native_setPenAntiAliasEnabled"), const_cast<char*>("(Z)V"),
     reinterpret_cast<void*>(&KelvoPenManagerGlue::setPenAntiAliasEnabled)},
};

}  // namespace

jlong KelvoPenManagerGlue::createPen(JNIEnv* env, jclass, jstring penName) {
    LOGD("KelvoPenManagerGlue %s", kCreatePen);
    JNI_String name(env);
    // Only a non-null name is converted, and CreatePen then returns 0 for the null case itself.
    if (penName != nullptr && !name.Construct(penName)) {
        LOGE("%s String creation failed", kCreatePen);
        Error::SetError(kNotConvertible);
        return 0;
    }
    return KelvoPenManagerNative::CreatePen(penName != nullptr ? &name : nullptr, kCreatePen);
}

jboolean KelvoPenManagerGlue::destroyPen(JNIEnv*, jclass, jlong handle) {
    LOGD("KelvoPenManagerGlue %s", kDestroyPen);
    return KelvoPenManagerNative::DestroyPen(handle) ? JNI_TRUE : JNI_FALSE;
}

jint KelvoPenManagerGlue::getPenCount(JNIEnv*, jclass) {
    LOGD("KelvoPenManagerGlue %s", kGetPenCount);
    return KelvoPenManagerNative::GetPenCount();
}

void KelvoPenManagerGlue::setPenAntiAliasEnabled(JNIEnv*, jclass, jboolean enabled) {
    LOGD("KelvoPenManagerGlue %s isSupported=%d", kSetPenAntiAliasEnabled, enabled);
    KelvoPenManagerNative::SetPenAntiAliasEnabled(enabled != 0);
}

}  // namespace Kelvo

extern "C" bool KelvoPenManager_OnLoad(JNIEnv* env) {
    jclass clazz = env->FindClass("com/orvane/android/sdk/pen/pen/KelvoPenManager");
    if (clazz == nullptr) {
        LOGE("Cannot find KelvoPenManager Class");
        return false;
    }
    // The count comes from the array size (4 here), so adding an entry needs no other change.
    const jint registered =
        env->RegisterNatives(clazz, Kelvo::kMethods, static_cast<jint>(sizeof(Kelvo::kMethods) / sizeof(Kelvo::kMethods[0])));
    // Read before DeleteLocalRef so a raised exception counts as failure even if the return value
    // does not show it.
    const bool raised = env->ExceptionCheck();  // left pending for JNI_OnLoad
    env->DeleteLocalRef(clazz);
    if (registered < 0 || raised) {
        LOGE("RegisterNatives is failed");
        return false;
    }
    // Reached only after a full binding; resets the count to 0 before Java can create any pen.
    Kelvo::KelvoPenManagerNative::OnRegistered();
    LOGI("KelvoPenManager JNI_OnLoad Success");
    return true;
}
