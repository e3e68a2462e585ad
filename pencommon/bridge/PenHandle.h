// How a pen crosses the Java boundary: the IPen pointer value carried in a
// Java long, 0 meaning none.
//
// The one rule for handles coming back from Java: a handle names a pen only
// while the registry holds that pointer as a live pen (made by GetPen, not yet
// removed). A value the registry does not know as a live pen (0, a value it
// never handed out, the handle of a destroyed pen whose address no pen has
// taken since) gives null and error code 6, and is never used as a pointer.
// Every pen method of the bridge goes through PenFromHandle.
//
// What the check cannot see: the handle is the pen's address, and the
// allocator may give a destroyed pen's address to the next pen made. A stale
// handle then names that new pen and reaches it like its own handle. The
// Java wrapper (KelvoPen) zeroes its handle when it closes the pen, so only
// callers of the native methods themselves can hold a stale one.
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
