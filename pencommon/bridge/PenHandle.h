// How a pen crosses the Java boundary: the IPen pointer value carried in a
// Java long, 0 meaning none.
//
// The one rule for handles coming back from Java: a handle names a pen only
// while the registry holds that pointer as a live pen (made by GetPen, not yet
// removed). 0, a destroyed pen's handle and any value the registry never
// handed out give null and error code 6, and the value is never used as a
// pointer. Every pen method of the bridge goes through PenFromHandle.
//
//   Kelvo::IPen* pen = Kelvo::PenFromHandle(handle);
//   if (pen == nullptr) return JNI_FALSE;
//
// [main thread] The check is made under the registry's lock; the pen must not
// be destroyed on another thread while the caller uses it (each pen is used
// from one Java thread at a time).
#pragma once

#include <cstdint>

#include "platform/KelvoExport.h"

namespace Kelvo {

class IPen;

KELVO_EXPORT IPen* PenFromHandle(int64_t handle);
KELVO_EXPORT int64_t HandleFromPen(IPen* pen);

}  // namespace Kelvo
