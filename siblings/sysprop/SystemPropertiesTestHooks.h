// Test controls of the stand-in system properties. Not part of the platform
// contract.
#pragma once

#include "platform/KelvoExport.h"

namespace KelvoStandIn {

// Sets (or with null value removes) a property; values longer than
// PROP_VALUE_MAX - 1 bytes are cut.
KELVO_EXPORT void SetSystemProperty(const char* name, const char* value);
KELVO_EXPORT void ClearSystemProperties();

}  // namespace KelvoStandIn
