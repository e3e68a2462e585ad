// Registration of the tools' PenCanvasReader natives (PenCanvasReader.cpp),
// made by libKelvoTraceTools when it loads.
#pragma once

#include <jni.h>

// [main thread] Called from the library's JNI_OnLoad; false, with the
// loader's exception pending, when the class or a method is missing.
bool RegisterPenCanvasReader(JNIEnv* env);
