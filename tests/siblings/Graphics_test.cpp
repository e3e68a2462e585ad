// The stand-in bitmaps and pen canvases: uploads on the render thread,
// ReadPixels ordering and layout, sizes, and reference counting.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drawable/ITask.h"
#include "graphics/GraphicsTestHooks.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/Threads.h"
#include "renderer/RendererTestHooks.h"
#include "testing/LogCapture.h"

namespace {

using Kelvo::IGLMsgQueue;
using Kelvo::IKVBitmap;
using Kelvo::IKVPenCanvas;
using Kelvo::ITask;
using Kelvo::KVGraphicsFactory;
using Kelvo::Rect;

// Wraps any callable as an ITask, so the tests can post lambdas to the render thread's queue; run
// calls the stored function on whichever thread runs the task.
class FunctionTask final : public ITask {
public:
    explicit FunctionTask(std::function<void()> work) : mWork(std::move(work)) {}
    void run() override { mWork(); }

private:
    std::function<void()> mWork;
};

// Marker written into every read buffer before a read: any slot still holding it afterwards was
// never written by ReadPixels.
constexpr uint32_t kUnwritten = 0xDEADBEEFu;

// A started render thread, and live-object counts that must be back where
// they were when the test ends.
class GraphicsTest : public ::testing::Test {
protected:
    // The counts are taken as a baseline, so TearDown checks that this test gave back what it made
    // rather than that none are live at all.
    void SetUp() override {
        mLiveBitmaps = KelvoStandIn::LiveBitmapCount();
        mLiveCanvases = KelvoStandIn::LiveCanvasCount();
        mThread = Kelvo::RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", Kelvo::RenderThreadGL::PRIORITY_NORMAL);
        // If Start fails, gtest skips the test body but still runs TearDown, which deletes the
        // thread.
        ASSERT_TRUE(mThread->Start());
        mQueue = mThread->GetMsgQueue();
    }
    void TearDown() override {
        delete mThread;  // runs what is still queued
        // The counts are checked only after the thread is deleted, because queued tasks such as
        // uploads or posted releases may still hold references until they run.
        EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), mLiveBitmaps);
        EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), mLiveCanvases);
    }

    // An ASSERT inside a void helper only returns from the helper, so a refused post fails the
    // test but does not stop the caller.
    void Post(std::function<void()> work) { ASSERT_TRUE(mQueue->PostTask(new FunctionTask(std::move(work)))); }

    // Keeps the render thread busy until the returned promise is set.
    std::shared_ptr<std::promise<void>> Block() {
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opened = gate->get_future().share();
        // The wait is bounded at ten seconds, so a test that fails before setting the gate does
        // not hold the render thread forever. The shared_future is copied into the lambda, so it
        // stays valid after Block returns.
        Post([opened] { opened.wait_for(std::chrono::seconds(10)); });
        return gate;
    }

    Kelvo::RenderThreadGL* mThread = nullptr;
    IGLMsgQueue* mQueue = nullptr;
    int mLiveBitmaps = 0;
    int mLiveCanvases = 0;
};

// Every pixel is opaque and each one differs. For example, i = 2 gives 2 * 0x010203 + 1 =
// 0x020407, so the pixel is 0xFF020407.
std::vector<uint32_t> Pattern(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u + 1);
    return pixels;
}

std::vector<uint32_t> ReadAll(IKVBitmap* bitmap) {
    // The buffer starts as markers, so a pixel the read skipped shows up in the comparison.
    // EXPECT_TRUE records a refused read and still returns the buffer.
    std::vector<uint32_t> out(static_cast<size_t>(bitmap->GetWidth()) * bitmap->GetHeight(), kUnwritten);
    EXPECT_TRUE(bitmap->ReadPixels(Rect{0, 0, bitmap->GetWidth(), bitmap->GetHeight()}, out.data()));
    return out;
}

TEST_F(GraphicsTest, UploadCopiesTheCallersPixelsOnTheRenderThread) {
    std::vector<uint32_t> source = Pattern(4, 3);
    // The gate is set up before the bitmap, so the upload task queues behind the held thread and
    // cannot run before the checks below.
    auto gate = Block();
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 4, 3, source.data(), false, 1, false);
    // The render thread is held, so reading here races with nothing.
    EXPECT_EQ(bitmap->GetPixels()[0], 0u) << "uploaded before the render thread ran";
    // The copy is taken when the task runs, so a change made before then
    // lands in the bitmap: the caller's buffer must live until the upload.
    source[5] = 0xFF123456u;
    bool uploadedBeforeNextTask = false;
    // This task is queued after the upload, so it runs only once the upload has run. It checks
    // both that the edited pixel arrived and that it arrived on the render thread.
    Post([&] { uploadedBeforeNextTask = bitmap->GetPixels()[5] == 0xFF123456u && Kelvo::IsRenderThread(); });
    gate->set_value();

    // ReadAll waits for the queued upload, so this compares the bitmap with the buffer as it stood
    // when the upload ran, including the edit.
    EXPECT_EQ(ReadAll(bitmap), source);
    EXPECT_TRUE(uploadedBeforeNextTask);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

struct CopyAtOnceCase {
    const char* testName;
    bool withQueue;  // and the queue refuses posts
};

// gtest prints a parameter through this function, so failures name the case instead of dumping its
// bytes.
void PrintTo(const CopyAtOnceCase& c, std::ostream* os) { *os << c.testName; }

class UploadWithoutRenderThread : public GraphicsTest, public ::testing::WithParamInterface<CopyAtOnceCase> {};

TEST_P(UploadWithoutRenderThread, CopiesAtOnce) {
    IGLMsgQueue* queue = GetParam().withQueue ? mQueue : nullptr;
    // With posts refused, CreateBitmap cannot queue the upload and has to copy the pixels before
    // it returns.
    if (queue != nullptr) KelvoStandIn::SetRefusePosts(queue, true);
    const std::vector<uint32_t> expected = Pattern(3, 2);
    auto source = std::make_unique<std::vector<uint32_t>>(expected);
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(queue, 3, 2, source->data(), false, 1, false);
    source.reset();  // a later copy from it would read freed memory
    // Posting is restored before the reads and before TearDown, so later work sent to this queue
    // is accepted.
    if (queue != nullptr) KelvoStandIn::SetRefusePosts(queue, false);

    // The bitmap keeps the queue it was given even though its upload did not go through it; with
    // no queue it reports null.
    EXPECT_EQ(bitmap->GetMsgQueue(), queue);
    EXPECT_EQ(ReadAll(bitmap), expected);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

// The lambda names each instance by its testName, for example CopiesAtOnce/NoQueue.
INSTANTIATE_TEST_SUITE_P(Queues, UploadWithoutRenderThread,
                         ::testing::Values(CopyAtOnceCase{"NoQueue", false}, CopyAtOnceCase{"RefusingQueue", true}),
                         [](const ::testing::TestParamInfo<CopyAtOnceCase>& info) { return info.param.testName; });

TEST_F(GraphicsTest, PendingUploadKeepsAReleasedBitmapAlive) {
    std::vector<uint32_t> source = Pattern(2, 2);
    auto gate = Block();
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 2, 2, source.data(), false, 1, false);
    // The release happens while the upload still waits behind the gate. The live count stays one
    // above baseline, which shows that the pending upload holds its own reference until it runs.
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), mLiveBitmaps + 1);
    gate->set_value();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), mLiveBitmaps);
}

TEST_F(GraphicsTest, ReadPixelsWaitsForDrawingPostedBeforeIt) {
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 8, 8, nullptr, false, 0, false);
    // The task sleeps before it writes, so a read that did not wait for earlier tasks would see
    // the zeroed pixels instead of green.
    Post([bitmap] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        uint32_t* pixels = bitmap->GetPixels();
        for (int i = 0; i < 64; ++i) pixels[i] = 0xFF00FF00u;
    });
    EXPECT_EQ(ReadAll(bitmap), std::vector<uint32_t>(64, 0xFF00FF00u));
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

// A read waits for all the work before it, however long, while the render
// thread keeps finishing tasks; it gives up, saying so, only on a thread that
// finishes none for the stall bound.
TEST_F(GraphicsTest, ReadPixelsAwaitsLongWorkAndGivesUpOnlyOnAStalledThread) {
    constexpr int kStallMs = 150;
    // The bound is the time the render thread may go without finishing any task before a read
    // gives up.
    KelvoStandIn::SetReadStallMs(kStallMs);
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 8, 8, nullptr, false, 0, false);
    // Four times the bound in all, each task well inside it.
    for (int i = 0; i < 8; ++i) Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs / 2)); });
    // This write is queued after all the sleeping tasks, so the read below has to outlast their
    // total time to see blue.
    Post([bitmap] {
        uint32_t* pixels = bitmap->GetPixels();
        for (int i = 0; i < 64; ++i) pixels[i] = 0xFF0000FFu;
    });
    EXPECT_EQ(ReadAll(bitmap), std::vector<uint32_t>(64, 0xFF0000FFu));

    KelvoTesting::LogCapture logs;
    // The blocking task holds the thread far longer than the 150 ms bound, so the read below must
    // give up rather than wait.
    auto gate = Block();
    std::vector<uint32_t> out(64, kUnwritten);
    EXPECT_FALSE(bitmap->ReadPixels(Rect{0, 0, 8, 8}, out.data()));
    EXPECT_EQ(out, std::vector<uint32_t>(64, kUnwritten)) << "nothing is read from a thread that may be writing";
    EXPECT_TRUE(logs.Contains(6, "KelvoGraphics",
                              "ReadPixels: the render thread finished no task for " + std::to_string(kStallMs) +
                                  " ms; nothing was read"))
        << logs.Dump();
    gate->set_value();
    // The bound is reset, and the queue drained, before the bitmap is released, so the blocking
    // task has finished and the setting does not carry into later tests.
    KelvoStandIn::SetReadStallMs(0);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

TEST_F(GraphicsTest, ReadPixelsOnTheRenderThreadDoesNotWaitForItself) {
    std::vector<uint32_t> source = Pattern(2, 2);
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 2, 2, source.data(), false, 1, false);
    std::vector<uint32_t> seen(4, kUnwritten);
    bool copied = false;
    // The read runs inside a render-thread task. If it waited for the queue behind itself, it
    // would wait on the task it is part of.
    Post([&] { copied = bitmap->ReadPixels(Rect{0, 0, 2, 2}, seen.data()); });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue, 20000));
    // Finishing well under five seconds shows the read did not wait out a timeout. The captured
    // locals are read only after WaitForIdle.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(copied);
    EXPECT_EQ(seen, source);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

struct ReadCase {
    const char* testName;
    Rect asked;
    bool copies;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.testName; }

class ReadPixelsLayout : public GraphicsTest, public ::testing::WithParamInterface<ReadCase> {};

// A 5 x 4 bitmap read into a buffer laid out as a Java bitmap of the
// rectangle's size: pixel (x, y) of the bitmap lands at row y - top, column
// x - left, in rows of right - left. Buffer pixels off the bitmap, and every
// one past the rectangle's end, keep their marker.
TEST_P(ReadPixelsLayout, FillsARectangleSizedBufferWhereItLiesOnTheBitmap) {
    constexpr int kWidth = 5;
    constexpr int kHeight = 4;
    constexpr size_t kGuard = 64;
    const std::vector<uint32_t> source = Pattern(kWidth, kHeight);
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, kWidth, kHeight, source.data(), false, 1, false);
    const Rect& r = GetParam().asked;
    // The width is computed in 64 bits because INT32_MAX - INT32_MIN overflows int. A negative
    // width is clamped to 0, so Inverted {3, 3, 1, 1} gives a width of 0 and no pixels.
    const int64_t width = std::max<int64_t>(int64_t{r.right} - r.left, 0);
    const int64_t height = std::max<int64_t>(int64_t{r.bottom} - r.top, 0);
    // A rectangle too large for any buffer is given only the guard.
    const size_t pixels = width <= 4096 && height <= 4096 ? static_cast<size_t>(width * height) : 0;
    // The guard after the rectangle's pixels catches any write past the buffer's expected end.
    std::vector<uint32_t> buffer(pixels + kGuard, kUnwritten);

    EXPECT_EQ(bitmap->ReadPixels(r, buffer.data()), GetParam().copies);
    for (size_t i = 0; i < pixels; ++i) {
        // Index i maps to a bitmap pixel row by row. For OverTopLeft, with a width of 4 and i = 9,
        // x is -2 + 1 = -1 and y is -3 + 2 = -1, so that slot must keep its marker.
        const int64_t x = r.left + static_cast<int64_t>(i) % width;
        const int64_t y = r.top + static_cast<int64_t>(i) / width;
        const bool onBitmap = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
        EXPECT_EQ(buffer[i], onBitmap ? source[static_cast<size_t>(y * kWidth + x)] : kUnwritten)
            << "bitmap pixel (" << x << ", " << y << ")";
    }
    for (size_t i = pixels; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUnwritten) << "past the end";
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

// Cases with any overlap with the bitmap return true, even when part of the rectangle lies off it.
// Cases with no overlap, or an empty or inverted rectangle, return false.
INSTANTIATE_TEST_SUITE_P(
    Rects, ReadPixelsLayout,
    ::testing::Values(ReadCase{"Whole", {0, 0, 5, 4}, true},
                      ReadCase{"Inside", {1, 1, 3, 3}, true},
                      // (0, 0, w, h) of Java bitmaps of other sizes than the bitmap
                      ReadCase{"Larger", {0, 0, 7, 6}, true},
                      ReadCase{"Smaller", {0, 0, 3, 2}, true},
                      ReadCase{"NarrowerAndTaller", {0, 0, 2, 7}, true},
                      ReadCase{"WiderAndShorter", {0, 0, 9, 1}, true},
                      ReadCase{"OverTopLeft", {-2, -3, 2, 2}, true},
                      ReadCase{"OverBottomRight", {3, 2, 8, 6}, true},
                      ReadCase{"RightOfBitmap", {5, 0, 9, 4}, false},
                      ReadCase{"BelowBitmap", {0, 4, 5, 6}, false},
                      ReadCase{"AllNegative", {-5, -5, -1, -1}, false},
                      ReadCase{"Empty", {2, 1, 2, 3}, false},
                      ReadCase{"Inverted", {3, 3, 1, 1}, false},
                      ReadCase{"LargerThanAnyJavaBitmap", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.testName; });

TEST_F(GraphicsTest, ReadPixelsRefusesANullBufferAndAnEmptyBitmap) {
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 2, 2, nullptr, false, 0, false);
    // A null buffer is refused. The empty bitmap's refusal is also checked to leave the one-pixel
    // buffer untouched.
    EXPECT_FALSE(bitmap->ReadPixels(Rect{0, 0, 2, 2}, nullptr));
    IKVBitmap* empty = KVGraphicsFactory::CreateBitmap(mQueue, 0, 0, nullptr, false, 0, false);
    uint32_t sentinel = kUnwritten;
    EXPECT_FALSE(empty->ReadPixels(Rect{0, 0, 1, 1}, &sentinel));
    EXPECT_EQ(sentinel, kUnwritten);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    KVGraphicsFactory::ReleaseBitmap(empty);
}

struct SizeCase {
    const char* testName;
    int width;
    int height;
    int expectedWidth;
    int expectedHeight;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.testName; }

class BitmapSize : public GraphicsTest, public ::testing::WithParamInterface<SizeCase> {};

// The pixels given are one row of the valid size: a bitmap that claimed a
// larger size would read past them.
TEST_P(BitmapSize, UnusableSizesGiveAnEmptyBitmap) {
    // Only six pixels are given, so every case other than Valid must come out as 0 x 0 to avoid
    // reading past them.
    const std::vector<uint32_t> source = Pattern(3, 2);
    IKVBitmap* bitmap =
        KVGraphicsFactory::CreateBitmap(mQueue, GetParam().width, GetParam().height, source.data(), false, 1, false);
    // Creation still returns a bitmap for unusable sizes; only its dimensions drop to zero.
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), GetParam().expectedWidth);
    EXPECT_EQ(bitmap->GetHeight(), GetParam().expectedHeight);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    // Waiting here lets any queued upload read source before source goes out of scope at the end
    // of the test.
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
}

// 65536 * 65536 = 2^32 and INT_MIN * -1 = 2^31 both exceed INT_MAX, although both factors are
// nonzero, and in the second case both are negative.
INSTANTIATE_TEST_SUITE_P(Sizes, BitmapSize,
                         ::testing::Values(SizeCase{"Valid", 3, 2, 3, 2},
                                           SizeCase{"NegativeWidth", -1, 2, 0, 0},
                                           SizeCase{"NegativeHeight", 3, -2, 0, 0},
                                           SizeCase{"ZeroWidth", 0, 2, 0, 0},
                                           SizeCase{"ProductOverflowsInt", 65536, 65536, 0, 0},
                                           SizeCase{"Largest", INT_MAX, INT_MAX, 0, 0},
                                           SizeCase{"BothNegativeProductPositive", INT_MIN, -1, 0, 0}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.testName; });

TEST_F(GraphicsTest, LastReleaseFreesAndTheCanvasKeepsItsBitmap) {
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 6, 4, nullptr, false, 0, false);
    EXPECT_EQ(bitmap->GetRefCount(), 1);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 1);
    EXPECT_EQ(canvas->GetRefCount(), 1);
    // The canvas takes its own reference on the bitmap, so the count goes from 1 to 2.
    EXPECT_EQ(bitmap->GetRefCount(), 2);
    EXPECT_EQ(canvas->GetBitmap(), bitmap);
    EXPECT_EQ(canvas->GetMsgQueue(), mQueue);
    EXPECT_EQ(canvas->GetKind(), 1);

    // The creator lets go, but the canvas's reference keeps the bitmap alive, one above the
    // baseline with a count of 1.
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), mLiveBitmaps + 1);
    EXPECT_EQ(canvas->GetBitmap()->GetWidth(), 6);
    EXPECT_EQ(canvas->GetBitmap()->GetRefCount(), 1);

    KVGraphicsFactory::RefCanvas(canvas);
    EXPECT_EQ(canvas->GetRefCount(), 2);
    KVGraphicsFactory::ReleaseCanvas(canvas);
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), mLiveCanvases + 1);
    // The last canvas reference frees the canvas and, with it, the bitmap's last reference, so
    // both counts return to baseline.
    KVGraphicsFactory::ReleaseCanvas(canvas);
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), mLiveCanvases);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), mLiveBitmaps);

    // These null calls must return without effect.
    KVGraphicsFactory::RefCanvas(nullptr);
    KVGraphicsFactory::ReleaseCanvas(nullptr);
    KVGraphicsFactory::ReleaseBitmap(nullptr);
}

TEST_F(GraphicsTest, CanvasWithoutABitmapStillHasOne) {
    // A null bitmap is replaced by a 0-wide one, so GetBitmap gives callers a bitmap to query.
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(mQueue, nullptr, 0);
    ASSERT_NE(canvas->GetBitmap(), nullptr);
    EXPECT_EQ(canvas->GetBitmap()->GetWidth(), 0);
    EXPECT_EQ(canvas->GetKind(), 0);
    KVGraphicsFactory::ReleaseCanvas(canvas);
}

// The render thread lets go of canvases while the main thread makes and
// drops others on the same bitmap: the shared count must stay exact.
TEST_F(GraphicsTest, CountsStayExactWhenBothThreadsRelease) {
    constexpr int kCanvases = 2000;
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 4, 4, nullptr, false, 0, false);
    // Each round posts the release of one canvas to the render thread while the main thread refs
    // and releases another canvas on the same bitmap. Both paths adjust the bitmap's count at the
    // same time.
    for (int i = 0; i < kCanvases; ++i) {
        IKVPenCanvas* released = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 0);
        Post([released] { KVGraphicsFactory::ReleaseCanvas(released); });
        IKVPenCanvas* kept = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 0);
        KVGraphicsFactory::RefCanvas(kept);
        KVGraphicsFactory::ReleaseCanvas(kept);
        KVGraphicsFactory::ReleaseCanvas(kept);
    }
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue, 20000));
    // After 2000 rounds, only the creator's reference should remain.
    EXPECT_EQ(bitmap->GetRefCount(), 1);
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), mLiveCanvases);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

TEST_F(GraphicsTest, KeepsACopyOfTheNameAndCountsThePoolsCalls) {
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, 2, 2, nullptr, false, 0, false);
    char name[] = "pen;0;";
    bitmap->SetName(name);
    // Overwriting the caller's array leaves the stored name unchanged, which shows that SetName
    // keeps its own copy.
    std::memcpy(name, "XXX", 3);
    EXPECT_STREQ(bitmap->GetName(), "pen;0;");

    EXPECT_FALSE(bitmap->IsEnabled());
    // Initialize leaves the bitmap disabled. IsEnabled follows the last SetEnabled, and the hooks
    // count one Initialize and two SetEnabled calls.
    bitmap->Initialize(0);
    bitmap->SetEnabled(true, 0);
    EXPECT_TRUE(bitmap->IsEnabled());
    bitmap->SetEnabled(false, 0);
    EXPECT_FALSE(bitmap->IsEnabled());
    EXPECT_EQ(KelvoStandIn::InitializeCallCount(bitmap), 1);
    EXPECT_EQ(KelvoStandIn::SetEnabledCallCount(bitmap), 2);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
}

}  // namespace
