#include "platform/CriticalSection.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "BaseTestHooks.h"

namespace Kelvo {

namespace {

// The lock and what the stand-in remembers about it. The owner is tracked so
// that misuse which a platform mutex would turn into undefined behaviour (a
// non-recursive lock taken twice by one thread, a lock left by a thread that
// does not hold it) stops the process with a message instead.
struct LockImpl {
    std::mutex mutex;  // guards the lock itself
    std::atomic<std::thread::id> owner{};
    int depth = 0;  // written by the owner only
};

struct Holder {
    std::string function;
    int line = 0;
};

// Last named holder of every live lock. Kept outside the lock so that tests
// can read it after the holder has gone; entries leave with their lock.
struct HolderTable {
    std::mutex mutex;
    std::map<const CriticalSection*, Holder> holders;
};

HolderTable& Holders() {
    static HolderTable* table = new HolderTable;  // lives to exit, past static destructors
    return *table;
}

[[noreturn]] void Misuse(const char* what) {
    std::fprintf(stderr, "KelvoBase CriticalSection: %s\n", what);
    std::abort();
}

}  // namespace

CriticalSection::CriticalSection(bool recursive) : mImpl(new LockImpl), mRecursive(recursive) {}

CriticalSection::~CriticalSection() {
    LockImpl* impl = static_cast<LockImpl*>(mImpl);
    if (impl->owner.load() != std::thread::id()) Misuse("destroyed while held");
    delete impl;
    HolderTable& table = Holders();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.holders.erase(this);
}

void CriticalSection::Enter() {
    LockImpl* impl = static_cast<LockImpl*>(mImpl);
    std::thread::id me = std::this_thread::get_id();
    if (impl->owner.load() == me) {
        if (!mRecursive) Misuse("non-recursive lock entered again by its holder");
        ++impl->depth;
        return;
    }
    impl->mutex.lock();
    impl->owner.store(me);
    impl->depth = 1;
}

void CriticalSection::Leave() {
    LockImpl* impl = static_cast<LockImpl*>(mImpl);
    if (impl->owner.load() != std::this_thread::get_id()) Misuse("left by a thread that does not hold it");
    if (--impl->depth > 0) return;
    impl->owner.store(std::thread::id());
    impl->mutex.unlock();
}

AutoCriticalSection::AutoCriticalSection(CriticalSection* lock) : mLock(lock) {
    if (mLock != nullptr) mLock->Enter();
}

AutoCriticalSection::AutoCriticalSection(CriticalSection* lock, const char* function, int line)
    : mLock(lock) {
    if (mLock == nullptr) return;
    mLock->Enter();
    HolderTable& table = Holders();
    std::lock_guard<std::mutex> guard(table.mutex);
    Holder& holder = table.holders[mLock];
    holder.function = function != nullptr ? function : "";
    holder.line = line;
}

AutoCriticalSection::~AutoCriticalSection() {
    if (mLock != nullptr) mLock->Leave();
}

}  // namespace Kelvo

namespace KelvoStandIn {

const char* LastLockHolderFunction(const Kelvo::CriticalSection* lock) {
    Kelvo::HolderTable& table = Kelvo::Holders();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.holders.find(lock);
    return it == table.holders.end() ? "" : it->second.function.c_str();
}

int LastLockHolderLine(const Kelvo::CriticalSection* lock) {
    Kelvo::HolderTable& table = Kelvo::Holders();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.holders.find(lock);
    return it == table.holders.end() ? 0 : it->second.line;
}

}  // namespace KelvoStandIn
