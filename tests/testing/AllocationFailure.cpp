#include "testing/AllocationFailure.h"

#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace KelvoTesting {
namespace {

struct Trigger {
    std::atomic<int> countdown{0};
    std::atomic<int> seen{0};
    std::atomic<std::thread::id> thread{};
    std::atomic<bool> everyLater{false};  // keeps failing once the chosen one failed
    std::atomic<bool> fired{false};
};

void Arm(Trigger& trigger, int n, bool everyLater) {
    trigger.seen = 0;
    trigger.fired = false;
    trigger.everyLater = everyLater;
    trigger.countdown = n;
}

Trigger gNothrow;
Trigger gThrowing;

bool OnArmingThread(const Trigger& trigger) { return trigger.thread.load() == std::this_thread::get_id(); }

bool CountAndDecide(Trigger& trigger) {
    trigger.seen++;
    if (trigger.fired.load()) return trigger.everyLater.load();
    if (trigger.countdown.load() <= 0) return false;
    if (--trigger.countdown != 0) return false;
    trigger.fired = true;
    return true;
}

bool ShouldFailNothrow() { return OnArmingThread(gNothrow) && CountAndDecide(gNothrow); }

struct Place {
    const char* object = "";  // file name of the loaded object
    const char* symbol = "";  // nearest exported symbol at or before it
};

Place PlaceOf(const void* address) {
    Place place;
    Dl_info info;
    if (dladdr(address, &info) == 0) return place;
    if (info.dli_fname != nullptr) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        place.object = slash != nullptr ? slash + 1 : info.dli_fname;
    }
    if (info.dli_sname != nullptr) place.symbol = info.dli_sname;
    return place;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The C++ runtime works on someone else's behalf. Its code is found in
// libstdc++ itself, in standard templates compiled into any object, and in
// objects that carry copies of its symbols (the host's liblog exports
// std::string members, and the loader may bind to those).
bool InRuntime(const Place& place) {
    return StartsWith(place.object, "libstdc++") || StartsWith(place.object, "libc++") ||
           StartsWith(place.symbol, "_ZNSt") || StartsWith(place.symbol, "_ZNKSt") || StartsWith(place.symbol, "_ZSt");
}

// A return address points after its call; one byte back lies inside it,
// also when the call ends its function.
const void* CallSite(std::uintptr_t returnAddress) { return reinterpret_cast<const void*>(returnAddress - 1); }

struct Walk {
    std::uintptr_t caller;  // return address of the operator new call
    bool pastOperatorNew = false;
    bool forLibrary = false;
    int framesLeft = 64;
};

_Unwind_Reason_Code StepOut(_Unwind_Context* context, void* arg) {
    auto* walk = static_cast<Walk*>(arg);
    if (--walk->framesLeft == 0) return _URC_END_OF_STACK;
    const std::uintptr_t ip = _Unwind_GetIP(context);
    // Frames up to operator new's own are the hook's.
    if (!walk->pastOperatorNew && ip != walk->caller) return _URC_NO_REASON;
    walk->pastOperatorNew = true;
    const Place place = PlaceOf(CallSite(ip));
    if (InRuntime(place)) return _URC_NO_REASON;
    walk->forLibrary = StartsWith(place.object, "libKelvoPenCommon");
    return _URC_END_OF_STACK;
}

// Whether the allocation whose operator new returns to caller was made for
// the library: the nearest frame outside the C++ runtime lies in it.
bool MadeForLibrary(const void* caller) {
    Walk walk{reinterpret_cast<std::uintptr_t>(caller)};
    _Unwind_Backtrace(StepOut, &walk);
    return walk.forLibrary;
}

bool ShouldFailThrowing(const void* caller) {
    // Only while armed: the walk up the stack costs, and counting stops at
    // disarming.
    return OnArmingThread(gThrowing) && MadeForLibrary(caller) && CountAndDecide(gThrowing);
}

void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* AllocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* memory = Allocate(size)) return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void FailNthNothrowAllocation(int n, bool andEveryLater) {
    gNothrow.thread = std::this_thread::get_id();
    Arm(gNothrow, n, andEveryLater);
}

int NothrowAllocationsSinceArmed() { return gNothrow.seen.load(); }

void FailNthThrowingAllocation(int n) {
    if (n <= 0) {
        gThrowing.thread = std::thread::id();
        gThrowing.countdown = 0;
        return;
    }
    Arm(gThrowing, n, false);
    gThrowing.thread = std::this_thread::get_id();
}

int ThrowingAllocationsSinceArmed() { return gThrowing.seen.load(); }

}  // namespace KelvoTesting

// Every form takes its memory from malloc and gives it back with free, so
// whatever form a block is released through (sized, unsized, array), the
// allocator and a sanitizer's pairing checks see one kind of allocation.
// The aligned forms are left to the runtime: they allocate and free as a set.

void* operator new(std::size_t size) {
    if (KelvoTesting::ShouldFailThrowing(__builtin_return_address(0))) throw std::bad_alloc();
    return KelvoTesting::AllocateOrThrow(size);
}

void* operator new[](std::size_t size) {
    if (KelvoTesting::ShouldFailThrowing(__builtin_return_address(0))) throw std::bad_alloc();
    return KelvoTesting::AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (KelvoTesting::ShouldFailNothrow()) return nullptr;
    return KelvoTesting::Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (KelvoTesting::ShouldFailNothrow()) return nullptr;
    return KelvoTesting::Allocate(size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
