// System properties of the Android C library.
//
// On a device this is bionic's own function; here a stand-in
// (libKelvoSystemProperties) answers from a table that tests fill.
// [any thread]
#pragma once

#include "platform/KelvoExport.h"

#define PROP_VALUE_MAX 92

extern "C" {
// Copies the value of name (at most PROP_VALUE_MAX bytes, terminated) into
// value and returns its length; an unknown name gives "" and 0.
KELVO_EXPORT int __system_property_get(const char* name, char* value);
}
