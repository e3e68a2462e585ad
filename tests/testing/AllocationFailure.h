// Makes a chosen allocation fail, to prove the results the library defines
// for "out of memory" and that no exception leaves it.
//
// The test executable replaces the global operator new and delete (the
// replacement is process-wide, so the libraries and plug-ins use it too).
// Only allocations made by the arming thread count, so other threads (the
// render thread) are never hit by surprise. Two triggers, armed apart:
//
// - non-throwing new (std::nothrow): every caller counts, the stand-ins
//   included; the chosen allocation returns null.
// - throwing new: only allocations made for libKelvoPenCommon itself count,
//   directly or through the C++ runtime (a std::string grows inside
//   libstdc++); the chosen one throws std::bad_alloc. The stand-ins and the
//   test code are left alone: the real sibling libraries do not throw into
//   the library, and a throw out of a gtest macro proves nothing.
//
//   KelvoTesting::FailNthNothrowAllocation(1);  // the next one fails
//   EXPECT_FALSE(registry->Construct());
//
//   bool escaped = false;
//   bool reached = KelvoTesting::CallFailingNthThrowingAllocation(
//       n, [&] { canvas = pool->GetPenCanvas(...); }, &escaped);
//   EXPECT_FALSE(escaped);
#pragma once

namespace KelvoTesting {

// The n-th non-throwing allocation from now on (1 = the next) returns null,
// once, or with andEveryLater it and every later one (memory that does not
// come back). 0 disarms.
void FailNthNothrowAllocation(int n, bool andEveryLater = false);
// Non-throwing allocations made by the arming thread since the last arming.
int NothrowAllocationsSinceArmed();

// The n-th throwing allocation made for the library from now on (1 = the
// next) throws std::bad_alloc, once. 0 disarms and keeps the count.
void FailNthThrowingAllocation(int n);
// Throwing allocations made for the library on the arming thread while armed.
int ThrowingAllocationsSinceArmed();

// Calls call() with the n-th throwing allocation made for the library
// failing; true when call() got as far as that allocation. *escaped tells
// whether an exception came out of call().
template <class Call>
bool CallFailingNthThrowingAllocation(int n, Call&& call, bool* escaped) {
    FailNthThrowingAllocation(n);
    *escaped = false;
    try {
        call();
    } catch (...) {
        *escaped = true;
    }
    const bool reached = ThrowingAllocationsSinceArmed() >= n;
    FailNthThrowingAllocation(0);
    return reached;
}

}  // namespace KelvoTesting
