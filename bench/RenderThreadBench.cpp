// Times the stand-in render thread's queue from one posting thread: tasks
// posted and run per second, and the delay from PostTask to run() on an idle
// thread (median and 99th percentile), against a lock-free queue hand-off to
// a consumer thread in this binary (moodycamel's BlockingConcurrentQueue,
// which parks the consumer on a semaphore when empty, as a render thread
// would wait). Tasks are ITask objects made with new and deleted after their
// run on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concurrentqueue/blockingconcurrentqueue.h>
#include <thread>
#include <vector>

#include "drawable/ITask.h"
#include "platform/Renderer.h"
#include "renderer/RendererTestHooks.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> gRun{0};
std::atomic<long long> gRunAtNs{0};

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class CountTask : public Kelvo::ITask {
public:
    void run() override { gRun.fetch_add(1, std::memory_order_release); }
};

class StampTask : public Kelvo::ITask {
public:
    void run() override {
        gRunAtNs.store(NowNs(), std::memory_order_relaxed);
        gRun.fetch_add(1, std::memory_order_release);
    }
};

Kelvo::IGLMsgQueue* RenderQueue() {
    static Kelvo::RenderThreadGL* thread = [] {
        Kelvo::RenderThreadGL* t =
            Kelvo::RendererFactory::CreateSurfaceRenderer("KelvoBench", static_cast<Kelvo::RenderThreadGL::RenderPriority>(1));
        t->Start();
        return t;
    }();
    return thread->GetMsgQueue();
}

// The reference: one consumer thread running what it dequeues.
class LockFreeWorker {
public:
    LockFreeWorker() : mThread([this] {
        for (;;) {
            Kelvo::ITask* task = nullptr;
            mQueue.wait_dequeue(task);
            if (task == nullptr) return;
            task->run();
            delete task;
        }
    }) {}
    ~LockFreeWorker() {
        mQueue.enqueue(nullptr);
        mThread.join();
    }
    bool PostTask(Kelvo::ITask* task) { return mQueue.enqueue(task); }

private:
    moodycamel::BlockingConcurrentQueue<Kelvo::ITask*> mQueue;
    std::thread mThread;
};

LockFreeWorker& Worker() {
    static LockFreeWorker worker;
    return worker;
}

void WaitForRuns(long long target) {
    while (gRun.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

// One iteration posts kBatch tasks and waits until all have run.
constexpr int kBatch = 1000;

template <typename Post>
void Throughput(benchmark::State& state, Post post) {
    for (auto _ : state) {
        const long long target = gRun.load() + kBatch;
        for (int i = 0; i < kBatch; ++i) post(new CountTask());
        WaitForRuns(target);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// One iteration: post one task to the idle consumer and wait for its run.
template <typename Post>
void Latency(benchmark::State& state, Post post) {
    std::vector<double> delaysUs;
    delaysUs.reserve(100000);
    for (auto _ : state) {
        // Let the consumer go back to waiting, so the thread is idle.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.ResumeTiming();
        const long long target = gRun.load() + 1;
        const long long postedAt = NowNs();
        post(new StampTask());
        WaitForRuns(target);
        delaysUs.push_back(static_cast<double>(gRunAtNs.load(std::memory_order_relaxed) - postedAt) / 1000.0);
    }
    std::sort(delaysUs.begin(), delaysUs.end());
    if (!delaysUs.empty()) {
        state.counters["median_us"] = delaysUs[delaysUs.size() / 2];
        state.counters["p99_us"] = delaysUs[std::min(delaysUs.size() - 1, delaysUs.size() * 99 / 100)];
    }
}

void BM_RenderThreadThroughput(benchmark::State& state) {
    Kelvo::IGLMsgQueue* queue = RenderQueue();
    Throughput(state, [queue](Kelvo::ITask* t) { if (!queue->PostTask(t)) delete t; });
}
void BM_LockFreeThroughput(benchmark::State& state) {
    LockFreeWorker& worker = Worker();
    Throughput(state, [&worker](Kelvo::ITask* t) { worker.PostTask(t); });
}
void BM_RenderThreadIdleDelay(benchmark::State& state) {
    Kelvo::IGLMsgQueue* queue = RenderQueue();
    Latency(state, [queue](Kelvo::ITask* t) { if (!queue->PostTask(t)) delete t; });
}
void BM_LockFreeIdleDelay(benchmark::State& state) {
    LockFreeWorker& worker = Worker();
    Latency(state, [&worker](Kelvo::ITask* t) { worker.PostTask(t); });
}

BENCHMARK(BM_RenderThreadThroughput)->UseRealTime();
BENCHMARK(BM_LockFreeThroughput)->UseRealTime();
BENCHMARK(BM_RenderThreadIdleDelay)->UseRealTime()->Iterations(3000);
BENCHMARK(BM_LockFreeIdleDelay)->UseRealTime()->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
