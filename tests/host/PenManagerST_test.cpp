#include "host/PenManagerST.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "canvas/PenGLDataManager.h"
#include "drawable/IPenDrawableGL.h"
#include "drawable/WorkerTask.h"
#include "graphics/GraphicsTestHooks.h"
#include "pen/Pen.h"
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

using KelvoTesting::LogCapture;

constexpr int kInfo = 4;
const char kTag[] = "KelvoPenManagerST";

std::unique_ptr<String> PenName(const std::string& suffix) {
    auto name = std::make_unique<String>();
    name->Construct(("com.orvane.android.sdk.pen.pen.preload." + suffix).c_str());
    return name;
}

IPen* GetPen(const std::string& suffix) { return PenManagerST::GetInstance()->GetPen(PenName(suffix).get()); }

// Whether the loader still has the library mapped (asking takes no reference
// of its own once closed again).
bool IsLoaded(const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

bool HasLineStartingWith(const LogCapture& logs, const std::string& prefix) {
    for (auto& line : logs.LinesWithTag(kTag))
        if (line.priority == kInfo && line.text.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// Holds the render thread inside a task until Open(), so tests can look at
// what has and has not run yet.
class Gate {
public:
    explicit Gate(IGLMsgQueue* queue) {
        auto opened = mOpened.get_future().share();
        struct Wait : ITask {
            explicit Wait(std::shared_future<void> f) : opened(std::move(f)) {}
            void run() override { opened.wait_for(std::chrono::seconds(10)); }
            std::shared_future<void> opened;
        };
        WorkerTask::Post(queue, new Wait(opened));
    }
    ~Gate() { Open(); }
    void Open() {
        if (!mDone.exchange(true)) mOpened.set_value();
    }

private:
    std::promise<void> mOpened;
    std::atomic<bool> mDone{false};
};

IGLMsgQueue* RenderQueue() {
    createRT();
    return m_renderThread->GetMsgQueue();
}

// The pen the relay plug-in (libKelvoSmudge.so) hands out next.
IPen* gRelayedPen = nullptr;
// Relayed pens whose destructor found them still live in the registry.
int gLiveWhileDestroyed = 0;

// A pen the test makes and the relay plug-in hands to the registry.
class RelayedPen : public Pen {
public:
    ~RelayedPen() override { gLiveWhileDestroyed += PenManagerST::GetInstance()->IsLivePen(this); }
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 2.0f; }
    bool GetPenAttribute(PenAttribute) override { return false; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }
};

// What GetPen gives when the relay plug-in's createPenInst returns pen.
IPen* Relay(IPen* pen) {
    gRelayedPen = pen;
    IPen* made = GetPen("Smudge");
    gRelayedPen = nullptr;
    return made;
}

TEST(PenManagerST, ConstructBuildsTheTableOnce) {
    LogCapture logs;
    PenManagerST* registry = PenManagerST::GetInstance();
    EXPECT_EQ(registry, PenManagerST::GetInstance());
    EXPECT_TRUE(registry->Construct());
    EXPECT_TRUE(registry->Construct());
    EXPECT_EQ(logs.Count(kInfo, kTag, "PenManagerST::buildList 34"), 1) << logs.Dump();
    EXPECT_EQ(registry->GetLivePenCount(), 0);
}

TEST(PenManagerST, FailedContextAllocationSetsErrorTwoAndIsRetried) {
    PenManagerST* registry = PenManagerST::GetInstance();
    LogCapture logs;
    KelvoTesting::FailNthNothrowAllocation(1);
    EXPECT_FALSE(registry->Construct());
    EXPECT_EQ(Error::GetError(), 2u);
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "Engine Failed to create m")) << logs.Dump();
    EXPECT_FALSE(logs.Contains(kInfo, kTag, "PenManagerST::buildList 34"));

    auto ink = PenName("InkPen");
    KelvoTesting::FailNthNothrowAllocation(1);
    EXPECT_EQ(registry->GetPen(ink.get()), nullptr);
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "ERROR: PenManagerST didn't set context"));

    // A failed table row discards everything built so far.
    KelvoTesting::FailNthNothrowAllocation(5);
    EXPECT_FALSE(registry->Construct());
    EXPECT_EQ(registry->GetLivePenCount(), 0);

    KelvoTesting::FailNthNothrowAllocation(0);
    EXPECT_TRUE(registry->Construct());
    IPen* pen = GetPen("InkPen");
    EXPECT_NE(pen, nullptr);
    registry->RemovePen(pen);
}

// A Construct that fails on a late table row, again and again, while another
// thread uses what reads the context without the lock: it must never meet a
// context, let alone one being freed (asan and tsan see the latter).
TEST(PenManagerST, FailingConstructPublishesNothingToLockFreeReaders) {
    PenManagerST* registry = PenManagerST::GetInstance();
    constexpr int kLateRowAllocation = 100;  // past 1 + 3 * 32: row 33 or later
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto reader = std::async(std::launch::async, [&] {
        int contextsSeen = 0;
        auto* stranger = reinterpret_cast<IPen*>(0x1230);  // never dereferenced
        while (!stop.load()) {
            registry->SetPenAntiAliasEnabled(true);
            contextsSeen += registry->GetPenAntiAliasEnabled();
            registry->IsLivePen(stranger);
            ++reads;
        }
        return contextsSeen;
    });
    // The two must overlap for real, also when they share one core and meet
    // only where the scheduler cuts in: long enough for many such cuts.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (reads.load() == 0 && Clock::now() < deadline) std::this_thread::yield();
    const auto minimum = Clock::now() + std::chrono::milliseconds(300);
    int attempts = 0, failed = 0;
    for (; Clock::now() < minimum || (reads.load() < 50000 && Clock::now() < deadline); ++attempts) {
        KelvoTesting::FailNthNothrowAllocation(kLateRowAllocation);
        failed += !registry->Construct();
    }
    KelvoTesting::FailNthNothrowAllocation(0);
    stop = true;
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(failed, attempts);
    EXPECT_GE(reads.load(), 50000);
    EXPECT_EQ(reader.get(), 0);
    EXPECT_TRUE(registry->Construct());
    EXPECT_FALSE(registry->GetPenAntiAliasEnabled());
}

TEST(PenManagerST, StraightMarkerIsMadeByTheMarker3Library) {
    LogCapture logs;
    ASSERT_FALSE(IsLoaded("libKelvoMarker3.so"));
    IPen* pen = GetPen("StraightMarker");
    ASSERT_NE(pen, nullptr) << logs.Dump();
    EXPECT_EQ(pen->GetMaxSettingValue(), 333.0f);  // the Marker3 fixture's pen
    EXPECT_TRUE(IsLoaded("libKelvoMarker3.so"));
    EXPECT_TRUE(PenManagerST::GetInstance()->IsLivePen(pen));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::createPen pen size 1")) << logs.Dump();
    EXPECT_TRUE(logs.Contains(kInfo, kTag,
                              "PenManagerST GetPen  pen = " + Pointer(pen) +
                                  " style = com.orvane.android.sdk.pen.pen.preload.StraightMarker"))
        << logs.Dump();
    EXPECT_TRUE(HasLineStartingWith(logs, "PenManagerST::loadlibrary 0x"));

    PenManagerST::GetInstance()->RemovePen(pen);
    EXPECT_FALSE(IsLoaded("libKelvoMarker3.so"));
    EXPECT_FALSE(PenManagerST::GetInstance()->IsLivePen(pen));
}

struct FailureCase {
    const char* name;
    const char* suffix;
    const char* library;      // the plug-in file, or null when none is opened
    const char* logPrefix;    // a failure line, or null when none is written
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PenManagerSTFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PenManagerSTFailure, GivesNoPenAndLeavesNothingLoaded) {
    const FailureCase& c = GetParam();
    LogCapture logs;
    IPen* pen = GetPen(c.suffix);
    EXPECT_EQ(pen, nullptr);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
    if (c.library) {
        EXPECT_FALSE(IsLoaded(c.library));
    }
    if (c.logPrefix) {
        EXPECT_TRUE(HasLineStartingWith(logs, c.logPrefix)) << logs.Dump();
    }
    // Only a failed context allocation sets an error code.
    EXPECT_EQ(Error::GetError(), 0u);
    EXPECT_TRUE(logs.Contains(kInfo, kTag,
                              std::string("PenManagerST GetPen  pen = (nil) style = com.orvane.android.sdk.pen.pen.preload.") +
                                  c.suffix))
        << logs.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Styles, PenManagerSTFailure,
    ::testing::Values(FailureCase{"NameWithoutTableRow", "Beautify2", nullptr, "could not dlopen(), "},
                      FailureCase{"PluginNotInstalled", "Crayon", "libKelvoCrayon.so",
                                  "could not dlopen(), libKelvoCrayon.so: cannot open shared object file"},
                      FailureCase{"NoEntryPoint", "PatternImagePen", "libKelvoPatternImagePen.so",
                                  "could not dlsym(), "},
                      FailureCase{"NullInstance", "MosaicPen", "libKelvoMosaicPen.so", nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(PenManagerST, FailureLinesEndWithABlankAndALineFeed) {
    LogCapture logs;
    EXPECT_EQ(GetPen("PatternImagePen"), nullptr);
    bool found = false;
    for (auto& line : logs.LinesWithTag(kTag)) {
        if (line.text.rfind("could not dlsym(), ", 0) != 0) continue;
        found = true;
        EXPECT_EQ(line.text.substr(line.text.size() - 2), " \n");
    }
    EXPECT_TRUE(found) << logs.Dump();
}

TEST(PenManagerST, TwoPensOfOneStyleHoldTwoLoaderReferences) {
    LogCapture logs;
    IPen* first = GetPen("InkPen");
    IPen* second = GetPen("InkPen");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 2);

    PenManagerST::GetInstance()->RemovePen(first);
    EXPECT_TRUE(IsLoaded("libKelvoInkPen.so"));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen unload WITHOUT queue"));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen size 1"));

    PenManagerST::GetInstance()->RemovePen(second);
    EXPECT_FALSE(IsLoaded("libKelvoInkPen.so"));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen size 0"));
}

TEST(PenManagerST, PenWithoutQueueHasItsLibraryClosedBeforeRemovePenReturns) {
    LogCapture logs;
    IPen* pen = GetPen("DefaultPen");
    ASSERT_NE(pen, nullptr);
    ASSERT_EQ(pen->GetMsgQueue(), nullptr);
    PenManagerST::GetInstance()->RemovePen(pen);
    EXPECT_FALSE(IsLoaded("libKelvoDefaultPen.so"));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST RemovePen  pen = " + Pointer(pen)));
    EXPECT_TRUE(HasLineStartingWith(logs, "PenManagerST::unloadlibrary 0x"));
}

TEST(PenManagerST, PenWithQueueIsUnloadedOnlyAfterItsOwnTasksRan) {
    IGLMsgQueue* queue = RenderQueue();
    KelvoTesting::SetProbeQueue(queue);
    LogCapture logs;
    IPen* pen = GetPen("Pencil");
    ASSERT_NE(pen, nullptr);
    ASSERT_EQ(pen->GetMsgQueue(), queue);
    {
        Gate gate(queue);
        PenManagerST::GetInstance()->RemovePen(pen);
        // The pen is gone, its teardown task and the unload wait behind the gate.
        EXPECT_EQ(KelvoTesting::CountProbeEvents("destroyed"), 1);
        EXPECT_EQ(KelvoTesting::CountProbeEvents("teardown task ran"), 0);
        EXPECT_TRUE(IsLoaded("libKelvoPencil.so"));
        EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen unload with queue " + Pointer(queue)));
        EXPECT_FALSE(HasLineStartingWith(logs, "PenManagerST::unloadlibrary"));
    }
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_EQ(KelvoTesting::CountProbeEvents("teardown task ran"), 1);
    EXPECT_FALSE(IsLoaded("libKelvoPencil.so"));
    EXPECT_TRUE(HasLineStartingWith(logs, "PenManagerST::unloadlibrary 0x"));
}

TEST(PenManagerST, RefusedUnloadLeavesTheLibraryLoaded) {
    IGLMsgQueue* queue = RenderQueue();
    KelvoTesting::SetProbeQueue(queue);
    IPen* pen = GetPen("Pencil");
    ASSERT_NE(pen, nullptr);
    KelvoStandIn::SetRefusePosts(queue, true);
    PenManagerST::GetInstance()->RemovePen(pen);
    KelvoStandIn::SetRefusePosts(queue, false);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    EXPECT_EQ(KelvoTesting::CountProbeEvents("destroyed"), 1);
    EXPECT_TRUE(IsLoaded("libKelvoPencil.so"));
    EXPECT_FALSE(PenManagerST::GetInstance()->IsLivePen(pen));
}

TEST(PenManagerST, IsLivePenFollowsEveryCreationAndRemoval) {
    // Many pens made and removed in a shuffled order: the lock-free live-pen
    // check must agree with the registry at every step, also after its slots
    // were reused.
    std::vector<IPen*> live;
    std::vector<IPen*> removed;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 400; ++round) {
        if (live.size() < 40 && (live.empty() || next() % 3 != 0)) {
            IPen* pen = GetPen(next() % 2 ? "DefaultPen" : "StraightMarker");
            ASSERT_NE(pen, nullptr);
            live.push_back(pen);
        } else {
            size_t at = next() % live.size();
            PenManagerST::GetInstance()->RemovePen(live[at]);
            removed.push_back(live[at]);
            live.erase(live.begin() + static_cast<long>(at));
        }
        for (IPen* pen : live) ASSERT_TRUE(PenManagerST::GetInstance()->IsLivePen(pen)) << "round " << round;
        for (IPen* pen : removed) {
            bool reused = std::find(live.begin(), live.end(), pen) != live.end();  // the allocator may reuse an address
            ASSERT_EQ(PenManagerST::GetInstance()->IsLivePen(pen), reused) << "round " << round;
        }
    }
    EXPECT_FALSE(PenManagerST::GetInstance()->IsLivePen(nullptr));
    EXPECT_FALSE(PenManagerST::GetInstance()->IsLivePen(reinterpret_cast<IPen*>(0x1234)));
    for (IPen* pen : live) PenManagerST::GetInstance()->RemovePen(pen);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
}

// A plug-in may hand out a pen the registry already holds. Many pens, half
// of them removed (the lock-free index then has gaps inside its probe
// chains), every other one handed out once more: each is still one live pen,
// one removal ends it, and the library is closed as often as it was opened.
TEST(PenManagerST, PenHandedOutAgainIsOneLivePenThatOneRemovalEnds) {
    PenManagerST* registry = PenManagerST::GetInstance();
    std::vector<IPen*> kept, removed;
    for (int i = 0; i < 600; ++i) {
        IPen* pen = new RelayedPen();
        ASSERT_EQ(Relay(pen), pen);
        (i % 2 ? removed : kept).push_back(pen);
    }
    for (IPen* pen : removed) registry->RemovePen(pen);
    int again = 0;
    for (IPen* pen : kept) again += Relay(pen) == pen;
    EXPECT_EQ(again, static_cast<int>(kept.size()));
    EXPECT_EQ(registry->GetLivePenCount(), static_cast<int>(kept.size()));

    for (IPen* pen : kept) registry->RemovePen(pen);
    int stillLive = 0;
    for (IPen* pen : kept) stillLive += registry->IsLivePen(pen);  // addresses only: no pen was made since
    EXPECT_EQ(stillLive, 0);
    EXPECT_EQ(registry->GetLivePenCount(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoSmudge.so"));
}

// The handle check runs on other threads while a pen is torn down: once its
// destructor runs, the pen must no longer count as live.
TEST(PenManagerST, PenIsNoLongerLiveOnceItsDestructorRuns) {
    PenManagerST* registry = PenManagerST::GetInstance();
    gLiveWhileDestroyed = 0;
    IPen* removed = new RelayedPen();
    IPen* cleared = new RelayedPen();
    ASSERT_EQ(Relay(removed), removed);
    ASSERT_EQ(Relay(cleared), cleared);
    EXPECT_TRUE(registry->IsLivePen(removed));
    registry->RemovePen(removed);
    EXPECT_EQ(gLiveWhileDestroyed, 0);
    EXPECT_TRUE(registry->clearList());
    EXPECT_EQ(gLiveWhileDestroyed, 0);
    EXPECT_EQ(registry->GetLivePenCount(), 0);
}

// A native caller that never hands its pen a canvas pool: the drawables have
// no queue to end their twins on after queued work, so they take no canvas
// and post nothing. Removing the pen while the render thread is held posts
// only the closing of its library, which happens once the thread runs again:
// a pen without a queue has its library closed on the render thread when
// there is one, behind whatever may be queued there.
TEST(PenManagerST, PenWithoutCanvasPoolPostsOnlyItsUnloadAndIsRemovedWhileTheRenderThreadIsHeld) {
    IGLMsgQueue* queue = RenderQueue();
    LogCapture logs;
    IPen* pen = GetPen("InkPen");
    ASSERT_NE(pen, nullptr);
    IPenStrokeDrawableGL* stroke = pen->GetStrokeDrawableGL();
    ASSERT_NE(stroke, nullptr);
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(queue, 32, 32, nullptr, false, 0, false);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 1);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    {
        Gate gate(queue);
        const long long posted = KelvoStandIn::PostedTaskCount(queue);
        EXPECT_FALSE(stroke->SetCanvas(canvas));
        EXPECT_EQ(stroke->GetCanvas(), nullptr);
        using KelvoTesting::MotionEventBuilder;
        RectF update{};
        EXPECT_FALSE(stroke->Draw(MotionEventBuilder().down(0, 8, 8).build().get(), &update));
        EXPECT_FALSE(stroke->Draw(MotionEventBuilder().up(8, 20, 20).build().get(), &update));
        PenManagerST::GetInstance()->RemovePen(pen);
        EXPECT_EQ(KelvoStandIn::PostedTaskCount(queue), posted + 1);
        EXPECT_TRUE(IsLoaded("libKelvoInkPen.so"));
        EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen unload WITHOUT queue")) << logs.Dump();
    }
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_FALSE(IsLoaded("libKelvoInkPen.so"));
    EXPECT_EQ(canvas->GetRefCount(), 1);
    KVGraphicsFactory::ReleaseCanvas(canvas);
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
    EXPECT_TRUE(logs.Contains(6, "PenStrokeDrawableGL",
                              "virtual bool Kelvo::PenStrokeDrawableGL::SetCanvas(Kelvo::IKVPenCanvas *) data "
                              "manager is NULL!!!"))
        << logs.Dump();
}

TEST(PenManagerST, NullNameAndUnknownPenTouchNothing) {
    EXPECT_EQ(PenManagerST::GetInstance()->GetPen(nullptr), nullptr);
    IPen* pen = GetPen("InkPen");
    ASSERT_NE(pen, nullptr);
    LogCapture logs;
    auto* stranger = reinterpret_cast<IPen*>(0x1234);  // never dereferenced
    PenManagerST::GetInstance()->RemovePen(stranger);
    PenManagerST::GetInstance()->RemovePen(nullptr);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 1);
    auto lines = logs.LinesWithTag(kTag);
    ASSERT_EQ(lines.size(), 4u) << logs.Dump();
    EXPECT_EQ(lines[0].text, "PenManagerST RemovePen  pen = " + Pointer(stranger));
    EXPECT_EQ(lines[1].text, "PenManagerST::RemovePen size 1");
    EXPECT_TRUE(IsLoaded("libKelvoInkPen.so"));
    PenManagerST::GetInstance()->RemovePen(pen);
}

TEST(PenManagerST, RemovePenAndClearListWithoutContextDoNothing) {
    LogCapture logs;
    PenManagerST* registry = PenManagerST::GetInstance();
    registry->RemovePen(reinterpret_cast<IPen*>(0x1234));
    EXPECT_FALSE(registry->clearList());
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "ERROR: PenManagerST::clearList didn't set context")) << logs.Dump();
    EXPECT_FALSE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen size 0"));
}

TEST(PenManagerST, AntiAliasFlagReachesOnlyPensCreatedAfterIt) {
    PenManagerST* registry = PenManagerST::GetInstance();
    registry->SetPenAntiAliasEnabled(true);  // no context yet: no effect
    EXPECT_FALSE(registry->GetPenAntiAliasEnabled());

    IPen* before = GetPen("InkPen");  // constructs the registry
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(static_cast<Pen*>(before)->getSettingData()->mEnhancedAntiAlias);

    registry->SetPenAntiAliasEnabled(true);
    EXPECT_TRUE(registry->GetPenAntiAliasEnabled());
    IPen* after = GetPen("InkPen");
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(static_cast<Pen*>(after)->getSettingData()->mEnhancedAntiAlias);
    EXPECT_FALSE(static_cast<Pen*>(before)->getSettingData()->mEnhancedAntiAlias);
    registry->RemovePen(before);
    registry->RemovePen(after);
}

// Both through the render thread: the pen with a queue through its own, the
// pen without one through the render thread's (there is one).
TEST(PenManagerST, ClearListClosesLibrariesBehindTheRenderThreadsWork) {
    IGLMsgQueue* queue = RenderQueue();
    KelvoTesting::SetProbeQueue(queue);
    IPen* ink = GetPen("InkPen");
    IPen* queued = GetPen("Pencil");
    ASSERT_NE(ink, nullptr);
    ASSERT_NE(queued, nullptr);
    {
        Gate gate(queue);
        EXPECT_TRUE(PenManagerST::GetInstance()->clearList());
        EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
        EXPECT_TRUE(IsLoaded("libKelvoInkPen.so"));
        EXPECT_TRUE(IsLoaded("libKelvoPencil.so"));  // its teardown task has not run yet
    }
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_EQ(KelvoTesting::CountProbeEvents("teardown task ran"), 1);
    EXPECT_FALSE(IsLoaded("libKelvoInkPen.so"));
    EXPECT_FALSE(IsLoaded("libKelvoPencil.so"));
}

TEST(PenManagerST, CreateRTMakesOneNamedRenderThread) {
    ASSERT_EQ(m_renderThread, nullptr);
    createRT();
    RenderThreadGL* thread = m_renderThread;
    ASSERT_NE(thread, nullptr);
    createRT();
    EXPECT_EQ(m_renderThread, thread);

    std::promise<std::string> name;
    struct NameTask : ITask {
        explicit NameTask(std::promise<std::string>* p) : out(p) {}
        void run() override {
            char buffer[32] = {0};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            out->set_value(buffer);
        }
        std::promise<std::string>* out;
    };
    auto future = name.get_future();
    ASSERT_TRUE(WorkerTask::Post(thread->GetMsgQueue(), new NameTask(&name)));
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), "KelvoPenGlue");
}

TEST(PenManagerST, GetInstanceAndConstructRacedFromManyThreads) {
    LogCapture logs;
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<std::future<PenManagerST*>> results;
    for (int i = 0; i < kThreads; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            waiting--;
            while (waiting.load() > 0) std::this_thread::yield();
            PenManagerST* registry = PenManagerST::GetInstance();
            registry->Construct();
            return registry;
        }));
    }
    PenManagerST* first = nullptr;
    for (auto& r : results) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        PenManagerST* got = r.get();
        if (!first) first = got;
        EXPECT_EQ(got, first);
    }
    EXPECT_EQ(logs.Count(kInfo, kTag, "PenManagerST::buildList 34"), 1);
}

// Four threads make and remove pens of four libraries while the render thread
// runs the pens' teardown tasks and closes the libraries behind them. The
// sample pens get a canvas pool bound to the render queue and a canvas, so
// their twins' code runs there too (announce, end, delete) right before the
// unload; StraightMarker has no queue and is closed through the render
// thread's queue as well.
TEST(PenManagerST, StressCreateAndRemoveWhileTheRenderThreadUnloads) {
    IGLMsgQueue* queue = RenderQueue();
    KelvoTesting::SetProbeQueue(queue);
    LogCapture logs;
    const char* styles[] = {"InkPen", "DefaultPen", "StraightMarker", "Pencil"};
    constexpr int kThreads = 4, kRounds = 60;
    struct Made {
        int pens = 0;
        int queued = 0;  // removals whose unload had to wait for the render thread
    };
    struct Held {
        IPen* pen;
        PenGLDataManager* pool;  // the sample pens' own; null for the fixtures
    };
    std::vector<std::future<Made>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(std::async(std::launch::async, [&, t] {
            Made made;
            std::vector<Held> held;
            for (int i = 0; i < kRounds; ++i) {
                const int style = (t + i) % 4;
                IPen* pen = GetPen(styles[style]);
                if (pen == nullptr) continue;
                ++made.pens;
                PenGLDataManager* pool = nullptr;
                if (style < 2) {
                    pool = new PenGLDataManager();
                    pool->SetMsgQueue(queue);
                    pen->setPenDataManager(pool);
                    String name;
                    name.Construct("stress");
                    // Lent by the pool; the drawable takes its own reference.
                    IKVPenCanvas* canvas = pool->GetPenCanvas(queue, &name, 16, 16, 0, true);
                    pen->GetStrokeDrawableGL()->SetCanvas(canvas);
                }
                if (pen->GetMsgQueue() != nullptr) ++made.queued;
                held.push_back({pen, pool});
                if (held.size() > 2 || i == kRounds - 1) {
                    for (const Held& h : held) {
                        PenManagerST::GetInstance()->RemovePen(h.pen);
                        if (h.pool != nullptr) h.pool->Release();
                    }
                    held.clear();
                }
            }
            return made;
        }));
    }
    Made made;
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const Made one = w.get();
        made.pens += one.pens;
        made.queued += one.queued;
    }
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue, 20000));
    EXPECT_EQ(made.pens, kThreads * kRounds);
    EXPECT_EQ(made.queued, kThreads * kRounds * 3 / 4);
    EXPECT_EQ(logs.Count(kInfo, kTag, "PenManagerST::RemovePen unload with queue " + Pointer(queue)), made.queued);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
    EXPECT_EQ(KelvoTesting::CountProbeEvents("constructed"), KelvoTesting::CountProbeEvents("destroyed"));
    EXPECT_EQ(KelvoTesting::CountProbeEvents("destroyed"), KelvoTesting::CountProbeEvents("teardown task ran"));
    for (const char* file : {"libKelvoInkPen.so", "libKelvoDefaultPen.so", "libKelvoMarker3.so", "libKelvoPencil.so"})
        EXPECT_FALSE(IsLoaded(file)) << file;
}

// ---- Plug-ins that throw -----------------------------------------------------

constexpr int kError = 6;
const char kPluginTag[] = "KelvoPlugin";

// The plug-in failure reports of logs (error lines, tag "KelvoPlugin").
std::vector<std::string> PluginReports(const LogCapture& logs) {
    std::vector<std::string> reports;
    for (auto& line : logs.LinesWithTag(kPluginTag))
        if (line.priority == kError) reports.push_back(line.text);
    return reports;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of stderr text that report a plug-in.
std::vector<std::string> StderrReports(const std::string& text) {
    std::vector<std::string> reports;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind("KelvoPenCommon: plug-in ", 0) == 0) reports.push_back(line);
        start = end + 1;
    }
    return reports;
}

struct ThrowingCreateCase {
    const char* name;
    const char* kind;    // KELVO_FOUNTAINPEN_THROW, or null
    const char* thrown;  // what the report says was thrown, with its what()
};

void PrintTo(const ThrowingCreateCase& c, std::ostream* os) { *os << c.name; }

class PenManagerSTThrowingCreate : public ::testing::TestWithParam<ThrowingCreateCase> {};

// The FountainPen fixture's createPenInst throws: no pen, nothing kept, the
// library closed again, one report naming the plug-in on the log and on
// stderr; the registry goes on making pens.
TEST_P(PenManagerSTThrowingCreate, GivesNoPenClosesTheLibraryAndSaysWhoThrew) {
    const ThrowingCreateCase& c = GetParam();
    if (c.kind != nullptr) setenv("KELVO_FOUNTAINPEN_THROW", c.kind, 1);
    LogCapture logs;
    ::testing::internal::CaptureStderr();
    IPen* pen = GetPen("FountainPen");
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("KELVO_FOUNTAINPEN_THROW");
    EXPECT_EQ(pen, nullptr);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoFountainPen.so"));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST GetPen  pen = (nil) style = "
                                           "com.orvane.android.sdk.pen.pen.preload.FountainPen"))
        << logs.Dump();

    const auto reports = PluginReports(logs);
    ASSERT_EQ(reports.size(), 1u) << logs.Dump();
    const std::string& report = reports[0];
    EXPECT_TRUE(Has(report, "plug-in FountainPen (libKelvoFountainPen.so, pen "
                            "com.orvane.android.sdk.pen.pen.preload.FountainPen) threw " +
                                std::string(c.thrown) + "; the call failed."))
        << report;
    EXPECT_TRUE(Has(report, "its author must catch it inside the plug-in")) << report;
    const auto onStderr = StderrReports(err);
    ASSERT_EQ(onStderr.size(), 1u) << err;
    EXPECT_EQ(onStderr[0], "KelvoPenCommon: " + report);

    IPen* ink = GetPen("InkPen");
    ASSERT_NE(ink, nullptr);
    PenManagerST::GetInstance()->RemovePen(ink);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, PenManagerSTThrowingCreate,
    ::testing::Values(ThrowingCreateCase{"StdException", nullptr,
                                         "std::runtime_error from createPenInst: \"FountainPen fixture: the "
                                         "constructor throws\""},
                      ThrowingCreateCase{"AnInt", "int", "int from createPenInst"}),
    [](const ::testing::TestParamInfo<ThrowingCreateCase>& info) { return std::string(info.param.name); });

struct Oops {};  // an exception that is no std::exception

int gThrowingPensDestroyed = 0;

// A relayed pen that throws from the operation it is told.
class ThrowingRelayedPen : public RelayedPen {
public:
    enum class From { kNothing, kSetEnhancedAntiAlias, kGetMsgQueue };
    explicit ThrowingRelayedPen(From from) : mFrom(from) {}
    ~ThrowingRelayedPen() override { ++gThrowingPensDestroyed; }
    bool SetEnhancedAntiAlias(bool enabled) override {
        if (mFrom == From::kSetEnhancedAntiAlias) throw std::logic_error("first line\nsecond line");
        return RelayedPen::SetEnhancedAntiAlias(enabled);
    }
    IGLMsgQueue* GetMsgQueue() override {
        if (mFrom == From::kGetMsgQueue) throw Oops();
        return nullptr;
    }
    From mFrom;
};

TEST(PenManagerST, PenThatThrowsBeforeItIsHandedOutIsEndedAndNotHandedOut) {
    gThrowingPensDestroyed = 0;
    LogCapture logs;
    ::testing::internal::CaptureStderr();
    IPen* made = Relay(new ThrowingRelayedPen(ThrowingRelayedPen::From::kSetEnhancedAntiAlias));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(gThrowingPensDestroyed, 1);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoSmudge.so"));
    const auto reports = PluginReports(logs);
    ASSERT_EQ(reports.size(), 1u) << logs.Dump();
    // One line, whatever the exception's text holds.
    EXPECT_TRUE(Has(reports[0], "plug-in Smudge (libKelvoSmudge.so, pen com.orvane.android.sdk.pen.pen.preload."
                                "Smudge) threw std::logic_error from IPen::SetEnhancedAntiAlias: \"first line second line\""))
        << reports[0];
    ASSERT_EQ(StderrReports(err).size(), 1u) << err;
}

// A plug-in that hands out again a pen the registry holds, which then throws:
// this GetPen gives nothing, and the pen stays its first holder's.
TEST(PenManagerST, PenHandedOutAgainThatThrowsStaysWithItsFirstHolder) {
    gThrowingPensDestroyed = 0;
    auto* pen = new ThrowingRelayedPen(ThrowingRelayedPen::From::kNothing);
    ASSERT_EQ(Relay(pen), pen);
    pen->mFrom = ThrowingRelayedPen::From::kSetEnhancedAntiAlias;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Relay(pen), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(PenManagerST::GetInstance()->IsLivePen(pen));
    EXPECT_EQ(gThrowingPensDestroyed, 0);
    EXPECT_TRUE(IsLoaded("libKelvoSmudge.so"));
    PenManagerST::GetInstance()->RemovePen(pen);
    EXPECT_EQ(gThrowingPensDestroyed, 1);
    EXPECT_FALSE(IsLoaded("libKelvoSmudge.so"));
}

// A pen whose GetMsgQueue throws (not a std::exception): removed all the
// same, its library closed as for a pen without a queue.
TEST(PenManagerST, PenWhoseQueueThrowsIsRemovedAndItsLibraryClosed) {
    gThrowingPensDestroyed = 0;
    auto* pen = new ThrowingRelayedPen(ThrowingRelayedPen::From::kGetMsgQueue);
    ASSERT_EQ(Relay(pen), pen);
    LogCapture logs;
    ::testing::internal::CaptureStderr();
    PenManagerST::GetInstance()->RemovePen(pen);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gThrowingPensDestroyed, 1);
    EXPECT_FALSE(PenManagerST::GetInstance()->IsLivePen(pen));
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoSmudge.so"));
    EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen unload WITHOUT queue")) << logs.Dump();
    const auto reports = PluginReports(logs);
    ASSERT_EQ(reports.size(), 1u) << logs.Dump();
    EXPECT_TRUE(Has(reports[0], ") threw Kelvo::(anonymous namespace)::Oops from IPen::GetMsgQueue; the call "
                                "failed."))
        << reports[0];
    ASSERT_EQ(StderrReports(err).size(), 1u) << err;
}

// A real plug-in (InkPen2) with work queued for its canvas, whose
// GetMsgQueue throws at removal: it is gone, and its library closes only
// behind the render thread's work.
TEST(PenManagerST, DrawingPenWhoseQueueThrowsIsClosedBehindItsWork) {
    IGLMsgQueue* queue = RenderQueue();
    IPen* pen = GetPen("InkPen2");
    ASSERT_NE(pen, nullptr);
    PenGLDataManager* pool = new PenGLDataManager();
    pool->SetMsgQueue(queue);
    ASSERT_TRUE(pen->setPenDataManager(pool));
    String name;
    name.Construct("stroke");
    ASSERT_TRUE(pen->GetStrokeDrawableGL()->SetCanvas(pool->GetPenCanvas(queue, &name, 32, 32, 0, true)));
    String text;
    text.Construct("throw=GetMsgQueue");
    ASSERT_TRUE(pen->SetAdvancedSetting(&text));
    LogCapture logs;
    {
        Gate gate(queue);
        ::testing::internal::CaptureStderr();
        PenManagerST::GetInstance()->RemovePen(pen);
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(PenManagerST::GetInstance()->IsLivePen(pen));
        EXPECT_TRUE(IsLoaded("libKelvoInkPen2.so"));  // its twins' end is still queued
    }
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_FALSE(IsLoaded("libKelvoInkPen2.so"));
    const auto reports = PluginReports(logs);
    ASSERT_EQ(reports.size(), 1u) << logs.Dump();
    EXPECT_TRUE(Has(reports[0], "plug-in InkPen2 (libKelvoInkPen2.so, pen ")) << reports[0];
    EXPECT_TRUE(Has(reports[0], "threw std::runtime_error from IPen::GetMsgQueue: \"InkPen2 fixture: GetMsgQueue "
                                "throws\""))
        << reports[0];
    pool->Release();
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
}

// ---- Plug-in code queued after the pen is gone ---------------------------------

// Where text first occurs among the lines, or -1.
int IndexOf(const std::vector<KelvoTesting::LogLine>& lines, const std::string& tag, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].tag == tag && lines[i].text == text) return static_cast<int>(i);
    return -1;
}

int IndexOfPrefix(const std::vector<KelvoTesting::LogLine>& lines, const std::string& tag, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].tag == tag && lines[i].text.rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

// A posting fixture pen (SelectPen, Pencil2) with a canvas pool bound to the
// render queue and a canvas: its twin's code runs on the render thread.
struct PostingPen {
    IPen* pen = nullptr;
    PenGLDataManager* pool = nullptr;
};

PostingPen MakePostingPen(const char* style, IGLMsgQueue* queue, int teardownGenerations) {
    PostingPen made;
    made.pen = GetPen(style);
    if (made.pen == nullptr) return made;
    made.pool = new PenGLDataManager();
    made.pool->SetMsgQueue(queue);
    made.pen->setPenDataManager(made.pool);
    String name;
    name.Construct("posting");
    made.pen->GetStrokeDrawableGL()->SetCanvas(made.pool->GetPenCanvas(queue, &name, 16, 16, 0, true));
    String setting;
    setting.Construct(("teardown=" + std::to_string(teardownGenerations)).c_str());
    made.pen->SetAdvancedSetting(&setting);
    return made;
}

class PenManagerSTTeardownChain : public ::testing::TestWithParam<int> {};

// SelectPen's twin posts from its OnDestroy a task of its library, which
// posts the next, as many generations deep as the case says: every one of
// them runs before the library is closed, up to kPluginUnloadRounds deep.
TEST_P(PenManagerSTTeardownChain, RunsBeforeTheLibraryIsClosed) {
    const int generations = GetParam();
    IGLMsgQueue* queue = RenderQueue();
    PostingPen made = MakePostingPen("SelectPen", queue, generations);
    ASSERT_NE(made.pen, nullptr);
    ASSERT_EQ(made.pen->GetMsgQueue(), queue);
    LogCapture logs;
    PenManagerST::GetInstance()->RemovePen(made.pen);
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_FALSE(IsLoaded("libKelvoSelectPen.so"));
    const auto lines = logs.Lines();
    const int unloaded = IndexOfPrefix(lines, kTag, "PenManagerST::unloadlibrary 0x");
    ASSERT_GE(unloaded, 0) << logs.Dump();
    for (int g = 1; g <= generations; ++g) {
        const int ran = IndexOf(lines, "SelectPen",
                                "teardown task " + std::to_string(g) + " of " + std::to_string(generations) + " ran");
        ASSERT_GE(ran, 0) << "generation " << g << "\n" << logs.Dump();
        EXPECT_LT(ran, unloaded) << "generation " << g << "\n" << logs.Dump();
    }
    EXPECT_EQ(logs.Count(kInfo, kTag, lines[static_cast<size_t>(unloaded)].text), 1);
    made.pool->Release();
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, PenManagerSTTeardownChain,
                         ::testing::Values(1, 2, kPluginUnloadRounds),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Deep" + std::to_string(info.param);
                         });

// Pencil2 reports no queue, yet its drawable posts batches (its twin's code)
// to the canvas's queue and its twin is ended there: its library is closed
// on the render thread, behind them, not when RemovePen returns.
TEST(PenManagerST, PenWithoutQueueWhoseDrawablesPostIsClosedBehindTheirTasks) {
    IGLMsgQueue* queue = RenderQueue();
    PostingPen made = MakePostingPen("Pencil2", queue, 1);
    ASSERT_NE(made.pen, nullptr);
    ASSERT_EQ(made.pen->GetMsgQueue(), nullptr);
    LogCapture logs;
    {
        Gate gate(queue);
        using KelvoTesting::MotionEventBuilder;
        IPenStrokeDrawableGL* stroke = made.pen->GetStrokeDrawableGL();
        RectF update{};
        EXPECT_TRUE(stroke->Draw(MotionEventBuilder().down(0, 4, 4).build().get(), &update));
        EXPECT_TRUE(stroke->Draw(MotionEventBuilder().move(4, 8, 8).build().get(), &update));
        EXPECT_TRUE(stroke->Draw(MotionEventBuilder().up(8, 12, 12).build().get(), &update));
        PenManagerST::GetInstance()->RemovePen(made.pen);
        EXPECT_TRUE(logs.Contains(kInfo, kTag, "PenManagerST::RemovePen unload WITHOUT queue")) << logs.Dump();
        EXPECT_TRUE(IsLoaded("libKelvoPencil2.so"));
        EXPECT_FALSE(HasLineStartingWith(logs, "PenManagerST::unloadlibrary"));
    }
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_FALSE(IsLoaded("libKelvoPencil2.so"));
    const auto lines = logs.Lines();
    const int unloaded = IndexOfPrefix(lines, kTag, "PenManagerST::unloadlibrary 0x");
    ASSERT_GE(unloaded, 0) << logs.Dump();
    EXPECT_EQ(logs.Count(kInfo, "Pencil2", "batch ran"), 3) << logs.Dump();
    EXPECT_LT(IndexOf(lines, "Pencil2", "teardown task 1 of 1 ran"), unloaded) << logs.Dump();
    EXPECT_GE(IndexOf(lines, "Pencil2", "teardown task 1 of 1 ran"), 0) << logs.Dump();
    made.pool->Release();
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
}

// SelectPen's teardown chain, kPluginUnloadRounds deep, while something else keeps
// posting for ever (here a task of the test's own, so that running on does
// no harm): the chain runs before the library is closed, and the library is
// closed all the same, once, while the other still posts; the closing task
// posts nothing more after it.
TEST(PenManagerST, UnloadIsBoundedWhileSomethingKeepsPosting) {
    IGLMsgQueue* queue = RenderQueue();
    std::atomic<bool> stop{false};
    std::atomic<long> reposts{0};
    struct Forever : ITask {
        Forever(IGLMsgQueue* q, std::atomic<bool>* s, std::atomic<long>* n) : queue(q), stop(s), count(n) {}
        void run() override {
            ++*count;
            if (!stop->load()) WorkerTask::Post(queue, new Forever(queue, stop, count));
        }
        IGLMsgQueue* queue;
        std::atomic<bool>* stop;
        std::atomic<long>* count;
    };
    PostingPen made = MakePostingPen("SelectPen", queue, kPluginUnloadRounds);
    ASSERT_NE(made.pen, nullptr);
    ASSERT_TRUE(WorkerTask::Post(queue, new Forever(queue, &stop, &reposts)));
    LogCapture logs;
    PenManagerST::GetInstance()->RemovePen(made.pen);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (IsLoaded("libKelvoSelectPen.so") && Clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(IsLoaded("libKelvoSelectPen.so"));
    const long whileClosing = reposts.load();
    stop = true;
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
    EXPECT_GT(whileClosing, 0);  // it was posting all along
    const auto lines = logs.Lines();
    const int unloaded = IndexOfPrefix(lines, kTag, "PenManagerST::unloadlibrary 0x");
    ASSERT_GE(unloaded, 0) << logs.Dump();
    const std::string last = "teardown task " + std::to_string(kPluginUnloadRounds) + " of " +
                             std::to_string(kPluginUnloadRounds) + " ran";
    EXPECT_LT(IndexOf(lines, "SelectPen", last), unloaded) << logs.Dump();
    EXPECT_GE(IndexOf(lines, "SelectPen", last), 0) << logs.Dump();
    int closes = 0;
    for (auto& line : logs.LinesWithTag(kTag)) closes += line.text.rfind("PenManagerST::unloadlibrary", 0) == 0;
    EXPECT_EQ(closes, 1) << logs.Dump();
    made.pool->Release();
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(queue));
}

}  // namespace
}  // namespace Kelvo

// Asked by the relay plug-in for the pen it hands out.
extern "C" KELVO_EXPORT Kelvo::IPen* KelvoTestRelayedPen() { return Kelvo::gRelayedPen; }
