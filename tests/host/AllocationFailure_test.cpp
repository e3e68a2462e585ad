// Every non-throwing allocation of the registry, its pens' removal and the
// pen data list fails once in turn; each failure gives the documented result,
// leaks nothing, and the same call succeeds once memory is back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/PenManager.h"
#include "host/PenManagerST.h"
#include "drawable/IPenDrawableGL.h"
#include "pen/IPen.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"
#include "testing/AllocationFailure.h"
#include "testing/LogCapture.h"
#include "testing/MotionEventBuilder.h"
#include "testing/PluginProbe.h"
#include "testing/QueueSettle.h"

namespace Kelvo {
namespace {

using KelvoTesting::FailNthNothrowAllocation;
using KelvoTesting::NothrowAllocationsSinceArmed;

constexpr int kWalkLimit = 10000;  // far above any path's allocations; ends a runaway walk
constexpr int kTableRows = 34;

std::unique_ptr<String> PenName(const std::string& suffix) {
    auto name = std::make_unique<String>();
    name->Construct(("com.orvane.android.sdk.pen.pen.preload." + suffix).c_str());
    return name;
}

bool IsLoaded(const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Arms the n-th allocation, runs step, disarms; whether the n-th was reached.
template <class Step>
bool RunFailingNth(int n, Step step) {
    FailNthNothrowAllocation(n);
    step();
    const bool reached = NothrowAllocationsSinceArmed() >= n;
    FailNthNothrowAllocation(0);
    return reached;
}

// Draws a short stroke with the pen's stroke drawable into a fresh canvas;
// the pixels it changed.
int PixelsDrawnBy(IPen* pen) {
    createRT();
    IGLMsgQueue* queue = m_renderThread->GetMsgQueue();
    IPenStrokeDrawableGL* stroke = pen->GetStrokeDrawableGL();
    if (stroke == nullptr) return 0;
    pen->SetColor(static_cast<int>(0xFF2040C0u));
    pen->SetSize(6.0f);
    constexpr int kSide = 48;
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(queue, kSide, kSide, nullptr, false, 0, false);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 1);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    const bool adopted = stroke->SetCanvas(canvas);
    using KelvoTesting::MotionEventBuilder;
    RectF update{};
    bool drawn = adopted;
    drawn = drawn && stroke->Draw(MotionEventBuilder().down(0, 8, 8).build().get(), &update);
    drawn = drawn && stroke->Draw(MotionEventBuilder().move(8, 24, 24).history(4, 16, 16).build().get(), &update);
    drawn = drawn && stroke->Draw(MotionEventBuilder().up(12, 40, 40).build().get(), &update);
    std::vector<uint32_t> pixels(kSide * kSide);
    KelvoStandIn::WaitForIdle(queue);
    const bool read = canvas->GetBitmap()->ReadPixels(Rect{0, 0, kSide, kSide}, pixels.data());
    stroke->SetCanvas(nullptr);
    KVGraphicsFactory::ReleaseCanvas(canvas);
    KelvoStandIn::WaitForIdle(queue);
    if (!drawn || !read) return 0;
    int changed = 0;
    for (uint32_t p : pixels) changed += p != 0;
    return changed;
}

TEST(RegistryAllocationFailure, LockMissingOnFirstUseIsMadeLater) {
    // The first GetInstance of the process makes the lock; without it the
    // registry still comes up and the next caller makes the lock.
    PenManagerST* registry = nullptr;
    EXPECT_TRUE(RunFailingNth(1, [&] { registry = PenManagerST::GetInstance(); }));
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(registry->Construct());
    IPen* pen = registry->GetPen(PenName("InkPen").get());
    EXPECT_NE(pen, nullptr);
    registry->RemovePen(pen);
    EXPECT_EQ(registry->GetLivePenCount(), 0);
}

// The context is the first allocation; every later one belongs to a table
// row. Only the context's failure carries an error code and its log line.
TEST(RegistryAllocationFailure, EachConstructAllocationFailsAndKeepsNoContext) {
    PenManagerST* registry = PenManagerST::GetInstance();
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        Error::SetError(0);
        KelvoTesting::LogCapture logs;
        bool built = false;
        if (!RunFailingNth(n, [&] { built = registry->Construct(); })) {
            EXPECT_TRUE(built) << "allocation " << n;
            break;
        }
        ASSERT_FALSE(built) << "allocation " << n;
        const bool context = n == 1;
        EXPECT_EQ(Error::GetError(), context ? 2u : 0u) << "allocation " << n;
        EXPECT_EQ(logs.Contains(4, "KelvoPenManagerST", "Engine Failed to create m"), context) << "allocation " << n;
        EXPECT_EQ(logs.Contains(4, "KelvoPenManagerST", "PenManagerST::buildList 34"), !context) << "allocation " << n;
        // Without a context the flag cannot be set: nothing was kept.
        registry->SetPenAntiAliasEnabled(true);
        EXPECT_FALSE(registry->GetPenAntiAliasEnabled()) << "allocation " << n;
    }
    // The context, and for every row its record and its two names.
    EXPECT_GT(n, 1 + 3 * kTableRows);
    EXPECT_FALSE(registry->GetPenAntiAliasEnabled());  // a fresh context
    IPen* pen = registry->GetPen(PenName("InkPen").get());
    EXPECT_NE(pen, nullptr);
    registry->RemovePen(pen);
}

TEST(RegistryAllocationFailure, EachGetPenAllocationGivesNullOrAPenAndLeavesNoLibraryLoaded) {
    PenManagerST* registry = PenManagerST::GetInstance();
    ASSERT_TRUE(registry->Construct());
    auto name = PenName("StraightMarker");
    for (int n = 1; n < kWalkLimit; ++n) {
        IPen* pen = nullptr;
        const bool reached = RunFailingNth(n, [&] { pen = registry->GetPen(name.get()); });
        if (pen == nullptr) {
            EXPECT_TRUE(reached);
            EXPECT_EQ(registry->GetLivePenCount(), 0) << "allocation " << n;
            EXPECT_FALSE(IsLoaded("libKelvoMarker3.so")) << "allocation " << n;
        } else {
            EXPECT_TRUE(registry->IsLivePen(pen));
            registry->RemovePen(pen);
        }
        if (!reached) {
            EXPECT_NE(pen, nullptr);
            break;
        }
    }
    IPen* pen = registry->GetPen(name.get());
    EXPECT_NE(pen, nullptr);
    registry->RemovePen(pen);
    EXPECT_FALSE(IsLoaded("libKelvoMarker3.so"));
}

// Skipped here means: the pen is gone and no longer live either way. Without
// the pen's own teardown task that task never runs (the library still closes
// after the queue drains); without the unload task the library stays loaded
// for good, as when the queue refuses it.
TEST(RegistryAllocationFailure, RemovePenSkipsOnlyTheTaskThatCouldNotBeMade) {
    struct Case {
        int failing;  // the allocation that fails, counted from RemovePen's start
        bool teardownRuns;
        bool libraryStaysLoaded;
    };
    // The last case leaves a loader reference behind for good, so it comes last.
    const Case kCases[] = {{kWalkLimit, true, false}, {1, false, false}, {2, true, true}};
    PenManagerST* registry = PenManagerST::GetInstance();
    createRT();
    IGLMsgQueue* queue = m_renderThread->GetMsgQueue();
    KelvoTesting::SetProbeQueue(queue);
    auto name = PenName("Pencil");
    for (const Case& c : kCases) {
        IPen* pen = registry->GetPen(name.get());
        ASSERT_NE(pen, nullptr);
        KelvoTesting::ClearProbeEvents();
        const bool reached = RunFailingNth(c.failing, [&] { registry->RemovePen(pen); });
        ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
        EXPECT_EQ(reached, c.failing != kWalkLimit) << "allocation " << c.failing;
        EXPECT_FALSE(registry->IsLivePen(pen));
        EXPECT_EQ(registry->GetLivePenCount(), 0);
        EXPECT_EQ(KelvoTesting::CountProbeEvents("destroyed"), 1);
        EXPECT_EQ(KelvoTesting::CountProbeEvents("teardown task ran"), c.teardownRuns ? 1 : 0)
            << "allocation " << c.failing;
        EXPECT_EQ(IsLoaded("libKelvoPencil.so"), c.libraryStaysLoaded) << "allocation " << c.failing;
    }
    KelvoTesting::SetProbeQueue(nullptr);
}

// In order: the list (Construct fails, nothing kept, no error code), the
// canvas pool (the manager works without one), then the registry's own, whose
// result Construct does not look at (GetPenData makes the registry later).
TEST(PenDataAllocationFailure, OnlyAMissingListFailsConstruct) {
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        Error::SetError(0);
        PenManager manager;
        bool built = false;
        const bool reached = RunFailingNth(n, [&] { built = manager.Construct(); });
        if (n == 1) {
            ASSERT_TRUE(reached);
            EXPECT_FALSE(built);
            EXPECT_EQ(Error::GetError(), 0u);
            EXPECT_EQ(manager.GetPenDataManager(), nullptr);
            EXPECT_EQ(manager.GetPenData(nullptr), nullptr);
            EXPECT_TRUE(manager.Construct());  // not error 4: nothing was kept
        } else {
            EXPECT_TRUE(built) << "allocation " << n;
        }
        EXPECT_EQ(manager.GetPenDataManager() == nullptr, n == 2) << "allocation " << n;
        PenData* ink = manager.GetPenData(nullptr);
        ASSERT_NE(ink, nullptr) << "allocation " << n;
        EXPECT_TRUE(PenManagerST::GetInstance()->IsLivePen(ink->pen)) << "allocation " << n;
        if (!reached) break;
    }
    EXPECT_GT(n, 2);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
}

TEST(PenDataAllocationFailure, AManagerWithoutAPoolHandsOutWorkingRecords) {
    PenManager manager;
    ASSERT_TRUE(RunFailingNth(2, [&] { ASSERT_TRUE(manager.Construct()); }));
    ASSERT_EQ(manager.GetPenDataManager(), nullptr);
    PenData* ink = manager.GetPenData(nullptr);
    auto marker = PenName("StraightMarker");
    PenData* straight = manager.GetPenData(marker.get());
    ASSERT_NE(ink, nullptr);
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(manager.GetPenData(nullptr), ink);
    EXPECT_EQ(manager.GetPenDataCount(), 2);
    ASSERT_NE(ink->pen, nullptr);
    // The sample pen reports its pool's queue: without a pool it has none,
    // and its drawables refuse canvases, so it can leave no work queued for
    // code that its removal unloads at once.
    EXPECT_EQ(ink->pen->GetMsgQueue(), nullptr);
    EXPECT_EQ(PixelsDrawnBy(ink->pen), 0);
    manager.RemovePenData(straight);
    EXPECT_EQ(manager.GetPenDataCount(), 1);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 1);
}

TEST(PenDataAllocationFailure, EachGetPenDataAllocationGivesNullOrARecordAndKeepsTheListSound) {
    auto name = PenName("StraightMarker");
    auto defaultPen = PenName("DefaultPen");
    for (int n = 1; n < kWalkLimit; ++n) {
        PenManager manager;
        ASSERT_TRUE(manager.Construct());
        PenData* record = nullptr;
        const bool reached = RunFailingNth(n, [&] { record = manager.GetPenData(name.get()); });
        // Without the style's pen the documented fallback is the default pen's record.
        if (record == nullptr) {
            EXPECT_EQ(manager.GetPenDataCount(), 0) << "allocation " << n;
        } else if (record->name.CompareTo(name.get()) != 0) {
            EXPECT_EQ(record->name.CompareTo(defaultPen.get()), 0) << "allocation " << n;
            EXPECT_EQ(manager.GetPenDataCount(), 1) << "allocation " << n;
        }
        EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), manager.GetPenDataCount()) << "allocation " << n;
        PenData* again = manager.GetPenData(name.get());
        ASSERT_NE(again, nullptr) << "allocation " << n;
        EXPECT_EQ(again->name.CompareTo(name.get()), 0) << "allocation " << n;
        EXPECT_NE(again->pen, nullptr);
        if (!reached) {
            EXPECT_EQ(again, record);
            break;
        }
    }
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
}

}  // namespace
}  // namespace Kelvo
