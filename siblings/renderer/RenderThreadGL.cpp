// Stand-in render thread: a real thread draining an intrusive FIFO of ITasks.
//
// The queue state is shared between the RenderThreadGL object and the thread
// body, so a thread that is let go without a join (its owner deleted it from
// a task, or exit was called from a task) never touches freed memory. Every
// queue is also listed, weakly, for the exit-time drain: the toolkit never
// deletes its render thread, so at process exit the still-queued tasks are
// run in order and the thread is joined before the process goes down.
//
// The drain is bounded (SetExitWaitMs, 10 s by default): a task that runs
// past it, a draw far longer than any event's, is not waited for. Its thread
// is then abandoned: it runs nothing after that task and leaves its context
// alone, since tearing EGL down under a draw, or after the exit handler has
// returned and the process has begun unloading the driver, crashes in it.
//
// Built with KELVO_STANDIN_GL, the thread makes an OpenGL ES 3 context before
// it runs anything and keeps it current until it ends, so every task runs
// with it; Start() answers only once the context is there, and a thread that
// cannot get one runs nothing and fails its start.
#include <android/log.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "drawable/ITask.h"
#include "platform/ManagedObject.h"
#include "platform/Renderer.h"
#include "platform/Threads.h"
#include "renderer/RendererTestHooks.h"
#include "renderer/StandInGL.h"
#if KELVO_STANDIN_GL
#include <GLES3/gl3.h>

#include "renderer/GLContext.h"
#endif

namespace Kelvo {

IGLMsgQueue::~IGLMsgQueue() = default;
RenderThreadGL::~RenderThreadGL() = default;

namespace {

// The queue whose tasks the current thread runs; null off render threads.
thread_local const IGLMsgQueue* tQueue = nullptr;

using KelvoStandIn::IdleWait;

// pthread names hold 15 bytes and the terminator.
constexpr size_t kMaxThreadNameBytes = 15;

std::string ThreadName(const char* name) {
    std::string result = (name != nullptr && name[0] != '\0') ? name : "KelvoRender";
    if (result.size() > kMaxThreadNameBytes) result.resize(kMaxThreadNameBytes);
    return result;
}

void StopAllAtExit();

constexpr const char* kLogTag = "KelvoRenderer";

std::atomic<int> gExitWaitMs{10000};

// The task observer. Set rarely, read per task: the flag keeps the path
// without one to a relaxed load; the copy is taken under the lock.
std::atomic<bool> gObserving{false};
std::mutex gObserverMutex;
KelvoStandIn::TaskObserver gObserver{};

bool CurrentObserver(KelvoStandIn::TaskObserver* observer) {
    if (!gObserving.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(gObserverMutex);
    *observer = gObserver;
    return observer->before != nullptr || observer->after != nullptr;
}

#if KELVO_STANDIN_GL
// The context of the render thread the current thread is; null elsewhere.
thread_local KelvoStandIn::GLContext* tContext = nullptr;
#endif

#if KELVO_STANDIN_GL
// Contexts not yet ended. A thread let go without a join may still be ending
// its context when the process exits; EGL's libraries are unloaded after the
// exit handler, which therefore waits for these first.
struct LiveContexts {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
    pid_t pid = 0;  // the process they are in: a forked child has none
};

// Never destroyed: the exit handler needs it.
LiveContexts& Contexts() {
    static LiveContexts* contexts = new LiveContexts;
    return *contexts;
}

void CountContext(int delta) {
    LiveContexts& contexts = Contexts();
    {
        std::lock_guard<std::mutex> lock(contexts.mutex);
        contexts.count += delta;
        contexts.pid = getpid();
    }
    contexts.ended.notify_all();
}
#endif

class RenderQueue final : public IGLMsgQueue, public std::enable_shared_from_this<RenderQueue> {
public:
    explicit RenderQueue(std::string name) : mName(std::move(name)) {}

    ~RenderQueue() override {
        // Only reachable with tasks left if the thread never ran them; they
        // are owned here, so they go with the queue.
        while (mHead != nullptr) {
            ITask* task = mHead;
            mHead = task->mNext;
            delete task;
        }
    }

    bool PostTask(ITask* task) override {
        if (task == nullptr) return false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping || mRefusing) return false;
            task->mNext = nullptr;
            if (mTail != nullptr) {
                mTail->mNext = task;
            } else {
                mHead = task;
            }
            mTail = task;
            ++mPosted;
        }
        mWork.notify_one();
        return true;
    }

#if KELVO_STANDIN_GL
    bool Start() {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mStarted) {
            if (mStopping || !LaunchLocked()) return false;
        }
        mProgress.wait(lock, [this] { return mContextState != ContextState::kPending; });
        return mContextState == ContextState::kReady && !mFinished;
    }
#else
    bool Start() {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStarted) return !mFinished;
        if (mStopping) return false;
        return LaunchLocked();
    }
#endif

    // Refuses later posts, lets the queued tasks run, and ends the thread.
    // Joins it unless called on the thread itself, which is let go instead.
    void Stop() { StopWithin(nullptr); }

    // At exit: as Stop, but waits only until deadline for the thread to
    // end; a thread still in a task then is abandoned and let go.
    // True when the thread goes on running past the call, its context kept.
    bool StopAtExit(std::chrono::steady_clock::time_point deadline) { return StopWithin(&deadline); }

    // Render threads do not survive fork: a child must not wait for, or lock
    // state left behind by, threads its parent started.
    bool LaunchedInThisProcess() const {
        const pid_t pid = mLaunchPid.load();
        return pid == 0 || pid == getpid();
    }

    bool IsRunning() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStarted && !mFinished;
    }

    void SetRefusePosts(bool refuse) {
        std::lock_guard<std::mutex> lock(mMutex);
        mRefusing = refuse;
    }

    // Until every task posted before the call has run. kTimedOut after
    // timeoutMs; with whileRunning, only after timeoutMs in which no task
    // finished, however long the work takes in all.
    IdleWait WaitIdle(int timeoutMs, bool whileRunning = false) {
        if (tQueue != nullptr) return IdleWait::kOnRenderThread;
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mStarted) return IdleWait::kNotRunning;
        const long long target = mPosted;
        const auto timeout = std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        ++mIdleWaiters;
        bool reached = true;
        for (long long seen = mRun; mRun < target && !mFinished && reached; seen = mRun) {
            reached = mProgress.wait_for(lock, timeout, [&] {
                return mRun >= target || mFinished || (whileRunning && mRun != seen);
            });
        }
        --mIdleWaiters;
        if (!reached) return IdleWait::kTimedOut;
        return mStopping ? IdleWait::kNotRunning : IdleWait::kIdle;
    }

    long long PostedCount() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPosted;
    }

    int MaxTextureSize() const { return mMaxTextureSize.load(); }

    long long RunCount() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRun;
    }

private:
    // Stop, waiting for the thread to end without a bound (deadline null) or
    // until deadline; true when the thread was let go rather than joined.
    bool StopWithin(const std::chrono::steady_clock::time_point* deadline) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mStopping = true;
            // A never-started thread still owes its accepted tasks a run on a
            // render thread, so it is started just to drain them.
            if (!mStarted && mHead != nullptr) LaunchLocked();
            mWork.notify_all();
            // The exit called from one of this thread's tasks cannot wait for it.
            if (deadline != nullptr && tQueue != this &&
                !mProgress.wait_until(lock, *deadline, [this] { return mFinished || !mStarted; })) {
                mAbandoned = true;
                __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                                    "render thread %s: a task still runs at exit; left running, its context kept",
                                    mName.c_str());
            }
        }
        std::lock_guard<std::mutex> joinLock(mJoinMutex);
        bool letGo = false;
        {
            // Pairs with the launch under mMutex: mThread is not assigned
            // once mStopping is set.
            std::lock_guard<std::mutex> lock(mMutex);
            letGo = mAbandoned;
        }
        if (!mThread.joinable()) return false;
        letGo = letGo || mThread.get_id() == std::this_thread::get_id();
        if (letGo) {
            mThread.detach();
        } else {
            mThread.join();
        }
        return letGo;
    }

    bool LaunchLocked() {
        // Registered at the first start rather than at load, so the drain
        // runs before the destructors of statics built earlier (the toolkit
        // library's among them), while the objects queued tasks refer to
        // are still alive.
        static std::once_flag exitHandlerOnce;
        std::call_once(exitHandlerOnce, [] { std::atexit(StopAllAtExit); });
        try {
            mThread = std::thread([self = shared_from_this()] { self->ThreadBody(); });
        } catch (const std::system_error&) {
            return false;
        }
        mStarted = true;
        mLaunchPid = getpid();
        return true;
    }

    void ThreadBody() {
        tQueue = this;
        pthread_setname_np(pthread_self(), mName.c_str());
#if KELVO_STANDIN_GL
        KelvoStandIn::GLContext context;
        const bool ready = context.Make(mName);
        GLint maxTextureSize = 0;
        if (ready) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        mMaxTextureSize.store(static_cast<int>(maxTextureSize));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mContextState = ready ? ContextState::kReady : ContextState::kFailed;
            if (!ready) {
                // What was accepted goes unrun with the queue; nothing is
                // accepted any more.
                mStopping = true;
                mFinished = true;
            }
        }
        mProgress.notify_all();
        if (!ready) return;
        CountContext(1);
        tContext = &context;
#endif
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWork.wait(lock, [this] { return mHead != nullptr || mStopping; });
            if (mHead == nullptr || mAbandoned) break;
            ITask* task = mHead;
            mHead = task->mNext;
            if (mHead == nullptr) mTail = nullptr;
            task->mNext = nullptr;
            lock.unlock();
            KelvoStandIn::TaskObserver observer;
            if (CurrentObserver(&observer)) {
                if (observer.before == nullptr || observer.before(task, observer.context)) {
                    task->run();
                    delete task;
                }
                if (observer.after != nullptr) observer.after(task, observer.context);
            } else {
                task->run();
                delete task;
            }
            lock.lock();
            ++mRun;
            if (mIdleWaiters > 0) mProgress.notify_all();
        }
#if KELVO_STANDIN_GL
        if (!mAbandoned) {
            lock.unlock();
            tContext = nullptr;
            context.End();
            CountContext(-1);
            lock.lock();
        }
#endif
        mFinished = true;
        mProgress.notify_all();
    }

    const std::string mName;
    mutable std::mutex mMutex;
    std::condition_variable mWork;      // the thread waits for tasks or a stop
    std::condition_variable mProgress;  // WaitIdle callers wait for runs
    ITask* mHead = nullptr;
    ITask* mTail = nullptr;
    bool mStarted = false;
    bool mStopping = false;
    bool mFinished = false;
    bool mRefusing = false;
    bool mAbandoned = false;  // by the exit-time drain, which waits no more
#if KELVO_STANDIN_GL
    enum class ContextState { kPending, kReady, kFailed };
    ContextState mContextState = ContextState::kPending;
#endif
    std::atomic<int> mMaxTextureSize{0};  // of the context, once made
    int mIdleWaiters = 0;
    long long mPosted = 0;
    long long mRun = 0;
    std::atomic<pid_t> mLaunchPid{0};
    std::mutex mJoinMutex;  // one joiner at a time
    std::thread mThread;
};

struct QueueRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<RenderQueue>> queues;
};

// Never destroyed: the exit handler and late posts may reach it during
// static destruction.
QueueRegistry& Registry() {
    static QueueRegistry* registry = new QueueRegistry;
    return *registry;
}

void Register(const std::shared_ptr<RenderQueue>& queue) {
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::vector<std::weak_ptr<RenderQueue>>& queues = registry.queues;
    for (auto it = queues.begin(); it != queues.end();) {
        it = it->expired() ? queues.erase(it) : it + 1;
    }
    queues.push_back(queue);
}

void StopAllAtExit() {
    std::vector<std::shared_ptr<RenderQueue>> live;
    {
        QueueRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const std::weak_ptr<RenderQueue>& weak : registry.queues) {
            if (std::shared_ptr<RenderQueue> queue = weak.lock()) live.push_back(std::move(queue));
        }
    }
    // Bounded: a thread stuck in a task must not hold the exit up for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gExitWaitMs.load());
    // Threads that go on past the handler (the caller's own, the abandoned)
    // keep their contexts: those are not waited for.
    int keptContexts = 0;
    for (const std::shared_ptr<RenderQueue>& queue : live) {
        if (queue->LaunchedInThisProcess() && queue->StopAtExit(deadline)) ++keptContexts;
    }
#if KELVO_STANDIN_GL
    LiveContexts& contexts = Contexts();
    std::unique_lock<std::mutex> lock(contexts.mutex);
    contexts.ended.wait_until(lock, deadline,
                              [&] { return contexts.count <= keptContexts || contexts.pid != getpid(); });
#else
    (void)keptContexts;
#endif
}

class RenderThreadStandIn final : public RenderThreadGL {
public:
    explicit RenderThreadStandIn(const char* name) : mQueue(std::make_shared<RenderQueue>(ThreadName(name))) {
        Register(mQueue);
    }
    ~RenderThreadStandIn() override { mQueue->Stop(); }

    bool Start() override { return mQueue->Start(); }
    IGLMsgQueue* GetMsgQueue() override { return mQueue.get(); }
    RenderQueue& Queue() { return *mQueue; }

private:
    std::shared_ptr<RenderQueue> mQueue;
};

RenderQueue* OwnQueue(IGLMsgQueue* queue) { return dynamic_cast<RenderQueue*>(queue); }

// Lets a wait on another library's queue see its marker run or dropped; the
// waiter and the task share the state, so a waiter that timed out leaves
// nothing behind for the task to touch.
struct MarkerState {
    std::mutex mutex;
    std::condition_variable changed;
    bool ran = false;
    bool gone = false;
};

class MarkerTask final : public ITask {
public:
    explicit MarkerTask(std::shared_ptr<MarkerState> state) : mState(std::move(state)) {}
    ~MarkerTask() override {
        {
            std::lock_guard<std::mutex> lock(mState->mutex);
            mState->gone = true;
        }
        mState->changed.notify_all();
    }
    void run() override {
        {
            std::lock_guard<std::mutex> lock(mState->mutex);
            mState->ran = true;
        }
        mState->changed.notify_all();
    }

private:
    std::shared_ptr<MarkerState> mState;
};

IdleWait WaitForForeignQueue(IGLMsgQueue* queue, int timeoutMs) {
    auto state = std::make_shared<MarkerState>();
    auto* marker = new MarkerTask(state);
    if (!queue->PostTask(marker)) {
        delete marker;
        return IdleWait::kNotRunning;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                                 [&] { return state->ran || state->gone; })) {
        return IdleWait::kTimedOut;
    }
    return state->ran ? IdleWait::kIdle : IdleWait::kNotRunning;
}

#if KELVO_STANDIN_GL
// Replaces the render thread's context; the caller waits for the answer.
struct LossState {
    std::atomic<bool> replaced{false};
};

class LoseContextTask final : public ITask {
public:
    LoseContextTask(std::shared_ptr<LossState> state, bool notify) : mState(std::move(state)), mNotify(notify) {}
    void run() override {
        if (tContext == nullptr) return;
        if (mNotify) ManagedObject::NotifyContextLost();
        mState->replaced.store(tContext->Replace());
        if (mNotify) ManagedObject::NotifyContextRestored();
    }

private:
    std::shared_ptr<LossState> mState;
    const bool mNotify;
};
#endif

}  // namespace

bool IsRenderThread() { return tQueue != nullptr; }

RenderThreadGL* RendererFactory::CreateSurfaceRenderer(const char* name, RenderThreadGL::RenderPriority) {
    return new RenderThreadStandIn(name);
}

}  // namespace Kelvo

namespace KelvoStandIn {

IdleWait WaitForIdleDetailed(Kelvo::IGLMsgQueue* queue, int timeoutMs) {
    if (Kelvo::IsRenderThread()) return IdleWait::kOnRenderThread;
    if (queue == nullptr) return IdleWait::kNotRunning;
    if (Kelvo::RenderQueue* own = Kelvo::OwnQueue(queue)) return own->WaitIdle(timeoutMs);
    return Kelvo::WaitForForeignQueue(queue, timeoutMs);
}

IdleWait WaitForIdleWhileRunning(Kelvo::IGLMsgQueue* queue, int stallMs) {
    if (Kelvo::IsRenderThread()) return IdleWait::kOnRenderThread;
    if (queue == nullptr) return IdleWait::kNotRunning;
    if (Kelvo::RenderQueue* own = Kelvo::OwnQueue(queue)) return own->WaitIdle(stallMs, true);
    return Kelvo::WaitForForeignQueue(queue, stallMs);  // a fake's progress cannot be seen
}

int MaxTextureSize(const Kelvo::IGLMsgQueue* queue) {
    const auto* own = dynamic_cast<const Kelvo::RenderQueue*>(queue);
    return own != nullptr ? own->MaxTextureSize() : 0;
}

bool IsRenderThreadOf(const Kelvo::IGLMsgQueue* queue) { return queue != nullptr && Kelvo::tQueue == queue; }

bool IsGLQueue(const Kelvo::IGLMsgQueue* queue) {
#if KELVO_STANDIN_GL
    return dynamic_cast<const Kelvo::RenderQueue*>(queue) != nullptr;
#else
    (void)queue;
    return false;
#endif
}

bool WaitForIdle(Kelvo::IGLMsgQueue* queue, int timeoutMs) {
    return WaitForIdleDetailed(queue, timeoutMs) == IdleWait::kIdle;
}

void SetRefusePosts(Kelvo::IGLMsgQueue* queue, bool refuse) {
    if (Kelvo::RenderQueue* own = Kelvo::OwnQueue(queue)) own->SetRefusePosts(refuse);
}

void StopRenderThread(Kelvo::RenderThreadGL* thread) {
    if (auto* own = dynamic_cast<Kelvo::RenderThreadStandIn*>(thread)) own->Queue().Stop();
}

void SetExitWaitMs(int timeoutMs) { Kelvo::gExitWaitMs.store(timeoutMs < 0 ? 0 : timeoutMs); }

bool IsRunning(Kelvo::RenderThreadGL* thread) {
    auto* own = dynamic_cast<Kelvo::RenderThreadStandIn*>(thread);
    return own != nullptr && own->Queue().IsRunning();
}

void SetTaskObserver(const TaskObserver* observer) {
    std::lock_guard<std::mutex> lock(Kelvo::gObserverMutex);
    Kelvo::gObserver = observer != nullptr ? *observer : TaskObserver{};
    Kelvo::gObserving.store(observer != nullptr);
}

bool LoseContext(Kelvo::IGLMsgQueue* queue, bool notifyOnRenderThread) {
#if KELVO_STANDIN_GL
    Kelvo::RenderQueue* own = Kelvo::OwnQueue(queue);
    if (own == nullptr || Kelvo::IsRenderThread() || !own->IsRunning()) return false;
    auto state = std::make_shared<Kelvo::LossState>();
    auto* task = new Kelvo::LoseContextTask(state, notifyOnRenderThread);
    if (!queue->PostTask(task)) {
        delete task;
        return false;
    }
    if (own->WaitIdle(10000, true) != IdleWait::kIdle) return false;
    return state->replaced.load();
#else
    (void)queue;
    (void)notifyOnRenderThread;
    return false;
#endif
}

long long PostedTaskCount(Kelvo::IGLMsgQueue* queue) {
    Kelvo::RenderQueue* own = Kelvo::OwnQueue(queue);
    return own != nullptr ? own->PostedCount() : 0;
}

long long RunTaskCount(Kelvo::IGLMsgQueue* queue) {
    Kelvo::RenderQueue* own = Kelvo::OwnQueue(queue);
    return own != nullptr ? own->RunCount() : 0;
}

}  // namespace KelvoStandIn
