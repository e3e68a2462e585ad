// Tasks that cannot be made: a Post* helper then posts nothing and makes no
// call, and a drawable that posts several tasks skips exactly the work of the
// one missing, doing the rest in the usual order. Each walk fails the first,
// second, ... task in turn until the operation makes no further allocation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DrawableFixtures.h"
#include "graphics/GraphicsTestHooks.h"
#include "renderer/RendererTestHooks.h"
#include "testing/AllocationFailure.h"

namespace Kelvo {
namespace {

using KelvoStandIn::LiveCanvasCount;
using KelvoStandIn::PostedTaskCount;
using KelvoStandIn::WaitForIdle;
using KelvoTesting::DrawableKind;
using KelvoTesting::DrawableUnderTest;
using KelvoTesting::FailNthNothrowAllocation;
using KelvoTesting::Journal;
using KelvoTesting::NothrowAllocationsSinceArmed;
using KelvoTesting::TracedCanvas;

constexpr int kWalkLimit = 100;  // far above an operation's tasks; ends a runaway walk

class TaskAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        mThread.reset(RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
        ASSERT_TRUE(mThread->Start());
        mQueue = mThread->GetMsgQueue();
    }
    void TearDown() override {
        FailNthNothrowAllocation(0);
        ASSERT_TRUE(WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0);
    }
    std::unique_ptr<TracedCanvas> NewCanvas(int side) {
        IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, side, side, nullptr, false, 0, false);
        IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 0);
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        return std::make_unique<TracedCanvas>(canvas, &mJournal);
    }

    std::unique_ptr<RenderThreadGL> mThread;
    IGLMsgQueue* mQueue = nullptr;
    Journal mJournal;
};

struct Target {
    void Call(int value) { calls.push_back(value); }
    void Call0() { calls.push_back(0); }
    void Call3(int a, int b, int c) { calls.push_back(a + b + c); }
    std::vector<int> calls;
};

struct HelperCase {
    const char* name;
    bool (*post)(IGLMsgQueue* queue, Target* target);
    int expectedCall;  // what the call records
};

// PostDelete's missing task is walked through the drawables' destroy() below.
const HelperCase kHelpers[] = {
    {"PostMember0", [](IGLMsgQueue* q, Target* t) { return WorkerTask::PostMember0(q, t, &Target::Call0); }, 0},
    {"PostMember1", [](IGLMsgQueue* q, Target* t) { return WorkerTask::PostMember1(q, t, &Target::Call, 7); }, 7},
    {"PostMember3",
     [](IGLMsgQueue* q, Target* t) { return WorkerTask::PostMember3(q, t, &Target::Call3, 1, 2, 3); }, 6},
};

TEST_F(TaskAllocationTest, EveryHelperWithoutItsTaskPostsNothingAndMakesNoCall) {
    for (const HelperCase& c : kHelpers) {
        SCOPED_TRACE(c.name);
        Target target;
        const long long posted = PostedTaskCount(mQueue);
        FailNthNothrowAllocation(1);
        const bool accepted = c.post(mQueue, &target);
        EXPECT_EQ(NothrowAllocationsSinceArmed(), 1);
        FailNthNothrowAllocation(0);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(PostedTaskCount(mQueue), posted);
        ASSERT_TRUE(WaitForIdle(mQueue));
        EXPECT_TRUE(target.calls.empty());

        target.calls.clear();
        EXPECT_TRUE(c.post(mQueue, &target));
        ASSERT_TRUE(WaitForIdle(mQueue));
        EXPECT_EQ(target.calls, std::vector<int>{c.expectedCall});
    }
}

// One operation of a drawable, and the journal entry of each task it posts,
// in posting order.
struct OperationCase {
    const char* name;
    std::vector<std::string> work;
    bool destroys;  // the operation is the drawable's destroy()
    // Brings drawable to the state before the operation; runs it.
    void (*prepare)(DrawableUnderTest* drawable, TracedCanvas* first, TracedCanvas* second);
    void (*run)(DrawableUnderTest* drawable, TracedCanvas* first, TracedCanvas* second);
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

const OperationCase kOperations[] = {
    {"AdoptFirstCanvas",
     {"OnSetCanvas"},
     false,
     [](DrawableUnderTest*, TracedCanvas*, TracedCanvas*) {},
     [](DrawableUnderTest* d, TracedCanvas* first, TracedCanvas*) { EXPECT_TRUE(d->Drawable()->SetCanvas(first)); }},
    {"ReplaceCanvas",
     {"canvas released", "OnSetCanvas"},
     false,
     [](DrawableUnderTest* d, TracedCanvas* first, TracedCanvas*) { ASSERT_TRUE(d->Drawable()->SetCanvas(first)); },
     [](DrawableUnderTest* d, TracedCanvas*, TracedCanvas* second) {
         EXPECT_TRUE(d->Drawable()->SetCanvas(second));
     }},
    {"Destroy",
     {"OnDestroy", "deleted", "canvas released"},
     true,
     [](DrawableUnderTest* d, TracedCanvas* first, TracedCanvas*) { ASSERT_TRUE(d->Drawable()->SetCanvas(first)); },
     [](DrawableUnderTest* d, TracedCanvas*, TracedCanvas*) { d->Destroy(); }},
};

class DrawableTaskWalk : public TaskAllocationTest,
                         public ::testing::WithParamInterface<std::tuple<DrawableKind, OperationCase>> {};

TEST_P(DrawableTaskWalk, AMissingTaskSkipsOnlyItsWork) {
    const DrawableKind& kind = std::get<0>(GetParam());
    const OperationCase& op = std::get<1>(GetParam());
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        SCOPED_TRACE("task " + std::to_string(n));
        // The pool gets the canvases' queue from the drawable's SetCanvas.
        auto* pool = new PenGLDataManager();
        std::unique_ptr<TracedCanvas> first = NewCanvas(16), second = NewCanvas(24);
        std::unique_ptr<DrawableUnderTest> drawable = kind.make(&mJournal, pool);
        PenDrawableRT* twin = drawable->Twin();
        op.prepare(drawable.get(), first.get(), second.get());
        ASSERT_TRUE(WaitForIdle(mQueue));
        mJournal.Clear();
        const int firstRefs = first->GetRefCount();

        FailNthNothrowAllocation(n);
        op.run(drawable.get(), first.get(), second.get());
        const bool reached = NothrowAllocationsSinceArmed() >= n;
        FailNthNothrowAllocation(0);
        ASSERT_TRUE(WaitForIdle(mQueue));

        std::vector<std::string> expected = op.work;
        std::string skipped;
        if (reached) {
            ASSERT_LE(n, static_cast<int>(op.work.size())) << "an allocation that is not one of the tasks";
            skipped = op.work[n - 1];
            expected.erase(expected.begin() + (n - 1));
        }
        EXPECT_EQ(mJournal.Whats(), expected);

        // The skipped work stays undone: the reference is kept, the twin is
        // alive. Done here by hand, so that nothing is lost.
        if (skipped == "canvas released") {
            EXPECT_EQ(first->GetRefCount(), firstRefs) << "the drawable's reference is kept";
            first->Unref();
        }
        if (skipped == "deleted") delete twin;
        if (skipped == "OnSetCanvas") {
            // The drawable holds the canvas; adopting it again tells the twin.
            EXPECT_TRUE(drawable->Drawable()->SetCanvas(nullptr));
            EXPECT_TRUE(drawable->Drawable()->SetCanvas(op.work.size() == 1 ? first.get() : second.get()));
            ASSERT_TRUE(WaitForIdle(mQueue));
            EXPECT_EQ(mJournal.Whats().back(), "OnSetCanvas");
        }

        if (!op.destroys) drawable->Destroy();
        drawable.reset();
        pool->Release();
        ASSERT_TRUE(WaitForIdle(mQueue));
        mJournal.Clear();
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 1);
        if (!reached) break;
    }
    EXPECT_EQ(n, static_cast<int>(op.work.size()) + 1) << "one allocation per task";
}

INSTANTIATE_TEST_SUITE_P(
    Drawables, DrawableTaskWalk,
    ::testing::Combine(::testing::ValuesIn(KelvoTesting::kDrawableKinds), ::testing::ValuesIn(kOperations)),
    [](const ::testing::TestParamInfo<std::tuple<DrawableKind, OperationCase>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace Kelvo
