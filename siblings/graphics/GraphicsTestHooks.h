// Test controls of the stand-in graphics library. Not part of the platform
// contract: only tests and the toolkit's own tools include this header.
#pragma once

#include "platform/Graphics.h"
#include "platform/KelvoExport.h"

namespace KelvoStandIn {

// Bitmaps and canvases alive in the process (made and not yet freed).
KELVO_EXPORT int LiveBitmapCount();
KELVO_EXPORT int LiveCanvasCount();

// Threads inside ReadPixels waiting for the render work posted before it.
KELVO_EXPORT int ReadersWaitingCount();

// How long ReadPixels waits for a render thread that finishes no task before
// it gives up (10000 ms; 0 or less sets that back). Slow work that keeps
// moving is always awaited.
KELVO_EXPORT void SetReadStallMs(int stallMs);

// How often the pool's preparation call and the on/off switch reached bitmap.
KELVO_EXPORT int InitializeCallCount(const Kelvo::IKVBitmap* bitmap);
KELVO_EXPORT int SetEnabledCallCount(const Kelvo::IKVBitmap* bitmap);

}  // namespace KelvoStandIn
