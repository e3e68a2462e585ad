// Test controls of the stand-ins' GL objects (KELVO_STANDIN_GL builds only).
// Not part of the platform contract.
#pragma once

#include "platform/KelvoExport.h"

namespace KelvoStandIn {

// GL objects made and not yet deleted, over the contexts still alive.
struct GLObjectCounts {
    int textures;
    int framebuffers;
    int programs;
    int buffers;
};
KELVO_EXPORT GLObjectCounts LiveGLObjects();

// GL errors seen by the stand-ins' checks since the process began.
KELVO_EXPORT int GLErrorCount();

}  // namespace KelvoStandIn
