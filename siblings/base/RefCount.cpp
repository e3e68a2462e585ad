#include "platform/RefCount.h"

namespace Kelvo {

RefCount::RefCount() : mRefCount(1) {}

RefCount::~RefCount() = default;

void RefCount::Ref() {
    // Taking a reference needs no ordering: the caller already holds one.
    mRefCount.fetch_add(1, std::memory_order_relaxed);
}

void RefCount::Unref() {
    // acq_rel: every write made through other references happens before the
    // deletion by whichever thread drops the last one.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int RefCount::GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }

}  // namespace Kelvo
