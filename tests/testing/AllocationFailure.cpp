#include "testing/AllocationFailure.h"

#include <atomic>
#include <new>
#include <thread>

namespace KelvoTesting {
namespace {

std::atomic<int> gCountdown{0};
std::atomic<int> gSeen{0};
std::atomic<std::thread::id> gArmingThread{};

bool ShouldFail() {
    if (gArmingThread.load() != std::this_thread::get_id()) return false;
    gSeen++;
    int left = gCountdown.load();
    if (left <= 0) return false;
    if (--gCountdown == 0) return true;
    return false;
}

}  // namespace

void FailNthNothrowAllocation(int n) {
    gSeen = 0;
    gArmingThread = std::this_thread::get_id();
    gCountdown = n;
}

int NothrowAllocationsSinceArmed() { return gSeen.load(); }

}  // namespace KelvoTesting

// Allocate through the throwing forms, so memory always comes from the same
// allocator that operator delete (and a sanitizer's checks) expects.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (KelvoTesting::ShouldFail()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (KelvoTesting::ShouldFail()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
