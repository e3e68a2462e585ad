// Symbol visibility for the toolkit's native libraries.
//
// Every library of the toolkit is built with hidden visibility; what other
// libraries, plug-ins or the Java VM call is marked KELVO_EXPORT, once, on the
// class or function declaration.
#pragma once

#define KELVO_EXPORT __attribute__((visibility("default")))
#define KELVO_EXTERN_C extern "C" KELVO_EXPORT
