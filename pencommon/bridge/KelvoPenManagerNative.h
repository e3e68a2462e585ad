// The native half of the Java pen manager's methods (KelvoPenManagerGlue
// converts, this does the work): creating pens by name through the registry,
// counting them, destroying them, and the manager-wide anti-alias flag.
// Tested without a Java VM.
//
// mPenCount counts pens created through the bridge minus DestroyPen calls,
// whether or not the registry knew the destroyed handle, so it can go below
// zero. mPenDataManager is the canvas pool every pen created here is given;
// it is made when the Java manager class registers and lives for the process.
//
// [any thread] Pens may be made and destroyed on several Java threads at
// once: the registry locks its own calls, the count changes atomically, and
// the shared pool locks itself. OnRegistered runs when the Java class
// registers, before any pen call.
#pragma once

#include <cstdint>

#include "platform/KelvoExport.h"

namespace Kelvo {

class PenGLDataManager;
class String;

KELVO_EXPORT extern int32_t mPenCount;
KELVO_EXPORT extern PenGLDataManager* mPenDataManager;

class KELVO_EXPORT KelvoPenManagerNative {
public:
    // The Java class registered: the count starts at 0 and the pool exists
    // (kept when an earlier registration made it; null when memory ran out).
    static void OnRegistered();
    // A new pen of the named style as a handle (counted, given the pool), or
    // 0 with the "can not createPen" log carrying function. Null name: 0. A
    // pen whose createPenInst or setPenDataManager throws gives 0 too (the
    // plug-in reported, the pen not kept).
    static int64_t CreatePen(const String* penName, const char* function);
    // Removes the pen when the registry holds it; counts down either way.
    // Always true.
    static bool DestroyPen(int64_t handle);
    static int32_t GetPenCount();
    static void SetPenAntiAliasEnabled(bool enabled);
};

}  // namespace Kelvo
