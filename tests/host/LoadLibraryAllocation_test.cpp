// The plug-in loader's retry at platform level 23 builds an absolute path
// from the process's command line. Running out of memory there gives no
// handle, never an exception.
#include <gtest/gtest.h>

#include <string>

#include "host/PenManagerST.h"
#include "platform/String.h"
#include "sysprop/SystemPropertiesTestHooks.h"
#include "testing/AllocationFailure.h"
#include "testing/LogCapture.h"

namespace Kelvo {
namespace {

TEST(LoadLibraryAllocationFailure, EachAllocationOfTheLevel23RetryGivesNoHandle) {
    KelvoStandIn::SetSystemProperty("ro.build.version.sdk", "23");
    // No such plug-in anywhere: the bare name fails, so the retry runs. The
    // test program's command line makes the retry's path long enough to
    // need the heap.
    String name;
    ASSERT_TRUE(name.Construct("NoSuchPenAnywhere"));
    PenManagerST* registry = PenManagerST::GetInstance();
    KelvoTesting::LogCapture logs;
    int n = 1;
    for (; n < 1000; ++n) {
        void* handle = reinterpret_cast<void*>(1);
        bool escaped = false;
        const bool reached = KelvoTesting::CallFailingNthThrowingAllocation(
            n, [&] { handle = registry->loadlibrary(&name); }, &escaped);
        EXPECT_FALSE(escaped) << "allocation " << n;
        EXPECT_EQ(handle, nullptr) << "allocation " << n;
        if (!reached) break;
    }
    bool retried = false;
    for (const KelvoTesting::LogLine& line : logs.LinesWithTag("KelvoPenManagerST"))
        retried = retried || line.text.rfind("package name: ", 0) == 0;
    EXPECT_TRUE(retried) << "the retry never ran:\n" << logs.Dump();
    KelvoStandIn::ClearSystemProperties();
}

}  // namespace
}  // namespace Kelvo
