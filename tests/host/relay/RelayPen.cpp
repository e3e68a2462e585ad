// A plug-in that makes no pen of its own: createPenInst hands out whatever
// pen the test program offers through its exported KelvoTestRelayedPen(), so
// a test decides which pen the registry receives, the same one twice
// included. Built under the Smudge row of the plug-in table, in the build
// tree only.
#include <dlfcn.h>

#include "platform/KelvoExport.h"

namespace Kelvo {
class IPen;
}

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() {
    using Relayed = Kelvo::IPen* (*)();
    auto relayed = reinterpret_cast<Relayed>(dlsym(RTLD_DEFAULT, "KelvoTestRelayedPen"));
    return relayed != nullptr ? relayed() : nullptr;
}
