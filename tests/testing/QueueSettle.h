// Waiting for a render thread's queue to settle: everything posted to it has
// run, including what its tasks posted while they ran. WaitForIdle waits only
// for what was posted before it was called; the registry's closing of a
// plug-in library posts itself again a few rounds (PenManagerST::RemovePen),
// so a test that looks at the loader afterwards waits with this instead.
//
//   PenManagerST::GetInstance()->RemovePen(pen);
//   ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
//   EXPECT_FALSE(IsLoaded("libKelvoPencil.so"));
//
// Header-only, for the tests that link the stand-in renderer.
#pragma once

#include <chrono>

#include "renderer/RendererTestHooks.h"

namespace KelvoTesting {

// True once nothing is queued or running on queue; false when that is not
// reached within timeoutMs (a task that keeps posting, a stopped queue).
inline bool WaitForQueueToSettle(Kelvo::IGLMsgQueue* queue, int timeoutMs = 10000) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !KelvoStandIn::WaitForIdle(queue, static_cast<int>(left))) return false;
        // Runs read before posts: equal, everything posted by the second
        // read had finished by the first, so nothing is left that could post.
        const long long run = KelvoStandIn::RunTaskCount(queue);
        if (KelvoStandIn::PostedTaskCount(queue) == run) return true;
    }
}

}  // namespace KelvoTesting
