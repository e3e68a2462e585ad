// The threads of the toolkit, named once for the whole library.
//
// Every public and virtual operation carries one of these tags in a comment:
//   [main thread]   the Java caller's thread: bridge calls, the registry, pens,
//                   main-thread drawables, canvas pool set-up, input filtering.
//                   "Main" means "the one thread that owns this object"; each
//                   pen is used from one Java thread at a time.
//   [render thread] the single render thread of the renderer library: every
//                   posted task runs there (twins, canvas releases, pool
//                   destruction, plug-in unloading).
//   [any thread]    safe from either thread, locking where needed.
//
// The renderer marks its thread when it starts, so code that belongs to the
// render thread can check where it runs in debug builds.
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

// True on a thread started by RenderThreadGL::Start().  [any thread]
KELVO_EXPORT bool IsRenderThread();

}  // namespace Kelvo
