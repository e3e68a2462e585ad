// Makes a chosen non-throwing allocation fail, to prove the results the
// library defines for "out of memory".
//
// The test executable replaces the non-throwing forms of operator new (the
// replacement is process-wide, so the libraries and plug-ins use it too).
// Only allocations made by the arming thread count, so other threads (the
// render thread) are never hit by surprise.
//
//   KelvoTesting::FailNthNothrowAllocation(1);  // the next one fails
//   EXPECT_FALSE(registry->Construct());
#pragma once

namespace KelvoTesting {

// The n-th non-throwing allocation from now on (1 = the next) returns null,
// once. 0 disarms.
void FailNthNothrowAllocation(int n);
// Non-throwing allocations made by the arming thread since the last arming.
int NothrowAllocationsSinceArmed();

}  // namespace KelvoTesting
