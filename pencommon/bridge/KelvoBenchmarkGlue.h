// Registers the bridge benchmark's empty native (see KelvoBenchmarkGlue.cpp)
// when the class is present; silent, and without a pending exception, when
// it is not.
#pragma once

#include <jni.h>

void KelvoBenchmark_OnLoad(JNIEnv* env);
