// The stand-in render thread: posting order, task ownership, the thread's
// identity, waiting for idle, stopping, the exit-time drain and state counts.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drawable/ITask.h"
#include "platform/Renderer.h"
#include "platform/Threads.h"
#include "renderer/RendererTestHooks.h"

// RunExitChild copies this process environment into the child's.
extern char** environ;

namespace {

using Kelvo::IGLMsgQueue;
using Kelvo::ITask;
using Kelvo::RenderThreadGL;
using Kelvo::RendererFactory;

// Runs a function; counts its own deletion so tests see who deleted it.
class FunctionTask final : public ITask {
public:
    // deleted may be null when a test does not care who deletes the task.
    FunctionTask(std::function<void()> work, std::atomic<int>* deleted) : mWork(std::move(work)), mDeleted(deleted) {}
    // The count rises only on destruction, so a test can tell whether the queue or the test itself
    // deleted a task.
    ~FunctionTask() override {
        if (mDeleted != nullptr) mDeleted->fetch_add(1);
    }
    void run() override { mWork(); }

private:
    std::function<void()> mWork;
    std::atomic<int>* mDeleted;
};

// The returned task is owned by the caller until a PostTask accepts it; a refused task stays the
// caller's to delete.
ITask* MakeTask(std::function<void()> work, std::atomic<int>* deleted = nullptr) {
    return new FunctionTask(std::move(work), deleted);
}

// Holds the render thread inside a task until Open(), bounded so that a
// broken queue fails the test instead of hanging it.
class Gate {
public:
    ITask* BlockingTask() {
        // The lambda holds its own copy of the shared future. If the Gate is destroyed first, the
        // task still works: a promise destroyed without a value makes the wait end at once with a
        // broken promise instead of running the full ten seconds.
        std::shared_future<void> opened = mOpened;
        return MakeTask([opened] { opened.wait_for(std::chrono::seconds(10)); });
    }
    // Open may be called only once; a second set_value on the same promise throws
    // std::future_error.
    void Open() { mPromise.set_value(); }

private:
    std::promise<void> mPromise;
    // mPromise is declared before this member, so it is already constructed when get_future is
    // called here.
    std::shared_future<void> mOpened = mPromise.get_future().share();
};

struct ThreadDeleter {
    void operator()(RenderThreadGL* thread) const { delete thread; }
};
using ThreadPtr = std::unique_ptr<RenderThreadGL, ThreadDeleter>;

ThreadPtr NewThread(const char* name = "KelvoPenGlue") {
    // The factory returns a thread that has not been started; tasks posted to it wait until Start.
    return ThreadPtr(RendererFactory::CreateSurfaceRenderer(name, RenderThreadGL::PRIORITY_NORMAL));
}

ThreadPtr StartedThread(const char* name = "KelvoPenGlue") {
    ThreadPtr thread = NewThread(name);
    // EXPECT rather than ASSERT, because this helper returns a value; a failed start is recorded
    // and the test carries on.
    EXPECT_TRUE(thread->Start());
    return thread;
}

TEST(RenderQueue, RunsEveryTaskOnceInPostingOrderThenDeletesIt) {
    constexpr int kTasks = 20000;
    // Declared before the thread, so that tasks still queued when a check
    // fails run before these go away.
    std::vector<int> order;  // written on the render thread only
    // Reserving space up front means the render thread never reallocates the vector while
    // appending.
    order.reserve(kTasks);
    std::atomic<int> deleted{0};
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(queue->PostTask(MakeTask([&order, i] { order.push_back(i); }, &deleted)));
    }
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue, 20000));

    ASSERT_EQ(order.size(), static_cast<size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i) << "at position " << i;
    EXPECT_EQ(deleted.load(), kTasks);
    // Posted and run counts both equal kTasks, so every accepted task ran exactly once.
    EXPECT_EQ(KelvoStandIn::PostedTaskCount(queue), kTasks);
    EXPECT_EQ(KelvoStandIn::RunTaskCount(queue), kTasks);
}

// Four threads post at once. Only the order within each poster is required; how the posters
// interleave is free.
TEST(RenderQueue, KeepsEachPostersOrderWhenThreadsPostTogether) {
    constexpr int kPosters = 4;
    constexpr int kTasksEach = 3000;
    std::vector<int> lastSeen(kPosters, -1);  // render thread only
    std::atomic<int> outOfOrder{0};
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kTasksEach; ++i) {
                queue->PostTask(MakeTask([&, p, i] {
                    // lastSeen is touched only on the render thread, so it needs no lock.
                    // outOfOrder is atomic because this thread reads it after the wait.
                    if (lastSeen[p] != i - 1) outOfOrder.fetch_add(1);
                    lastSeen[p] = i;
                }));
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    // All posters have been joined, so every task is already queued before the wait begins.
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue, 20000));
    EXPECT_EQ(outOfOrder.load(), 0);
    for (int p = 0; p < kPosters; ++p) EXPECT_EQ(lastSeen[p], kTasksEach - 1) << "poster " << p;
    EXPECT_EQ(KelvoStandIn::RunTaskCount(queue), kPosters * kTasksEach);
}

TEST(RenderQueue, HoldsTasksPostedBeforeStartUntilStart) {
    std::vector<int> order;
    std::atomic<int> onRenderThread{0};
    ThreadPtr thread = NewThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue->PostTask(MakeTask([&, i] {
            order.push_back(i);
            if (Kelvo::IsRenderThread()) onRenderThread.fetch_add(1);
        })));
    }
    // Nothing can run them yet; waiting would never end, so it is refused.
    EXPECT_FALSE(KelvoStandIn::WaitForIdle(queue, 50));
    EXPECT_EQ(KelvoStandIn::RunTaskCount(queue), 0);
    // Posting alone must not start the thread.
    EXPECT_FALSE(KelvoStandIn::IsRunning(thread.get()));

    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onRenderThread.load(), 3);
}

struct NameCase {
    const char* testName;
    const char* given;
    const char* seen;  // pthread names keep 15 bytes
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.testName; }

class RenderThreadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RenderThreadName, TasksRunOnOneThreadCarryingTheNameAndRenderRole) {
    char name[32] = {};
    bool roleInside = false;
    std::thread::id firstId;
    std::thread::id laterId;
    ThreadPtr thread = StartedThread(GetParam().given);
    IGLMsgQueue* queue = thread->GetMsgQueue();
    queue->PostTask(MakeTask([&] {
        // pthread names are limited to 16 bytes including the terminator, so 32 bytes always holds
        // the full name.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        roleInside = Kelvo::IsRenderThread();
        firstId = std::this_thread::get_id();
    }));
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    // A second Start on a running thread returns true; the later task then runs on the same thread
    // ID.
    EXPECT_TRUE(thread->Start()) << "a second Start reports the running thread";
    queue->PostTask(MakeTask([&] { laterId = std::this_thread::get_id(); }));
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));

    EXPECT_STREQ(name, GetParam().seen);
    EXPECT_TRUE(roleInside);
    // The render role belongs to the render thread alone, never to the test's thread.
    EXPECT_FALSE(Kelvo::IsRenderThread());
    EXPECT_NE(firstId, std::this_thread::get_id());
    EXPECT_EQ(laterId, firstId) << "a second Start must not start another thread";
}

// "KelvoPenGlueRenderer" is cut to its first 15 bytes, "KelvoPenGlueRen".
INSTANTIATE_TEST_SUITE_P(Names, RenderThreadName,
                         ::testing::Values(NameCase{"Short", "KelvoPenGlue", "KelvoPenGlue"},
                                           NameCase{"Long", "KelvoPenGlueRenderer", "KelvoPenGlueRen"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.testName; });

enum class Refusal { kNullTask, kRefusingQueue, kStoppedThread };

struct RefusalCase {
    const char* testName;
    Refusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.testName; }

class RefusedPost : public ::testing::TestWithParam<RefusalCase> {};

// In every refusal, PostTask returns false, and the task is neither run nor deleted by the queue;
// the test deletes it at the end.
TEST_P(RefusedPost, LeavesTheTaskWithThePoster) {
    std::atomic<int> ran{0};
    std::atomic<int> deleted{0};
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    ITask* task = MakeTask([&] { ran.fetch_add(1); }, &deleted);
    // posted is kept apart from task, so the null case still leaves the test a real task to
    // delete.
    ITask* posted = task;
    switch (GetParam().refusal) {
        case Refusal::kNullTask: posted = nullptr; break;
        case Refusal::kRefusingQueue: KelvoStandIn::SetRefusePosts(queue, true); break;
        case Refusal::kStoppedThread: KelvoStandIn::StopRenderThread(thread.get()); break;
    }
    // Read after the refusal is set up and before the refused post, so the later comparison counts
    // only what follows.
    const long long postedBefore = KelvoStandIn::PostedTaskCount(queue);

    EXPECT_FALSE(queue->PostTask(posted));
    if (GetParam().refusal == Refusal::kRefusingQueue) {
        // Refusing new work does not stop the queue running what it took.
        EXPECT_TRUE(KelvoStandIn::WaitForIdle(queue));
        KelvoStandIn::SetRefusePosts(queue, false);
    }
    // Whatever the queue still runs has finished once a later post has run.
    if (GetParam().refusal != Refusal::kStoppedThread) {
        ASSERT_TRUE(queue->PostTask(MakeTask([] {})));
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(deleted.load(), 0) << "the queue deleted a task it refused";
    // The refused post is never counted. Only the probe task posted afterwards adds one, and the
    // stopped thread gets no probe.
    EXPECT_EQ(KelvoStandIn::PostedTaskCount(queue),
              postedBefore + (GetParam().refusal == Refusal::kStoppedThread ? 0 : 1));
    delete task;
    EXPECT_EQ(deleted.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedPost,
                         ::testing::Values(RefusalCase{"NullTask", Refusal::kNullTask},
                                           RefusalCase{"RefusingQueue", Refusal::kRefusingQueue},
                                           RefusalCase{"StoppedThread", Refusal::kStoppedThread}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.testName; });

TEST(RenderQueue, StopRunsWhatWasQueuedThenEndsTheThread) {
    std::atomic<int> ran{0};
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    for (int i = 0; i < 4; ++i) {
        queue->PostTask(MakeTask([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ran.fetch_add(1);
        }));
    }
    // Stop must wait for all four tasks, about 40 ms of sleeping, before it returns.
    KelvoStandIn::StopRenderThread(thread.get());
    EXPECT_EQ(ran.load(), 4) << "Stop returned before the queued tasks ran";
    EXPECT_FALSE(KelvoStandIn::IsRunning(thread.get()));
    // After a stop there is nothing left that could become idle, so the wait is refused.
    EXPECT_FALSE(KelvoStandIn::WaitForIdle(queue, 50));
    KelvoStandIn::StopRenderThread(thread.get());  // a second stop is harmless
}

TEST(RenderQueue, StopOfANeverStartedThreadStillRunsItsTasksOnARenderThread) {
    std::atomic<int> ranOnRenderThread{0};
    ThreadPtr thread = NewThread();
    thread->GetMsgQueue()->PostTask(MakeTask([&] {
        if (Kelvo::IsRenderThread()) ranOnRenderThread.fetch_add(1);
    }));
    // Stopping a thread that never started still runs its queued task, and on a thread with the
    // render role.
    KelvoStandIn::StopRenderThread(thread.get());
    EXPECT_EQ(ranOnRenderThread.load(), 1);
    EXPECT_FALSE(thread->Start()) << "a stopped thread does not start again";
}

TEST(RenderQueue, WaitForIdleCoversWorkPostedBeforeIt) {
    std::atomic<bool> slowDone{false};
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    queue->PostTask(MakeTask([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        slowDone = true;
    }));
    // The wait covers a task that was already posted and is slow, so slowDone is set when it
    // returns.
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    EXPECT_TRUE(slowDone.load());
}

TEST(RenderQueue, WaitForIdleTimesOutOnABlockedThreadAndRecovers) {
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    Gate gate;
    queue->PostTask(gate.BlockingTask());
    const auto start = std::chrono::steady_clock::now();
    // The detailed form returns kTimedOut while the gate holds the thread, and returns promptly,
    // well under five seconds.
    EXPECT_EQ(KelvoStandIn::WaitForIdleDetailed(queue, 50), KelvoStandIn::IdleWait::kTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    gate.Open();
    // Once the gate opens, the queue drains and a normal wait succeeds.
    EXPECT_TRUE(KelvoStandIn::WaitForIdle(queue));
}

TEST(RenderQueue, WaitForIdleAnswersAtOnceOnTheRenderThread) {
    KelvoStandIn::IdleWait inside = KelvoStandIn::IdleWait::kIdle;
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    // Waiting from inside a task would mean waiting for itself, so the detailed form answers
    // kOnRenderThread at once instead of using up the 10000 limit.
    queue->PostTask(MakeTask([&] { inside = KelvoStandIn::WaitForIdleDetailed(queue, 10000); }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue, 20000));
    EXPECT_EQ(inside, KelvoStandIn::IdleWait::kOnRenderThread);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The task observer: before and after each task on the render thread, in
// order, with the task; a task before refuses is neither run nor deleted,
// and still counts for WaitForIdle; with the observer removed, nothing is
// called.
struct Observed {
    std::vector<std::string> calls;  // "before N" / "after N", N the task's index
    std::vector<ITask*> tasks;
    // The task for which the before callback returns false.
    const ITask* refuse = nullptr;
    // Starts true and is ANDed on every call, so a single call off the render thread makes it
    // false.
    bool onRenderThread = true;
};

// Maps a task pointer to its index in tasks, or to "?" for a task that is not listed.
std::string IndexOf(const Observed& o, const ITask* task) {
    for (size_t i = 0; i < o.tasks.size(); ++i) {
        if (o.tasks[i] == task) return std::to_string(i);
    }
    return "?";
}

TEST(RenderQueue, TheTaskObserverSeesEveryTaskAndMaySkipOne) {
    ThreadPtr thread = StartedThread();
    IGLMsgQueue* queue = thread->GetMsgQueue();
    Observed observed;
    std::vector<int> ran;
    std::atomic<int> deleted{0};
    for (int i = 0; i < 3; ++i) observed.tasks.push_back(MakeTask([&ran, i] { ran.push_back(i); }, &deleted));
    observed.refuse = observed.tasks[1];
    // The fields are the before callback, the after callback and a context pointer. The before
    // callback's return value decides whether the task runs; after is called even for the refused
    // task, as the expected "after 1" shows.
    const KelvoStandIn::TaskObserver observer{
        [](const ITask* task, void* context) {
            auto* o = static_cast<Observed*>(context);
            o->onRenderThread = o->onRenderThread && Kelvo::IsRenderThread();
            o->calls.push_back("before " + IndexOf(*o, task));
            return task != o->refuse;
        },
        [](const ITask* task, void* context) {
            auto* o = static_cast<Observed*>(context);
            o->calls.push_back("after " + IndexOf(*o, task));
        },
        &observed};
    // The observer is a local, so it is removed at the end of the test before it goes out of
    // scope.
    KelvoStandIn::SetTaskObserver(&observer);
    for (ITask* task : observed.tasks) ASSERT_TRUE(queue->PostTask(task));
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    KelvoStandIn::SetTaskObserver(nullptr);
    // This task runs after the observer is removed and adds no calls.
    ASSERT_TRUE(queue->PostTask(MakeTask([&ran] { ran.push_back(3); })));
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));

    EXPECT_EQ(observed.calls, (std::vector<std::string>{"before 0", "after 0", "before 1", "after 1", "before 2",
                                                         "after 2"}));
    EXPECT_TRUE(observed.onRenderThread);
    EXPECT_EQ(ran, (std::vector<int>{0, 2, 3}));
    // Tasks 0 and 2 were deleted by the queue. Task 3 has no counter, and task 1 is left for the
    // test.
    EXPECT_EQ(deleted.load(), 2);  // the skipped one is left alone
    // The skipped task still counts as run, so the two counts stay equal and WaitForIdle still
    // ends.
    EXPECT_EQ(KelvoStandIn::RunTaskCount(queue), KelvoStandIn::PostedTaskCount(queue));
    delete observed.tasks[1];
}

// Queues of another library, as a test's fake would be: waiting on them goes
// through a marker task, which may run at once, be dropped, or run late.
class FakeQueue final : public IGLMsgQueue {
public:
    enum Mode { kRunAtOnce, kDropUnrun, kHold };
    explicit FakeQueue(Mode mode) : mMode(mode) {}
    // Held tasks are run and deleted here, so none leaks if the test never calls RunHeld.
    ~FakeQueue() override { RunHeld(); }
    // kRunAtOnce runs the task and then deletes it, kDropUnrun deletes it without running it, and
    // kHold keeps it. Every mode returns true.
    bool PostTask(ITask* task) override {
        if (mMode == kRunAtOnce) task->run();
        if (mMode == kHold) {
            mHeld.push_back(task);
            return true;
        }
        delete task;
        return true;
    }
    void RunHeld() {
        for (ITask* task : mHeld) {
            task->run();
            delete task;
        }
        mHeld.clear();
    }

private:
    Mode mMode;
    std::vector<ITask*> mHeld;
};

TEST(RenderQueue, WaitForIdleOnAnotherLibrarysQueueFollowsItsMarker) {
    using KelvoStandIn::IdleWait;
    // A null queue answers kNotRunning.
    EXPECT_EQ(KelvoStandIn::WaitForIdleDetailed(nullptr, 50), IdleWait::kNotRunning);
    FakeQueue atOnce(FakeQueue::kRunAtOnce);
    // The marker runs during PostTask, so the wait ends at once as idle.
    EXPECT_EQ(KelvoStandIn::WaitForIdleDetailed(&atOnce, 1000), IdleWait::kIdle);
    FakeQueue dropping(FakeQueue::kDropUnrun);
    // A marker deleted without running means the wait can never end as idle, and the answer is
    // kNotRunning rather than a timeout.
    EXPECT_EQ(KelvoStandIn::WaitForIdleDetailed(&dropping, 1000), IdleWait::kNotRunning);
    // The marker outlives the timed-out wait; running it later must touch
    // nothing the waiter owned.
    FakeQueue holding(FakeQueue::kHold);
    // The held marker is still unrun when the 30 limit expires.
    EXPECT_EQ(KelvoStandIn::WaitForIdleDetailed(&holding, 30), IdleWait::kTimedOut);
    holding.RunHeld();
}

TEST(RenderQueue, DeletingTheThreadFromItsOwnTaskLetsTheQueueDrain) {
    RenderThreadGL* thread = RendererFactory::CreateSurfaceRenderer("SelfDelete", RenderThreadGL::PRIORITY_NORMAL);
    ASSERT_TRUE(thread->Start());
    IGLMsgQueue* queue = thread->GetMsgQueue();
    // The promise lives in a shared_ptr captured by value, so the last task can set it whatever
    // happens to this frame.
    auto laterRan = std::make_shared<std::promise<void>>();
    std::future<void> later = laterRan->get_future();
    // Everything is queued before the deletion can run: the queue is only
    // valid while the thread object lives.
    Gate gate;
    ASSERT_TRUE(queue->PostTask(gate.BlockingTask()));
    // The task captures the raw pointer and deletes the thread from inside its own render thread.
    ASSERT_TRUE(queue->PostTask(MakeTask([thread] { delete thread; })));
    ASSERT_TRUE(queue->PostTask(MakeTask([laterRan] { laterRan->set_value(); })));
    gate.Open();
    // The task queued after the deletion still ran, so the queue drained after its owner was gone.
    EXPECT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The exit-time drain, run in a child process: the same executable, which
// plays the scenario from a static initialiser when asked through the
// environment and never reaches the test runner.
constexpr const char* kExitChildEnv = "KELVO_RENDER_EXIT_CHILD";

// Writes straight to the descriptor, bypassing stdio buffers, so each marker is in the pipe as
// soon as it is written, even if the child is later killed or calls _Exit.
void WriteMarker(const std::string& text) {
    const std::string line = text + "\n";
    (void)!write(STDOUT_FILENO, line.data(), line.size());
}

// The toolkit's way: the render thread lives in a global and is never deleted.
RenderThreadGL* gChildThread = nullptr;

// The 20 ms sleep keeps later tasks queued when the exit begins, so the exit-time drain really has
// something to run.
void PostSlowMarker(const std::string& text) {
    gChildThread->GetMsgQueue()->PostTask(MakeTask([text] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WriteMarker(text);
    }));
}

// Returns false in a normal run. In the child it never returns: it calls exit, calls _Exit, or
// pauses forever. "main" exits from the main thread with five tasks queued. "task" exits from a
// render task. "stuck" exits while a four-second draw runs under a 300 exit wait. Any other mode
// calls _Exit(3), which fails the exit-status check.
bool RunExitChildIfAsked() {
    const char* mode = std::getenv(kExitChildEnv);
    if (mode == nullptr) return false;
    gChildThread = RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL);
    gChildThread->Start();
    if (std::strcmp(mode, "main") == 0) {
        for (int i = 0; i < 5; ++i) PostSlowMarker("task " + std::to_string(i));
        std::exit(0);
    }
    if (std::strcmp(mode, "task") == 0) {
        for (int i = 0; i < 2; ++i) PostSlowMarker("task " + std::to_string(i));
        gChildThread->GetMsgQueue()->PostTask(MakeTask([] {
            WriteMarker("exit");
            std::exit(0);
        }));
        PostSlowMarker("after exit");
        // The main thread stays parked, so the exit can come only from the render task.
        for (;;) pause();
    }
    if (std::strcmp(mode, "stuck") == 0) {
        // A draw far longer than the exit waits, then a task behind it.
        KelvoStandIn::SetExitWaitMs(300);
        auto begun = std::make_shared<std::promise<void>>();
        std::future<void> drawing = begun->get_future();
        gChildThread->GetMsgQueue()->PostTask(MakeTask([begun] {
            WriteMarker("draw begins");
            begun->set_value();
            std::this_thread::sleep_for(std::chrono::seconds(4));
            WriteMarker("draw ends");
        }));
        PostSlowMarker("after the draw");
        // Waits until the draw has begun, so the exit happens in the middle of it.
        drawing.wait();
        std::exit(0);
    }
    std::_Exit(3);
}

// A namespace-scope initialiser runs before main, so the child plays its scenario before the test
// runner starts. Because the child never returns here, the value is always false in the parent.
const bool gIsExitChild = RunExitChildIfAsked();

struct ChildResult {
    bool finished = false;
    int status = -1;
    std::string output;
};

// Runs this same executable through /proc/self/exe with the mode added to a copy of the
// environment. The parent collects the child's stdout through a pipe until end of file or the
// deadline, then polls for the exit. A child still alive at the deadline is killed, and finished
// stays false.
ChildResult RunExitChild(const std::string& mode, std::chrono::seconds limit) {
    ChildResult result;
    int fds[2];
    // O_CLOEXEC keeps the pipe from leaking into other children. The dup2 below gives the child a
    // descriptor 1 without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kExitChildEnv) + "=" + mode);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so end of file arrives only once the child's own copy is
    // closed.
    close(fds[1]);
    // posix_spawn returns an error number rather than setting errno; any nonzero value means no
    // child exists.
    if (spawned != 0) {
        close(fds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[256];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{fds[0], POLLIN, 0};
        // A timeout, or a poll interrupted by a signal, simply loops back to re-check the
        // deadline.
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0) break;  // end of output: the child and its threads are gone
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    for (;;) {
        // Polls without blocking every 5 ms, so a hung child cannot hold the test past the
        // deadline.
        if (waitpid(pid, &result.status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so no zombie is left. finished stays false, and the test
            // fails with the output read so far.
            waitpid(pid, &result.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
}

struct ExitCase {
    const char* testName;
    const char* mode;
    const char* expectedOutput;
    int limitSeconds;  // for the child to be gone
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.testName; }

class ExitWithQueuedTasks : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitWithQueuedTasks, ExitsCleanlyAfterRunningThem) {
    // A child never reaches the test runner, so this always holds in the parent.
    ASSERT_FALSE(gIsExitChild);
    const ChildResult child = RunExitChild(GetParam().mode, std::chrono::seconds(GetParam().limitSeconds));
    ASSERT_TRUE(child.finished) << "the child hung at exit; output so far:\n" << child.output;
    ASSERT_TRUE(WIFEXITED(child.status)) << "status " << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_EQ(child.output, GetParam().expectedOutput);
}

// The stuck case has a 3 s limit, less than its 4 s draw, so a child that waited for the draw to
// end would be killed and fail.
INSTANTIATE_TEST_SUITE_P(
    Exits, ExitWithQueuedTasks,
    ::testing::Values(ExitCase{"FromMainThread", "main", "task 0\ntask 1\ntask 2\ntask 3\ntask 4\n", 30},
                      // The exiting task cannot wait for itself; the tasks
                      // behind it never get the thread back.
                      ExitCase{"FromARenderTask", "task", "task 0\ntask 1\nexit\n", 30},
                      // The wait is bounded: the draw is left running and
                      // the task behind it never runs.
                      ExitCase{"WhileATaskRunsPastTheWait", "stuck", "draw begins\n", 3}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.testName; });

TEST(RenderStates, CountsCreationApplicationAndDisposalPerKind) {
    // The counters are global, so they are reset first to count only this test's objects.
    KelvoStandIn::ResetStateCounters();
    Kelvo::IBlendStateObject* blendA = RendererFactory::CreateBlendStateObject(Kelvo::BlendStateDescriptor(false));
    Kelvo::IBlendStateObject* blendB = RendererFactory::CreateBlendStateObject(Kelvo::BlendStateDescriptor(true));
    Kelvo::IDepthStencilStateObject* depth =
        RendererFactory::CreateDepthStencilState(Kelvo::DepthStencilStateDescriptor(false, false));
    ASSERT_NE(blendA, nullptr);
    ASSERT_NE(blendB, nullptr);
    ASSERT_NE(depth, nullptr);
    // Two descriptors must give two distinct objects.
    EXPECT_NE(static_cast<void*>(blendA), static_cast<void*>(blendB));
    blendA->Apply();
    blendA->Apply();
    blendB->Apply();
    depth->Apply();
    blendA->Destroy();
    depth->Destroy();

    KelvoStandIn::StateCounters counts = KelvoStandIn::GetStateCounters();
    EXPECT_EQ(counts.blendCreated, 2);
    EXPECT_EQ(counts.blendApplied, 3);
    // blendB is still alive here, so only one blend object has been destroyed.
    EXPECT_EQ(counts.blendDestroyed, 1);
    EXPECT_EQ(counts.depthStencilCreated, 1);
    EXPECT_EQ(counts.depthStencilApplied, 1);
    EXPECT_EQ(counts.depthStencilDestroyed, 1);

    blendB->Destroy();
    // Resetting brings every counter back to zero, which the sum checks in one comparison.
    KelvoStandIn::ResetStateCounters();
    counts = KelvoStandIn::GetStateCounters();
    EXPECT_EQ(counts.blendCreated + counts.blendApplied + counts.blendDestroyed + counts.depthStencilCreated +
                  counts.depthStencilApplied + counts.depthStencilDestroyed,
              0);
}

}  // namespace
