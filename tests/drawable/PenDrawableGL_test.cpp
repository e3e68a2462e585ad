// The main-thread drawables: their interfaces' tables, canvas adoption and
// teardown against a real render thread and real canvases, and the
// operations of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DrawableFixtures.h"
#include "drawable/IBitmapSettable.h"
#include "graphics/GraphicsTestHooks.h"
#include "platform/MotionEvent.h"
#include "renderer/RendererTestHooks.h"
#include "testing/LogCapture.h"
#include "testing/VtableSlot.h"

namespace Kelvo {
namespace {

using KelvoStandIn::LiveBitmapCount;
using KelvoStandIn::LiveCanvasCount;
using KelvoStandIn::PostedTaskCount;
using KelvoStandIn::WaitForIdle;
using KelvoTesting::DrawableKind;
using KelvoTesting::DrawableUnderTest;
using KelvoTesting::EntryLog;
using KelvoTesting::Journal;
using KelvoTesting::JournalEvent;
using KelvoTesting::TracedCanvas;
using KelvoTesting::VirtualSlot;

// Priorities the captured log lines are matched against: error lines are counted per class tag,
// and every trace line on the debug tag must carry the second value.
constexpr int kError = 6;
constexpr int kDebug = 3;

// Pins each interface method to its slot in its virtual table. The first method listed for every
// interface is at slot 2, so two slots come before it in each table. Reordering or inserting a
// declaration in any of these interfaces shifts the later slots and fails this test.
TEST(DrawableInterfacesVtable, SlotsAreInTheFixedOrder) {
    EXPECT_EQ(VirtualSlot(&IPenDrawableGL::SetCanvas), 2);
    EXPECT_EQ(VirtualSlot(&IPenDrawableGL::GetCanvas), 3);
    EXPECT_EQ(VirtualSlot(&IPenDrawableGL::GetCanvasBitmapType), 4);
    EXPECT_EQ(VirtualSlot(&IPenDrawableGL::SetCanvasCleared), 5);
    EXPECT_EQ(VirtualSlot(&IPenDrawableGL::GetReferenceBitmapSettable), 6);
    EXPECT_EQ(VirtualSlot(&IPenDrawableGL::GetDepthMapBitmapSettable), 7);

    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::Draw), 2);
    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::Redraw), 3);
    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::EndStroke), 4);
    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::ClearStroke), 5);
    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::RedrawPen), 6);
    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::SetCopyPrevStroke), 7);
    EXPECT_EQ(VirtualSlot(&IPenStrokeDrawable::GetInitialToloerance), 8);

    EXPECT_EQ(VirtualSlot(&IPenPredictionDrawable::DrawPrediction), 2);
    EXPECT_EQ(VirtualSlot(&IPenPredictionDrawable::CalculateUpdateRect), 3);
    EXPECT_EQ(VirtualSlot(&IPenPredictionDrawable::ClearPrediction), 4);

    EXPECT_EQ(VirtualSlot(&IPenOutlineDrawable::DrawOutline), 2);
    EXPECT_EQ(VirtualSlot(&IPenOutlineDrawable::RedrawOutline), 3);
    EXPECT_EQ(VirtualSlot(&IPenOutlineDrawable::SetOutlineSize), 4);
    EXPECT_EQ(VirtualSlot(&IPenOutlineDrawable::GetOutlineSize), 5);
    EXPECT_EQ(VirtualSlot(&IPenOutlineDrawable::SetOutlineColor), 6);
    EXPECT_EQ(VirtualSlot(&IPenOutlineDrawable::GetOutlineColor), 7);

    EXPECT_EQ(VirtualSlot(&IPenPreviewDrawable::Draw), 2);
    EXPECT_EQ(VirtualSlot(&IPenPreviewDrawable::Redraw), 3);
    EXPECT_EQ(VirtualSlot(&IPenPreviewDrawable::DrawPreview), 4);

    EXPECT_EQ(VirtualSlot(&IPenTestDrawable::DrawTest), 2);

    EXPECT_EQ(VirtualSlot(&IReferenceBitmapSettable::SetReferenceBitmap), 2);
    EXPECT_EQ(VirtualSlot(&IDepthMapBitmapSettable::SetDepthMapBitmap), 2);
}

// A combined interface is IPenDrawableGL at offset 0 and the drawing
// interface right after it; a call through the second base must reach the
// whole object.
template <class Combined, class Second, class Fixture>
Second* SecondBaseOf(Fixture& drawable) {
    // Plain upcasts. Converting to IPenDrawableGL must leave the address unchanged, because it is
    // the first base.
    Combined* combined = &drawable;
    IPenDrawableGL* first = combined;
    Second* second = combined;
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(combined));
    // The drawing interface starts exactly one pointer's width after the start, so the first base
    // takes no more room than that.
    EXPECT_EQ(reinterpret_cast<char*>(second) - reinterpret_cast<char*>(combined),
              static_cast<std::ptrdiff_t>(sizeof(void*)));
    // Cross-casting from the second base back to the first base, and down to the fixture, shows
    // both bases belong to one complete object.
    EXPECT_EQ(dynamic_cast<IPenDrawableGL*>(second), first);
    EXPECT_EQ(dynamic_cast<Fixture*>(second), &drawable);
    return second;
}

// Builds a one-pointer move event whose current sample is (x, y) at time 1000 with pressure 1.
// Each history pair is added as a batched sample with times 990, 991 and so on. For example, {{-1,
// 8}} adds one sample at 990.
std::unique_ptr<MotionEvent> MakeEvent(double x, double y, const std::vector<std::pair<double, double>>& history) {
    MotionEvent::PointerProperties properties{0, 1};
    MotionEvent::PointerCoords coords{};
    coords.time = 1000;
    coords.pressure = 1.0f;
    coords.x = x;
    coords.y = y;
    std::unique_ptr<MotionEvent> event(
        new MotionEvent(1000, MotionEvent::ACTION_MOVE, 1, &properties, &coords, 0, 0, 0));
    long long time = 990;
    for (const auto& sample : history) event->AddBatch(time++, sample.first, sample.second, 1.0f, 0.0f, 0.0f, 0);
    return event;
}

// For each of the five fixtures, a call made through the drawing interface lands on the fixture
// itself, as lastSelf shows. The plain setters and getters read and write the same object.
TEST(DrawableInterfaces, EitherBaseReachesTheSameObject) {
    RectF rect{};
    {
        // A null twin and a null pool are enough here, because none of these calls reaches a twin
        // or posts work.
        KelvoTesting::TestStrokeDrawable d(nullptr, nullptr);
        IPenStrokeDrawable* s = SecondBaseOf<IPenStrokeDrawableGL, IPenStrokeDrawable>(d);
        EXPECT_TRUE(s->Draw(nullptr, &rect));
        EXPECT_EQ(d.lastSelf, &d);
        // The tolerance starts at 0, and the interface getter returns what the fixture's own
        // setter stored.
        EXPECT_EQ(s->GetInitialToloerance(), 0.0f);
        d.SetInitialTolerance(0.75f);
        EXPECT_EQ(s->GetInitialToloerance(), 0.75f);
        EXPECT_FALSE(d.CopyPrevStroke());
        s->SetCopyPrevStroke(true);
        EXPECT_TRUE(d.CopyPrevStroke());
        // The fixture does not override RedrawPen, yet the call returns true with a null event.
        EXPECT_TRUE(s->RedrawPen(nullptr, &rect));
    }
    {
        KelvoTesting::TestPredictionDrawable d(nullptr, nullptr);
        IPenPredictionDrawable* s = SecondBaseOf<IPenPredictionDrawableGL, IPenPredictionDrawable>(d);
        EXPECT_TRUE(s->ClearPrediction(&rect));
        EXPECT_EQ(d.lastSelf, &d);
        // The current sample is (3, 4) and the history is (-1, 8), so the box spans x from -1 to 3
        // and y from 4 to 8. That gives left -1 and bottom 8, the larger y.
        std::unique_ptr<MotionEvent> event = MakeEvent(3, 4, {{-1, 8}});
        s->CalculateUpdateRect(event.get(), &rect);
        EXPECT_EQ(rect.left, -1.0f);
        EXPECT_EQ(rect.bottom, 8.0f);
    }
    {
        KelvoTesting::TestOutlineDrawable d(nullptr, nullptr);
        IPenOutlineDrawable* s = SecondBaseOf<IPenOutlineDrawableGL, IPenOutlineDrawable>(d);
        EXPECT_TRUE(s->DrawOutline(nullptr, &rect));
        EXPECT_EQ(d.lastSelf, &d);
        EXPECT_EQ(d.GetOutlineSize(), 0.0f);
        EXPECT_EQ(d.GetOutlineColor(), 0);
        // Both outline setters report success, and the getters on the fixture then return the
        // stored values.
        EXPECT_TRUE(s->SetOutlineSize(4.5f));
        EXPECT_EQ(d.GetOutlineSize(), 4.5f);
        // An ARGB colour with a high alpha is a negative int: stored as it is.
        EXPECT_TRUE(s->SetOutlineColor(static_cast<int>(0x80FF0000u)));
        EXPECT_EQ(d.GetOutlineColor(), static_cast<int>(0x80FF0000u));
    }
    {
        KelvoTesting::TestPreviewDrawable d(nullptr, nullptr);
        IPenPreviewDrawable* s = SecondBaseOf<IPenPreviewDrawableGL, IPenPreviewDrawable>(d);
        EXPECT_TRUE(s->DrawPreview(&rect));
        EXPECT_EQ(d.lastSelf, &d);
    }
    {
        KelvoTesting::TestTestDrawable d(nullptr, nullptr);
        IPenTestDrawable* s = SecondBaseOf<IPenTestDrawableGL, IPenTestDrawable>(d);
        EXPECT_TRUE(s->DrawTest(&rect));
        EXPECT_EQ(d.lastSelf, &d);
    }
}

// One CalculateUpdateRect case: the current sample, the batched history before it, and the box
// expected over all of them.
struct UpdateRectCase {
    const char* name;
    double x, y;
    std::vector<std::pair<double, double>> history;
    RectF expected;
};

// Lets gtest show a case by its name alone in failure messages.
void PrintTo(const UpdateRectCase& c, std::ostream* os) { *os << c.name; }

class CalculateUpdateRectTest : public ::testing::TestWithParam<UpdateRectCase> {};

TEST_P(CalculateUpdateRectTest, IsTheBoxOfEverySample) {
    const UpdateRectCase& c = GetParam();
    KelvoTesting::TestPredictionDrawable drawable(nullptr, nullptr);
    std::unique_ptr<MotionEvent> event = MakeEvent(c.x, c.y, c.history);
    // Whatever the rectangle held before is replaced, not grown.
    RectF rect{-1000, -1000, 1000, 1000};
    // The rectangle is overwritten from the samples. For OnlyTheCurrentSample, all four edges
    // collapse onto the single point.
    drawable.CalculateUpdateRect(event.get(), &rect);
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
}

// Worked case HistoryWidensEveryEdge: the x values 5, 1 and 8 give left 1 and right 8; the y
// values 6, 9 and -2 give top -2 and bottom 9. In CoordinatesNarrowedToFloat the expected values
// are the doubles cast to float, so exact equality holds only if each coordinate is narrowed once.
INSTANTIATE_TEST_SUITE_P(
    Events, CalculateUpdateRectTest,
    ::testing::Values(
        UpdateRectCase{"OnlyTheCurrentSample", 2.5, -4, {}, RectF{2.5f, -4, 2.5f, -4}},
        UpdateRectCase{"HistoryWidensEveryEdge", 5, 6, {{1, 9}, {8, -2}}, RectF{1, -2, 8, 9}},
        UpdateRectCase{"CurrentSampleIsAnEdge", 10, 0, {{1, 5}, {4, 9}}, RectF{1, 0, 10, 9}},
        UpdateRectCase{"CoordinatesNarrowedToFloat",
                       0.1,
                       0.2,
                       {{0.3, 0.7}},
                       RectF{static_cast<float>(0.1), static_cast<float>(0.2), static_cast<float>(0.3),
                             static_cast<float>(0.7)}}),
    [](const ::testing::TestParamInfo<UpdateRectCase>& info) { return std::string(info.param.name); });

// A real render thread and a canvas pool for the drawables of one test.
class RenderThreadFixture {
protected:
    // Starts a real renderer, keeps its queue, and learns the id of the thread that runs that
    // queue's tasks, so later records can be checked against it.
    void StartRenderThread() {
        mThread.reset(RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
        ASSERT_TRUE(mThread->Start());
        mQueue = mThread->GetMsgQueue();
        // The id comes from a probe task posted to the queue. A default id means the queue did not
        // answer within 10 s.
        mRenderThread = KelvoTesting::ThreadOf(mQueue);
        ASSERT_NE(mRenderThread, std::thread::id());
        // Each test gets a fresh pool. The tests show it stays unbound, with a null queue, until a
        // canvas with a non-empty bitmap is announced.
        mPool = new PenGLDataManager();
    }
    // Runs at test end. Every canvas and bitmap a test creates must be released by then, or the
    // live counts fail.
    void EndRenderThread() {
        ReleasePool();
        ASSERT_TRUE(WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0);
        EXPECT_EQ(LiveBitmapCount(), 0);
    }
    // Clearing mPool makes a second call harmless, so a test may release the pool early and
    // TearDown then skips it.
    void ReleasePool() {
        if (mPool) mPool->Release();
        mPool = nullptr;
        // Drains the queue so that whatever the release posted there has run before anything is
        // counted.
        ASSERT_TRUE(WaitForIdle(mQueue));
    }
    // A real canvas with width x height pixels (a zero side gives 0 x 0); the
    // caller holds its one reference.
    static IKVPenCanvas* NewCanvas(IGLMsgQueue* queue, int width, int height) {
        IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(queue, width, height, nullptr, false, 0, false);
        IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 0);
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        return canvas;
    }

    std::unique_ptr<RenderThreadGL> mThread;
    IGLMsgQueue* mQueue = nullptr;
    std::thread::id mRenderThread;
    PenGLDataManager* mPool = nullptr;
    Journal mJournal;
    KelvoTesting::LogCapture mLogs;
};

// Runs once per entry of kDrawableKinds. Each test gets a new render thread, a new pool, and a
// drawable whose twin writes to mJournal.
class DrawableSetCanvasTest : public ::testing::TestWithParam<DrawableKind>, public RenderThreadFixture {
protected:
    void SetUp() override {
        StartRenderThread();
        mDrawable = GetParam().make(&mJournal, mPool);
    }
    void TearDown() override {
        // Destroying before reset lets the twin and canvas teardown be posted while the queue
        // still runs. EndRenderThread then waits for it and checks that nothing is left alive.
        if (mDrawable) mDrawable->Destroy();
        mDrawable.reset();
        EndRenderThread();
    }
    IPenDrawableGL* Drawable() { return mDrawable->Drawable(); }
    // Builds the error text, the SetCanvas signature plus one space and the reason, such as
    // "virtual bool Kelvo::PenStrokeDrawableGL::SetCanvas(Kelvo::IKVPenCanvas *) canvas is
    // NULL!!!".
    std::string Error(const char* what) const { return GetParam().SetCanvasSignature() + " " + what; }
    // Counts every captured line carrying the class's tag, whatever its priority or text, so an
    // unexpected error of any kind shows up.
    int ErrorCount() const { return static_cast<int>(mLogs.LinesWithTag(GetParam().className).size()); }
    // Checks one announcement: it reached this drawable's twin with the bitmap's width and height
    // and the canvas's queue, and it ran on a render thread.
    void ExpectAnnounced(const JournalEvent& e, int width, int height, IGLMsgQueue* queue) {
        EXPECT_EQ(e.what, "OnSetCanvas");
        EXPECT_EQ(e.subject, static_cast<const void*>(mDrawable->Twin()));
        EXPECT_EQ(e.width, width);
        EXPECT_EQ(e.height, height);
        EXPECT_EQ(e.queue, queue);
        EXPECT_TRUE(e.onRenderThread);
    }

    std::unique_ptr<DrawableUnderTest> mDrawable;
};

TEST_P(DrawableSetCanvasTest, NewDrawableHasNoCanvasAndOffersNoBitmapTargets) {
    EXPECT_EQ(Drawable()->GetCanvas(), nullptr);
    // A drawable without a canvas reports bitmap type 1. Clearing with no canvas leaves it without
    // one.
    EXPECT_EQ(Drawable()->GetCanvasBitmapType(), 1);
    EXPECT_EQ(Drawable()->GetReferenceBitmapSettable(), nullptr);
    EXPECT_EQ(Drawable()->GetDepthMapBitmapSettable(), nullptr);
    Drawable()->SetCanvasCleared();
    EXPECT_EQ(Drawable()->GetCanvas(), nullptr);
}

TEST_P(DrawableSetCanvasTest, AdoptsTheCanvasAndTellsTheTwinOnTheRenderThread) {
    IKVPenCanvas* canvas = NewCanvas(mQueue, 64, 32);
    // The baseline is taken after the canvas exists, so only the posts made by SetCanvas are
    // counted.
    const long long posted = PostedTaskCount(mQueue);
    EXPECT_TRUE(Drawable()->SetCanvas(canvas));
    EXPECT_EQ(Drawable()->GetCanvas(), canvas);
    // Adoption takes a second reference, beside the test's creation reference.
    EXPECT_EQ(canvas->GetRefCount(), 2);
    // A canvas with a non-empty bitmap binds the pool to that canvas's queue.
    EXPECT_EQ(mPool->GetMsgQueue(), mQueue);
    // Exactly one task is posted, the announcement, and it is checked after the queue drains.
    EXPECT_EQ(PostedTaskCount(mQueue), posted + 1);
    ASSERT_TRUE(WaitForIdle(mQueue));
    const std::vector<JournalEvent> events = mJournal.Events();
    ASSERT_EQ(events.size(), 1u);
    ExpectAnnounced(events[0], 64, 32, mQueue);
    EXPECT_EQ(events[0].thread, mRenderThread);
    EXPECT_EQ(ErrorCount(), 0) << mLogs.Dump();

    // The same canvas again changes nothing.
    EXPECT_TRUE(Drawable()->SetCanvas(canvas));
    EXPECT_EQ(PostedTaskCount(mQueue), posted + 1);
    EXPECT_EQ(canvas->GetRefCount(), 2);
    EXPECT_EQ(Drawable()->GetCanvas(), canvas);
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(mJournal.Events().size(), 1u);

    // Destroy drops the drawable's reference through the queue. Once the queue drains, only the
    // test's own reference remains, which ReleaseCanvas then returns.
    mDrawable->Destroy();
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(canvas->GetRefCount(), 1);
    KVGraphicsFactory::ReleaseCanvas(canvas);
}

TEST_P(DrawableSetCanvasTest, ReplacedCanvasIsReleasedOnItsOwnQueueBeforeTheNewOneIsAnnounced) {
    std::unique_ptr<RenderThreadGL> other(
        RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
    ASSERT_TRUE(other->Start());
    IGLMsgQueue* otherQueue = other->GetMsgQueue();
    // A second renderer, so the old and new canvases live on different queues and threads.
    const std::thread::id otherThread = KelvoTesting::ThreadOf(otherQueue);
    std::vector<std::string> posts;
    // Both recording queues append to the one vector in posting order. This shows which queue each
    // post made by SetCanvas went to.
    KelvoTesting::RecordingQueue queueA("A", mQueue, &posts);
    KelvoTesting::RecordingQueue queueB("B", otherQueue, &posts);
    {
        // Each TracedCanvas keeps its canvas's creation reference and returns it when the block
        // ends, before the fixture checks the live counts.
        TracedCanvas a(NewCanvas(&queueA, 40, 30), &mJournal);
        TracedCanvas b(NewCanvas(&queueB, 20, 10), &mJournal);
        ASSERT_TRUE(Drawable()->SetCanvas(&a));
        ASSERT_TRUE(WaitForIdle(mQueue));
        // Clearing drops the first adoption's records, so only the replacement's effects are
        // checked.
        mJournal.Clear();
        posts.clear();

        EXPECT_TRUE(Drawable()->SetCanvas(&b));
        EXPECT_EQ(Drawable()->GetCanvas(), &b);
        // Replacing a posts the release of a to a's own queue first, then the announcement of b to
        // b's queue.
        EXPECT_EQ(posts, (std::vector<std::string>{"A", "B"}));
        ASSERT_TRUE(WaitForIdle(mQueue));
        ASSERT_TRUE(WaitForIdle(otherQueue));

        const std::vector<JournalEvent> events = mJournal.Events();
        ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(mJournal.Whats());
        // The two records were written by different threads, so their order in the journal is not
        // fixed. They are picked out by their what field instead.
        const bool releaseFirst = events[0].what == "canvas released";
        const JournalEvent& release = events[releaseFirst ? 0 : 1];
        const JournalEvent& announce = events[releaseFirst ? 1 : 0];
        EXPECT_EQ(release.what, "canvas released");
        EXPECT_EQ(release.subject, static_cast<const void*>(&a));
        EXPECT_EQ(release.thread, mRenderThread);
        ExpectAnnounced(announce, 20, 10, &queueB);
        EXPECT_EQ(announce.thread, otherThread);
        // a is back to the one reference its TracedCanvas holds, and b holds the drawable's
        // reference as well.
        EXPECT_EQ(a.GetRefCount(), 1);
        EXPECT_EQ(b.GetRefCount(), 2);

        // The pool serves the queue it was first bound to; it ends there too.
        mDrawable->Destroy();
        mDrawable.reset();
        // Released here rather than in TearDown. ReleasePool clears mPool, so the later call skips
        // it.
        ReleasePool();
        // b's last release runs on b's own queue, so that queue is drained before b's count is
        // read.
        ASSERT_TRUE(WaitForIdle(otherQueue));
        EXPECT_EQ(b.GetRefCount(), 1);
    }
}

TEST_P(DrawableSetCanvasTest, BitmapWithOneZeroSideIsAdoptedAndAnnounced) {
    // Only one side is zero in each case: first 0 x 100, then 100 x 0.
    for (const auto& size : {std::pair<int, int>{0, 100}, std::pair<int, int>{100, 0}}) {
        SCOPED_TRACE(::testing::Message() << size.first << " x " << size.second);
        // A local pool and journal per size, so each round starts with an unbound pool and an
        // empty record.
        PenGLDataManager* pool = new PenGLDataManager();
        Journal journal;
        std::unique_ptr<DrawableUnderTest> drawable = GetParam().make(&journal, pool);
        // NewCanvas would give a bitmap with a zero side the size 0 x 0, so SizedBitmap is used to
        // keep the other side as given.
        KelvoTesting::SizedBitmap bitmap(mQueue, size.first, size.second);
        IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(mQueue, &bitmap, 0);

        EXPECT_TRUE(drawable->Drawable()->SetCanvas(canvas));
        EXPECT_EQ(drawable->Drawable()->GetCanvas(), canvas);
        EXPECT_EQ(pool->GetMsgQueue(), mQueue);
        ASSERT_TRUE(WaitForIdle(mQueue));
        const std::vector<JournalEvent> events = journal.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].what, "OnSetCanvas");
        EXPECT_EQ(events[0].subject, static_cast<const void*>(drawable->Twin()));
        // The announcement carries the zero side unchanged. Only 0 x 0 counts as empty.
        EXPECT_EQ(events[0].width, size.first);
        EXPECT_EQ(events[0].height, size.second);
        EXPECT_EQ(events[0].queue, mQueue);
        EXPECT_EQ(ErrorCount(), 0) << mLogs.Dump();

        drawable->Destroy();
        drawable.reset();
        // The pool is released before the drain, so its work has run before the counts are read.
        pool->Release();
        ASSERT_TRUE(WaitForIdle(mQueue));
        EXPECT_EQ(canvas->GetRefCount(), 1);
        KVGraphicsFactory::ReleaseCanvas(canvas);
        // The canvas took a reference on the bitmap and returned it when released, so the count is
        // back at its initial 1.
        EXPECT_EQ(bitmap.GetRefCount(), 1);
    }
}

TEST_P(DrawableSetCanvasTest, EmptyBitmapKeepsTheCanvasButTellsNobody) {
    IKVPenCanvas* canvas = NewCanvas(mQueue, 0, 0);
    const long long posted = PostedTaskCount(mQueue);
    EXPECT_TRUE(Drawable()->SetCanvas(canvas));
    EXPECT_EQ(Drawable()->GetCanvas(), canvas);
    EXPECT_EQ(canvas->GetRefCount(), 2);
    // An empty bitmap leaves the pool unbound and posts nothing. The canvas is still held, and one
    // error is logged.
    EXPECT_EQ(mPool->GetMsgQueue(), nullptr);
    EXPECT_EQ(PostedTaskCount(mQueue), posted);
    EXPECT_EQ(mLogs.Count(kError, GetParam().className, Error("bitmap width and height is 0!!!")), 1)
        << mLogs.Dump();
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_TRUE(mJournal.Events().empty());

    // Without a bound pool the teardown is direct.
    mDrawable->Destroy();
    // With no bound pool the reference is dropped inside Destroy, so it is checked without
    // waiting.
    EXPECT_EQ(canvas->GetRefCount(), 1);
    KVGraphicsFactory::ReleaseCanvas(canvas);
}

TEST_P(DrawableSetCanvasTest, NullCanvasReleasesTheCurrentOne) {
    TracedCanvas canvas(NewCanvas(mQueue, 8, 8), &mJournal);
    ASSERT_TRUE(Drawable()->SetCanvas(&canvas));
    ASSERT_TRUE(WaitForIdle(mQueue));
    mJournal.Clear();

    // A null canvas still returns true and logs one error. The release of the held canvas is
    // posted and runs on the render thread.
    EXPECT_TRUE(Drawable()->SetCanvas(nullptr));
    EXPECT_EQ(Drawable()->GetCanvas(), nullptr);
    EXPECT_EQ(mLogs.Count(kError, GetParam().className, Error("canvas is NULL!!!")), 1) << mLogs.Dump();
    ASSERT_TRUE(WaitForIdle(mQueue));
    const std::vector<JournalEvent> events = mJournal.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "canvas released");
    EXPECT_EQ(events[0].thread, mRenderThread);
    EXPECT_EQ(canvas.GetRefCount(), 1);

    // Null again is the current canvas: nothing to do, nothing logged.
    const long long posted = PostedTaskCount(mQueue);
    EXPECT_TRUE(Drawable()->SetCanvas(nullptr));
    EXPECT_EQ(PostedTaskCount(mQueue), posted);
    // The second null logged nothing more, so the class's error count is still the one from the
    // first null.
    EXPECT_EQ(ErrorCount(), 1) << mLogs.Dump();
}

TEST_P(DrawableSetCanvasTest, CanvasWithoutQueueIsRefusedAndTheCurrentOneReleased) {
    TracedCanvas canvas(NewCanvas(mQueue, 8, 8), &mJournal);
    // A canvas whose queue is null: the drawable refuses it.
    IKVPenCanvas* orphan = NewCanvas(nullptr, 8, 8);
    ASSERT_TRUE(Drawable()->SetCanvas(&canvas));
    ASSERT_TRUE(WaitForIdle(mQueue));
    mJournal.Clear();

    // The refusal returns false, keeps no reference on the orphan, and still releases the canvas
    // held before.
    EXPECT_FALSE(Drawable()->SetCanvas(orphan));
    EXPECT_EQ(Drawable()->GetCanvas(), nullptr);
    EXPECT_EQ(orphan->GetRefCount(), 1);
    EXPECT_EQ(mLogs.Count(kError, GetParam().className, Error("msgQueue is NULL!!!")), 1) << mLogs.Dump();
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(mJournal.Whats(), std::vector<std::string>{"canvas released"});
    EXPECT_EQ(canvas.GetRefCount(), 1);

    // The drawable no longer holds either, so its teardown leaves both alone.
    mDrawable->Destroy();
    ASSERT_TRUE(WaitForIdle(mQueue));
    EXPECT_EQ(canvas.GetRefCount(), 1);
    EXPECT_EQ(orphan->GetRefCount(), 1);
    // The orphan's count was never raised, so the test's own release is its last one.
    KVGraphicsFactory::ReleaseCanvas(orphan);
}

// Without a pool, destroy() would end the twin at once on the caller's
// thread, under whatever was queued for it: a usable canvas is refused, so
// nothing is ever queued for such a twin.
TEST_P(DrawableSetCanvasTest, CanvasIsRefusedWithoutAPool) {
    // A drawable made with no pool.
    Journal journal;
    std::unique_ptr<DrawableUnderTest> drawable = GetParam().make(&journal, nullptr);
    IKVPenCanvas* canvas = NewCanvas(mQueue, 16, 16);
    const long long posted = PostedTaskCount(mQueue);
    EXPECT_FALSE(drawable->Drawable()->SetCanvas(canvas));
    EXPECT_EQ(drawable->Drawable()->GetCanvas(), nullptr);
    // The refused canvas gets no reference, and nothing is posted for it.
    EXPECT_EQ(canvas->GetRefCount(), 1);
    EXPECT_EQ(PostedTaskCount(mQueue), posted);
    EXPECT_EQ(mLogs.Count(kError, GetParam().className, Error("data manager is NULL!!!")), 1) << mLogs.Dump();
    drawable->Destroy();
    // With no pool, Destroy ends the twin at once on this thread: OnDestroy and then deletion,
    // both before Destroy returns.
    EXPECT_EQ(journal.Whats(), (std::vector<std::string>{"OnDestroy", "deleted"}));
    KVGraphicsFactory::ReleaseCanvas(canvas);
}

TEST_P(DrawableSetCanvasTest, EveryCallIsTracedOnTheDebugLog) {
    IKVPenCanvas* canvas = NewCanvas(mQueue, 8, 8);
    // Three calls: a new canvas, the same canvas again, then null.
    ASSERT_TRUE(Drawable()->SetCanvas(canvas));
    ASSERT_TRUE(Drawable()->SetCanvas(canvas));
    ASSERT_TRUE(Drawable()->SetCanvas(nullptr));

    std::vector<std::string> expected;
    const std::string signature = GetParam().SetCanvasSignature();
    // Each kind's entry trace: none at all, the bare signature once per call, or the signature
    // followed by " canvas " and the canvas pointer printed with %p, null for the third call.
    switch (GetParam().entryLog) {
        case EntryLog::kNone:
            break;
        case EntryLog::kSignature:
            expected.assign(3, signature);
            break;
        case EntryLog::kSignatureAndCanvas:
            expected.assign(2, signature + " canvas " + KelvoTesting::PointerText(canvas));
            expected.push_back(signature + " canvas " + KelvoTesting::PointerText(nullptr));
            break;
    }
    std::vector<std::string> traced;
    // Every line on the trace tag must be at debug priority. Its text is collected in order and
    // compared as a whole.
    for (const KelvoTesting::LogLine& line : mLogs.LinesWithTag("kel_log")) {
        EXPECT_EQ(line.priority, kDebug);
        traced.push_back(line.text);
    }
    EXPECT_EQ(traced, expected);

    // The release posted by the null call must have run before the test returns its own reference.
    ASSERT_TRUE(WaitForIdle(mQueue));
    KVGraphicsFactory::ReleaseCanvas(canvas);
}

// One instantiation per drawable kind, each named by its name field, for example
// Drawables/DrawableSetCanvasTest.X/Stroke.
INSTANTIATE_TEST_SUITE_P(
    Drawables, DrawableSetCanvasTest, ::testing::ValuesIn(KelvoTesting::kDrawableKinds),
    [](const ::testing::TestParamInfo<DrawableKind>& info) { return std::string(info.param.name); });

// Where destroy() finds its queue: the pool's, bound by an announced canvas;
// a pool never bound (the canvas's bitmap is empty); or no pool at all (the
// canvas is then refused, and only the twin is ended).
enum class Teardown { kPoolQueue, kUnboundPool, kNoPool };

void PrintTo(Teardown t, std::ostream* os) {
    *os << (t == Teardown::kPoolQueue ? "PoolQueue" : t == Teardown::kUnboundPool ? "UnboundPool" : "NoPool");
}

// Every kind with every teardown: 5 x 3 = 15 instantiations.
class DrawableDestroyTest : public ::testing::TestWithParam<std::tuple<DrawableKind, Teardown>>,
                            public RenderThreadFixture {
protected:
    void SetUp() override { StartRenderThread(); }
    void TearDown() override { EndRenderThread(); }
};

TEST_P(DrawableDestroyTest, EndsTheTwinThenReleasesTheCanvasEachOnce) {
    const DrawableKind& kind = std::get<0>(GetParam());
    const Teardown teardown = std::get<1>(GetParam());
    // Only an announced canvas binds the pool, so only then is the teardown posted rather than run
    // at once.
    const bool queued = teardown == Teardown::kPoolQueue;
    // A 0 x 0 canvas is adopted but leaves the pool unbound.
    const int side = teardown == Teardown::kUnboundPool ? 0 : 16;

    auto canvas = std::make_unique<TracedCanvas>(NewCanvas(mQueue, side, side), &mJournal);
    std::unique_ptr<DrawableUnderTest> drawable =
        kind.make(&mJournal, teardown == Teardown::kNoPool ? nullptr : mPool);
    const void* twin = drawable->Twin();
    // Without a pool the canvas is refused and SetCanvas returns false. The tests above show it is
    // adopted in the other two cases.
    const bool adopted = teardown != Teardown::kNoPool;
    ASSERT_EQ(drawable->Drawable()->SetCanvas(canvas.get()), adopted);
    ASSERT_TRUE(WaitForIdle(mQueue));
    ASSERT_EQ(mPool->GetMsgQueue(), queued ? mQueue : nullptr);
    mJournal.Clear();

    // Held, so that the posted teardown is still waiting when the drawable is
    // deleted.
    KelvoTesting::RenderGate gate;
    // The holding task is posted first, so every task Destroy posts queues up behind it.
    ASSERT_TRUE(gate.Close(mQueue));
    const long long posted = PostedTaskCount(mQueue);
    drawable->Destroy();
    // A bound pool makes Destroy post three tasks. The other two teardowns post none.
    const long long expectedPosts = posted + (queued ? 3 : 0);
    EXPECT_EQ(PostedTaskCount(mQueue), expectedPosts);
    // The canvas and twin pointers are cleared at once, even while the teardown work still waits.
    EXPECT_EQ(drawable->Drawable()->GetCanvas(), nullptr);
    EXPECT_EQ(drawable->Twin(), nullptr);
    if (queued) {
        EXPECT_TRUE(mJournal.Events().empty());
    }

    // A second Destroy posts nothing more and changes nothing.
    drawable->Destroy();
    EXPECT_EQ(PostedTaskCount(mQueue), expectedPosts);
    EXPECT_EQ(drawable->Drawable()->GetCanvas(), nullptr);
    // The drawable is deleted before the gate opens, so the queued teardown must then run without
    // it.
    drawable.reset();
    gate.Open();
    ASSERT_TRUE(WaitForIdle(mQueue));

    const std::vector<JournalEvent> events = mJournal.Events();
    // The twin's OnDestroy comes before its deletion, and the canvas release comes last, only when
    // the canvas was adopted.
    std::vector<std::string> expected{"OnDestroy", "deleted"};
    if (adopted) expected.push_back("canvas released");
    ASSERT_EQ(mJournal.Whats(), expected);
    EXPECT_EQ(events[0].subject, twin);
    EXPECT_EQ(events[1].subject, twin);
    if (adopted) {
        EXPECT_EQ(events[2].subject, static_cast<const void*>(canvas.get()));
    }
    // Queued teardown runs on the render thread. Otherwise everything ran inside Destroy on the
    // test thread.
    const std::thread::id expectedThread = queued ? mRenderThread : std::this_thread::get_id();
    for (const JournalEvent& e : events) EXPECT_EQ(e.thread, expectedThread) << e.what;

    // Only the TracedCanvas's creation reference is left, and deleting it must leave no canvas or
    // bitmap alive.
    EXPECT_EQ(canvas->GetRefCount(), 1);
    canvas.reset();
    EXPECT_EQ(LiveCanvasCount(), 0);
    EXPECT_EQ(LiveBitmapCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drawables, DrawableDestroyTest,
    ::testing::Combine(::testing::ValuesIn(KelvoTesting::kDrawableKinds),
                       ::testing::Values(Teardown::kPoolQueue, Teardown::kUnboundPool, Teardown::kNoPool)),
    [](const ::testing::TestParamInfo<std::tuple<DrawableKind, Teardown>>& info) {
        // Names the instantiation by kind and teardown, for example "Stroke_PoolQueue".
        std::ostringstream name;
        name << std::get<0>(info.param).name << "_";
        PrintTo(std::get<1>(info.param), &name);
        return name.str();
    });

// Each kind of drawable, on a thread of its own, replaces its canvas over and
// over (canvases shared by all of them, fresh canvases it alone holds, null)
// while the one render thread runs the releases of the canvases replaced
// before, deletes the fresh ones and announces the new ones to the twins.
class DrawableCanvasStressTest : public ::testing::Test, public RenderThreadFixture {
protected:
    void SetUp() override { StartRenderThread(); }
    void TearDown() override { EndRenderThread(); }
};

TEST_F(DrawableCanvasStressTest, EveryKindReplacesCanvasesWhileTheirReleasesRun) {
    constexpr int kRounds = 3000;
    constexpr size_t kKinds = std::size(KelvoTesting::kDrawableKinds);
    // The empty one is adopted but never announced.
    const int sizes[][2] = {{16, 16}, {32, 8}, {8, 32}, {0, 0}, {24, 24}};
    // Shared canvases journal to one record, so their releases can be totalled across all workers.
    Journal sharedJournal;
    std::vector<std::unique_ptr<TracedCanvas>> shared;
    for (const auto& size : sizes)
        shared.push_back(std::make_unique<TracedCanvas>(NewCanvas(mQueue, size[0], size[1]), &sharedJournal));
    // Seven choices: picks 0 to 4 are the shared canvases, 5 is a fresh canvas, and 6 is null.
    const int choices = static_cast<int>(shared.size()) + 2;  // + a fresh canvas, + null

    struct Outcome {
        int announced = 0;
        int sharedReleases = 0;
        int misplaced = 0;
    };
    // One journal per kind, for its twin's records only.
    std::vector<Journal> journals(kKinds);
    std::promise<void> go;
    // Every worker waits on this future, so all of them start replacing at the same moment.
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<Outcome>> workers;
    for (size_t k = 0; k < kKinds; ++k) {
        // Captures this frame by reference, including shared, journals and the fixture's queue.
        workers.push_back(std::async(std::launch::async, [&, k] {
            start.wait();
            Outcome out;
            // Each worker has its own pool, which is bound by its first non-empty canvas.
            auto* pool = new PenGLDataManager();
            std::unique_ptr<DrawableUnderTest> drawable = KelvoTesting::kDrawableKinds[k].make(&journals[k], pool);
            IKVPenCanvas* current = nullptr;
            bool currentShared = false;
            unsigned seed = static_cast<unsigned>(k) + 1;
            for (int i = 0; i < kRounds; ++i) {
                // A linear congruential step with a per-kind seed, so each kind's sequence repeats
                // from run to run. For k = 0 the seed 1 becomes 1103527590, shifted right by 16
                // gives 16838, and 16838 % 7 = 3, which picks the shared 0 x 0 canvas.
                seed = seed * 1103515245u + 12345u;
                const int pick = static_cast<int>((seed >> 16) % static_cast<unsigned>(choices));
                IKVPenCanvas* canvas = nullptr;
                const bool fresh = pick == choices - 2;
                if (pick < choices - 2) canvas = shared[pick].get();
                if (fresh) canvas = NewCanvas(mQueue, 12, 12);
                // Outcomes are predicted before the call. A real change releases a shared canvas
                // held before, and announces the new canvas only if its bitmap has width. Fresh
                // canvases are not traced, so their releases are not counted.
                if (canvas != current) {
                    if (currentShared) ++out.sharedReleases;
                    if (canvas != nullptr && canvas->GetBitmap()->GetWidth() > 0) ++out.announced;
                }
                drawable->Drawable()->SetCanvas(canvas);
                // The drawable's reference is now the only one: the release
                // posted at the next replacement deletes it on the render thread.
                if (fresh) KVGraphicsFactory::ReleaseCanvas(canvas);
                // Also counts a null pick, for which GetCanvas must return null.
                if (drawable->Drawable()->GetCanvas() != canvas) ++out.misplaced;
                current = canvas;
                currentShared = pick < choices - 2;
            }
            // Destroy releases a shared canvas still held at the end, so it counts as one more
            // release.
            if (currentShared) ++out.sharedReleases;
            drawable->Destroy();
            drawable.reset();
            // The pool is released only after the drawable has been destroyed and deleted.
            pool->Release();
            return out;
        }));
    }
    go.set_value();

    // One deadline covers all the workers together, not 60 s each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<Outcome> outcomes;
    for (auto& worker : workers) {
        if (worker.wait_until(deadline) != std::future_status::ready) {
            // The workers use this frame and cannot be joined; end rather than hang.
            std::fprintf(stderr, "drawable workers did not finish within 60 s (deadlock?)\n");
            std::abort();
        }
        outcomes.push_back(worker.get());
    }
    // A longer drain, for the backlog of releases the workers posted.
    ASSERT_TRUE(WaitForIdle(mQueue, 20000));

    int sharedReleases = 0;
    for (size_t k = 0; k < kKinds; ++k) {
        SCOPED_TRACE(KelvoTesting::kDrawableKinds[k].name);
        EXPECT_EQ(outcomes[k].misplaced, 0);
        int announced = 0, elsewhere = 0;
        const std::vector<JournalEvent> events = journals[k].Events();
        for (const JournalEvent& e : events) {
            if (e.what == "OnSetCanvas") ++announced;
            // Every twin record, whether announcement, OnDestroy or deletion, must have been
            // written on the one render thread.
            if (e.thread != mRenderThread) ++elsewhere;
        }
        EXPECT_EQ(announced, outcomes[k].announced);
        EXPECT_EQ(elsewhere, 0);
        // Each twin's record ends with OnDestroy followed by its deletion.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2].what, "OnDestroy");
        EXPECT_EQ(events.back().what, "deleted");
        sharedReleases += outcomes[k].sharedReleases;
    }
    const std::vector<JournalEvent> releases = sharedJournal.Events();
    // Each predicted shared release was journalled exactly once, and every one of them ran on the
    // render thread.
    EXPECT_EQ(static_cast<int>(releases.size()), sharedReleases);
    int releasedElsewhere = 0;
    for (const JournalEvent& e : releases) releasedElsewhere += e.thread != mRenderThread;
    EXPECT_EQ(releasedElsewhere, 0);
    for (const auto& canvas : shared) EXPECT_EQ(canvas->GetRefCount(), 1);
    // Only the five shared canvases are still alive. Every fresh canvas was deleted by the release
    // posted at its replacement or by the teardown.
    EXPECT_EQ(LiveCanvasCount(), static_cast<int>(shared.size()));
    shared.clear();
}

}  // namespace
}  // namespace Kelvo
