// Strings across JNI for the tools' natives: a Java string's UTF-8 text, and
// a Java String[] of lines.  [the calling Java thread]
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace KelvoTools {

// The text of text ("" for null, or when the VM cannot give it).
inline std::string Utf(JNIEnv* env, jstring text) {
    if (text == nullptr) return {};
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) return {};
    std::string copy(chars);
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

// A new String[] of lines; null, with the VM's exception pending, when it cannot be made.
inline jobjectArray Strings(JNIEnv* env, const std::vector<std::string>& lines) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == nullptr) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    for (size_t i = 0; array != nullptr && i < lines.size(); ++i) {
        jstring line = env->NewStringUTF(lines[i].c_str());
        if (line == nullptr) return nullptr;
        env->SetObjectArrayElement(array, static_cast<jsize>(i), line);
        env->DeleteLocalRef(line);
    }
    return array;
}

}  // namespace KelvoTools
