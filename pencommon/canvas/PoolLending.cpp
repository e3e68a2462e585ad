#include "canvas/PoolLending.h"

#include <iterator>

#include "platform/Graphics.h"

namespace Kelvo {

namespace {

// Lives as long as the calling thread, so that a pool can tell a thread that
// ended from one between a request and its own reference. Null when it could
// not be made: that thread's lendings then hold nothing back.
const std::shared_ptr<const char>& ThreadToken() {
    static const std::shared_ptr<const char> kNone;
    try {
        thread_local const std::shared_ptr<const char> token = std::make_shared<const char>('\0');
        return token;
    } catch (...) {
        return kNone;
    }
}

}  // namespace

PoolLending::~PoolLending() {
    for (IKVPenCanvas* parked : mParked) KVGraphicsFactory::ReleaseCanvas(parked);
}

bool PoolLending::Reserve() {
    try {
        mLent.try_emplace(std::this_thread::get_id(), Lending{{}, nullptr});
    } catch (...) {
        return false;
    }
    return true;
}

bool PoolLending::IsLent(const IKVPenCanvas* canvas, bool byOthersOnly) const {
    const std::thread::id me = std::this_thread::get_id();
    for (const auto& lent : mLent) {
        if (lent.second.canvas != canvas || lent.second.thread.expired()) continue;
        if (!byOthersOnly || lent.first != me) return true;
    }
    return false;
}

void PoolLending::Lend(IKVPenCanvas* canvas) {
    auto slot = mLent.find(std::this_thread::get_id());
    if (slot != mLent.end()) {
        slot->second.canvas = canvas;
        slot->second.thread = ThreadToken();  // a thread id may be reused after its thread ended
    }
    for (auto it = mLent.begin(); it != mLent.end();) {
        it = it->second.thread.expired() && it != slot ? mLent.erase(it) : std::next(it);
    }
    for (size_t i = 0; i < mParked.size();) {
        if (IsLent(mParked[i], false)) {
            ++i;
            continue;
        }
        KVGraphicsFactory::ReleaseCanvas(mParked[i]);
        mParked[i] = mParked.back();
        mParked.pop_back();
    }
}

void PoolLending::Drop(IKVPenCanvas* canvas) {
    if (IsLent(canvas, true)) {
        try {
            mParked.push_back(canvas);
            return;
        } catch (...) {
            // No room to park it: given back at once, as a pool serving one
            // thread would.
        }
    }
    KVGraphicsFactory::ReleaseCanvas(canvas);
}

}  // namespace Kelvo
