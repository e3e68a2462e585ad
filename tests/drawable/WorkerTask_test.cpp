/*
 * Tests WorkerTask's posting helpers against a started render thread's message queue: tasks that
 * call a member function on a bound object with bound arguments, plain posts, and posted
 * deletions. Each posting test posts its tasks, then blocks in WaitForIdle until the queue has
 * drained, and only then reads what the recorder or twin saw, so the checks never race the render
 * thread. A shared_ptr token's use_count shows whether a task holding a copy has been destroyed,
 * both when the post is refused and after the queue has run the task.
 */
#include "drawable/WorkerTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "TaskFixture.h"
#include "platform/Renderer.h"
#include "renderer/RendererTestHooks.h"
#include "testing/VtableSlot.h"

namespace Kelvo {
namespace {

using KelvoStandIn::WaitForIdle;

// A started render thread for one test, stopped and joined at the end.
class RenderThreadTest : public ::testing::Test {
protected:
    // If Start fails, the ASSERT ends SetUp with a fatal failure, so the test body never runs
    // against a thread that did not start.
    void SetUp() override {
        mThread.reset(RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
        ASSERT_TRUE(mThread->Start());
        mQueue = mThread->GetMsgQueue();
    }
    std::unique_ptr<RenderThreadGL> mThread;
    IGLMsgQueue* mQueue = nullptr;
};

// Records the order of its calls; the shared_ptr argument shows when a task
// holding it has been deleted.
struct Recorder {
    // Call runs on the render thread while the test thread reads calls, so both sides take this
    // lock.
    std::mutex lock;
    std::vector<int> calls;
    void Call(int n) {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(n);
    }
    // The token is taken by value, so the task holding the bound argument keeps its own copy until
    // that task is destroyed.
    void Keep(std::shared_ptr<int> token) { Call(*token); }
};

// Pins ITask's virtual layout: run sits in slot 2 and isGlobalLockAllowed in slot 3, and the
// static_assert requires the queue link to be the whole of QueueItemBase.
TEST(ITaskVtable, SlotsAreInTheFixedOrder) {
    EXPECT_EQ(KelvoTesting::VirtualSlot(&ITask::run), 2);
    EXPECT_EQ(KelvoTesting::VirtualSlot(&ITask::isGlobalLockAllowed), 3);
    static_assert(sizeof(QueueItemBase<ITask>) == sizeof(void*), "the link is the whole base");
    // A Delete task over null is enough here because it is only inspected, never run.
    WorkerTask::Delete<int> task(nullptr);
    EXPECT_TRUE(task.isGlobalLockAllowed());
    EXPECT_EQ(task.mNext, nullptr);
}

TEST_F(RenderThreadTest, TasksRunInPostingOrder) {
    Recorder recorder;
    // With 2000 posts, any reordering in the queue shows up as a mismatch at its index.
    constexpr int kTasks = 2000;
    for (int i = 0; i < kTasks; ++i)
        ASSERT_TRUE(WorkerTask::PostMember1(mQueue, &recorder, &Recorder::Call, i));
    ASSERT_TRUE(WaitForIdle(mQueue));
    std::lock_guard<std::mutex> g(recorder.lock);
    ASSERT_EQ(recorder.calls.size(), static_cast<size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(recorder.calls[i], i);
}

TEST_F(RenderThreadTest, RefusedPostDeletesTheTaskAndNeverCalls) {
    Recorder recorder;
    auto token = std::make_shared<int>(7);
    // With posts refused, PostMember1 must return false and destroy the task itself.
    KelvoStandIn::SetRefusePosts(mQueue, true);
    EXPECT_FALSE(WorkerTask::PostMember1(mQueue, &recorder, &Recorder::Keep, token));
    // Deleted at once by the poster: only our reference is left.
    EXPECT_EQ(token.use_count(), 1);
    KelvoStandIn::SetRefusePosts(mQueue, false);
    // Draining first means a task that was wrongly queued would already have run before the
    // emptiness check.
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_TRUE(recorder.calls.empty());

    // Accepted: the queue deletes the task after running it.
    EXPECT_TRUE(WorkerTask::PostMember1(mQueue, &recorder, &Recorder::Keep, token));
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(recorder.calls, std::vector<int>{7});
}

TEST(WorkerTask, NoQueueMeansARefusedPost) {
    Recorder recorder;
    auto token = std::make_shared<int>(1);
    // A null queue is treated like a refused post: the result is false, the task is destroyed, and
    // nothing is called.
    EXPECT_FALSE(WorkerTask::PostMember1(nullptr, &recorder, &Recorder::Keep, token));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(WorkerTask::Post(nullptr, nullptr));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(WorkerTask, DeleteOfNullDoesNothing) {
    WorkerTask::Delete<KelvoTesting::TwinBase> task(nullptr);
    task.run();  // a crash here fails the test
}

TEST_F(RenderThreadTest, MemberTasksReachThePluginOverrideOnTheRenderThread) {
    KelvoTesting::TwinRecord record;
    KelvoTesting::TwinBase* twin = KelvoTesting::CreatePluginTwin(&record);
    void* canvasQueue = mQueue;
    ASSERT_TRUE(WorkerTask::PostMember3(mQueue, twin, &KelvoTesting::TwinBase::OnSetCanvas, 640, 0, canvasQueue));
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(record.setCanvasCalls, 1);
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 0);
    EXPECT_EQ(record.queue, canvasQueue);
    EXPECT_TRUE(record.ranOnRenderThread);

    // OnDestroy runs before the deletion posted after it.
    ASSERT_TRUE(WorkerTask::PostMember0(mQueue, twin, &KelvoTesting::TwinBase::OnDestroy));
    // Posted after OnDestroy on the same queue, so posting order makes the twin get deleted only
    // after OnDestroy has run on it.
    ASSERT_TRUE(WorkerTask::PostDelete(mQueue, twin));
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(record.destroyCalls, 1);
    EXPECT_EQ(record.deleted, 1);
}

TEST_F(RenderThreadTest, MemberTaskFieldsAreTheBoundValues) {
    Recorder recorder;
    // Built and run directly on the test thread, outside any queue, so the bound fields and run
    // can be checked without waiting.
    WorkerTask::Member1<Recorder, void (Recorder::*)(int), int> task(&recorder, &Recorder::Call, 42);
    EXPECT_EQ(task.mObject, &recorder);
    EXPECT_EQ(task.mFunction, &Recorder::Call);
    EXPECT_EQ(task.mArg1, 42);
    EXPECT_EQ(task.mNext, nullptr);
    task.run();
    EXPECT_EQ(recorder.calls, std::vector<int>{42});
}

}  // namespace
}  // namespace Kelvo
