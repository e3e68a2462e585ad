// Pens on several threads at once, as views on several Java threads use
// them: each thread makes its own sample pen through the pen manager's
// native half, and round after round gives it a bitmap of another size and
// draws a stroke into it. Every pen shares the bridge's one canvas pool (and
// through it the prediction canvases), the registry and the render thread.
// Each stroke must come back inked; nothing may crash or race (the sanitizer
// stages run this too).
//
// Spinning threads beside the pens keep the scheduler switching between the
// pens at odd points, so that the test does not need a busy machine to find
// what a busy machine finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseTestHooks.h"
#include "bridge/KelvoPenManagerNative.h"
#include "bridge/KelvoPenNative.h"
#include "bridge/LendingTarget.h"
#include "bridge/PenHandle.h"
#include "pen/IPen.h"
#include "platform/Bitmap.h"
#include "platform/MotionEvent.h"
#include "platform/String.h"
#include "testing/MotionEventBuilder.h"

namespace Kelvo {
namespace {

using KelvoTesting::MotionEventBuilder;

const char kInkPen[] = "com.orvane.android.sdk.pen.pen.preload.InkPen";

struct PenOutcome {
    int rounds = 0;
    std::string failure;  // empty when every round inked
};

// One view's thread: its own pen, a new bitmap each round, a stroke across
// it. Stops at the first round that fails, or when the time is up.
PenOutcome DrawRounds(int thread, int maxRounds, std::chrono::steady_clock::time_point deadline) {
    PenOutcome outcome;
    String name;
    if (!name.Construct(kInkPen)) return PenOutcome{0, "no pen name"};
    const int64_t handle = KelvoPenManagerNative::CreatePen(&name, "PenThreads");
    IPen* pen = PenFromHandle(handle);
    if (pen == nullptr) return PenOutcome{0, "no pen"};
    pen->SetColor(static_cast<int>(0xFF102030u));
    pen->SetSize(4.0f);
    for (int i = 0; i < maxRounds && std::chrono::steady_clock::now() < deadline; ++i) {
        const int width = 40 + (i + thread) % 7, height = 30 + (i + 2 * thread) % 5;
        auto* pixels = new Bitmap();
        if (!KelvoStandIn::AllocateBitmap(pixels, width, height)) {
            delete pixels;
            outcome.failure = "no pixels";
            break;
        }
        if (!KelvoPenNative::SetBitmap(pen, KelvoPenNative::Drawable::kStroke, pixels, "PenThreads setBitmap")) {
            outcome.failure = "setBitmap failed at round " + std::to_string(i);
            break;
        }
        Bitmap target;
        if (!KelvoStandIn::AllocateBitmap(&target, width, height)) {
            outcome.failure = "no target pixels";
            break;
        }
        KelvoTesting::LendingTarget lend(&target);
        const double y = height / 2.0;
        std::unique_ptr<MotionEvent> events[] = {
            MotionEventBuilder().down(0, 6, y).build(),
            MotionEventBuilder().history(4, 10, y).history(8, 16, y).move(12, 22, y).build(),
            MotionEventBuilder().up(16, 30, y).build(),
        };
        bool drawn = true;
        for (const auto& event : events) {
            RectF update{0, 0, 0, 0};
            drawn = KelvoPenNative::Draw(pen, KelvoPenNative::DrawCall::kDraw, *event, &lend, &update, "PenThreads")
                        .result &&
                    drawn;
        }
        const auto* painted = static_cast<const uint32_t*>(target.GetBuffer());
        const bool inked = std::any_of(painted, painted + width * height, [](uint32_t p) { return p != 0; });
        if (!drawn || !inked) {
            outcome.failure = "round " + std::to_string(i) + (drawn ? " drew no ink" : " failed to draw");
            break;
        }
        outcome.rounds = i + 1;
    }
    KelvoPenManagerNative::DestroyPen(handle);
    return outcome;
}

class PenThreads : public ::testing::TestWithParam<int> {};

TEST_P(PenThreads, EachPenInksEveryRoundWhileOthersResizeAndDraw) {
    KelvoPenManagerNative::OnRegistered();
    const int pens = GetParam();
    constexpr int kMaxRounds = 1500;
    constexpr int kMinRounds = 20;  // enough to meet the others mid-round many times
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int s = 0; s < 2; ++s) {
        spinners.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) std::this_thread::yield();
        });
    }
    std::vector<std::future<PenOutcome>> outcomes;
    for (int t = 0; t < pens; ++t)
        outcomes.push_back(std::async(std::launch::async, DrawRounds, t, kMaxRounds, deadline));
    for (int t = 0; t < pens; ++t) {
        // Bounded: a deadlock fails here instead of hanging the suite.
        ASSERT_EQ(outcomes[t].wait_for(std::chrono::seconds(90)), std::future_status::ready) << "pen " << t;
        const PenOutcome outcome = outcomes[t].get();
        EXPECT_EQ(outcome.failure, "") << "pen " << t;
        EXPECT_GE(outcome.rounds, kMinRounds) << "pen " << t;
    }
    stop = true;
    for (auto& spinner : spinners) spinner.join();
}

INSTANTIATE_TEST_SUITE_P(Pens, PenThreads, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Pens"; });

}  // namespace
}  // namespace Kelvo
