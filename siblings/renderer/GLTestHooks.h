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
    int vertexArrays;
};
KELVO_EXPORT GLObjectCounts LiveGLObjects();

// GL errors seen by the stand-ins' checks since the process began.
KELVO_EXPORT int GLErrorCount();

// GL errors that TakeLeftoverGLErrors found pending before a group of calls,
// left by earlier work in the context, since the process began.
KELVO_EXPORT int LeftoverGLErrorCount();

}  // namespace KelvoStandIn
