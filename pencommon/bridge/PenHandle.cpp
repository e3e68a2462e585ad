#include "bridge/PenHandle.h"

#include "host/PenManagerST.h"
#include "platform/Error.h"

namespace Kelvo {

namespace {
constexpr unsigned long kNoTarget = 6;
}

IPen* PenFromHandle(int64_t handle) {
    // The registry compares pointer values only; nothing is read through it.
    auto* pen = reinterpret_cast<IPen*>(static_cast<intptr_t>(handle));
    if (handle != 0 && PenManagerST::GetInstance()->IsLivePen(pen)) return pen;
    Error::SetError(kNoTarget);
    return nullptr;
}

int64_t HandleFromPen(IPen* pen) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(pen)); }

}  // namespace Kelvo
