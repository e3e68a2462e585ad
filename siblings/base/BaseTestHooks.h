// Test controls of the stand-in base library. Not part of the platform
// contract.
#pragma once

#include "platform/CriticalSection.h"
#include "platform/KelvoExport.h"

namespace KelvoStandIn {

// The function text and line of the last named AutoCriticalSection that took
// lock ("" and 0 when none did); kept after it was released. The text is a
// copy, valid until the next named holder takes lock or lock is destroyed.
KELVO_EXPORT const char* LastLockHolderFunction(const Kelvo::CriticalSection* lock);
KELVO_EXPORT int LastLockHolderLine(const Kelvo::CriticalSection* lock);

// Objects of the base library alive in the process, to prove nothing leaks.
KELVO_EXPORT int LiveMotionEventCount();
KELVO_EXPORT int LiveBitmapObjectCount();

}  // namespace KelvoStandIn
