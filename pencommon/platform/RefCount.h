// Thread-safe intrusive reference count of the base library.
//
// An object starts with one reference, owned by its creator. Unref() of the
// last reference deletes the object through its virtual destructor.
// [any thread]
#pragma once

#include <atomic>

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT RefCount {
public:
    RefCount();
    virtual ~RefCount();

    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    void Ref();
    void Unref();
    int GetRefCount() const;

private:
    std::atomic<int> mRefCount;
};

}  // namespace Kelvo
