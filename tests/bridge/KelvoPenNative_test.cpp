/*
 * Tests the native pen glue: SetBitmap and the source-bitmap setters hand caller pixels to the
 * render thread for upload, Draw runs the pen's drawable and then copies its canvas into a lent
 * target bitmap, and GetStrokeRect fits the caller's arrays to the point count. FakePen exposes an
 * optional FakeStrokeDrawable and records the arrays it is given, while the drawable counts draws
 * and clears and holds a reference on its canvas. Gate holds the shared render thread, so the
 * tests can count live bitmap objects while an upload is still queued. WaitForIdle(Queue()) then
 * drains that work before counts and pixels are checked. Failures are read back through
 * Error::GetError and LogCapture.
 */
#include "bridge/KelvoPenNative.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "bridge/LendingTarget.h"
#include "bridge/SourceBitmapTargets.h"
#include "drawable/IBitmapSettable.h"
#include "drawable/IPenDrawableGL.h"
#include "drawable/WorkerTask.h"
#include "graphics/GraphicsTestHooks.h"
#include "host/PenManagerST.h"
#include "pen/Pen.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "renderer/RendererTestHooks.h"
#include "testing/LogCapture.h"
#include "testing/MotionEventBuilder.h"

namespace {

using namespace Kelvo;
using KelvoTesting::LendingTarget;
using KelvoTesting::LogCapture;
using KelvoTesting::MotionEventBuilder;

using KelvoTesting::RecordingTarget;

// Stroke drawable that holds one reference on its canvas, counts clears and draws, and hands its
// RecordingTarget out as both settable interfaces, which are nullptr until a test sets mTarget.
// Draw and Redraw report different fixed rectangles, so a test can tell from one coordinate which
// of the two ran.
class FakeStrokeDrawable : public IPenStrokeDrawableGL {
public:
    ~FakeStrokeDrawable() override { KVGraphicsFactory::ReleaseCanvas(mCanvas); }
    // The new canvas is referenced before the old one is released, so setting the canvas it
    // already holds never drops that canvas's count to zero in between.
    bool SetCanvas(IKVPenCanvas* canvas) override {
        KVGraphicsFactory::RefCanvas(canvas);
        KVGraphicsFactory::ReleaseCanvas(mCanvas);
        mCanvas = canvas;
        return true;
    }
    IKVPenCanvas* GetCanvas() override { return mCanvas; }
    int GetCanvasBitmapType() override { return 0; }
    void SetCanvasCleared() override { ++mCleared; }
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override { return mTarget; }
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override { return mTarget; }
    // Reports right = 3, which the tests check to see that the drawable's rectangle reached the
    // caller.
    bool Draw(const MotionEvent*, RectF* update) override {
        ++mDraws;
        update->Set(1, 2, 3, 4);
        return true;
    }
    // Reports left = 5, which tells a redraw apart from a draw.
    bool Redraw(const MotionEvent*, RectF* update) override {
        ++mDraws;
        update->Set(5, 6, 7, 8);
        return true;
    }
    bool EndStroke(RectF*) override { return false; }
    void ClearStroke() override {}
    bool RedrawPen(const ObjectList*, RectF*) override { return false; }
    void SetCopyPrevStroke(bool) override {}
    float GetInitialToloerance() override { return 0.0f; }

    IKVPenCanvas* mCanvas = nullptr;
    RecordingTarget* mTarget = nullptr;
    int mCleared = 0;
    int mDraws = 0;
};

// A pen with an optional stroke drawable that records what GetStrokeRect saw.
class FakePen : public Pen {
public:
    // With a nullptr stroke the pen has no drawable, which the glue answers with error 6.
    explicit FakePen(IPenStrokeDrawableGL* stroke) : mStroke(stroke) {}
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 2.0f; }
    bool GetPenAttribute(PenAttribute) override { return false; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }
    IPenStrokeDrawableGL* GetStrokeDrawableGL() override { return mStroke; }
    // Records whether each array arrived and what it held, then leaves the rectangle to the base
    // Pen.
    RectF GetStrokeRect(const PointF* points, const float* pressures, const long* timestamps, int count, float size,
                        bool flag, const String* text) override {
        mSawPressures = pressures != nullptr;
        mSawTimestamps = timestamps != nullptr;
        // For a nullptr array both iterators are nullptr, so the range is empty and the recorded
        // vector stays empty.
        mPressures.assign(pressures, pressures ? pressures + count : nullptr);
        mTimestamps.assign(timestamps, timestamps ? timestamps + count : nullptr);
        return Pen::GetStrokeRect(points, pressures, timestamps, count, size, flag, text);
    }

    IPenStrokeDrawableGL* mStroke;
    bool mSawPressures = false, mSawTimestamps = false;
    std::vector<float> mPressures;
    std::vector<long> mTimestamps;
};

// createRT runs before the queue is read, so the render thread exists; every test posts to this
// one queue.
IGLMsgQueue* Queue() {
    createRT();
    return m_renderThread->GetMsgQueue();
}

// Holds the render thread until released, so that work posted meanwhile is
// still queued when the call that posted it returns.
class Gate {
public:
    // Posts a task that blocks the render thread until Open, or for at most 10 seconds, so a
    // failing test cannot hang the run.
    Gate() {
        struct Wait : ITask {
            explicit Wait(std::shared_future<void> open) : mOpen(std::move(open)) {}
            void run() override { mOpen.wait_for(std::chrono::seconds(10)); }
            std::shared_future<void> mOpen;
        };
        WorkerTask::Post(Queue(), new Wait(mOpen.get_future().share()));
    }
    ~Gate() { Open(); }
    void Open() {
        // set_value on a promise that is already satisfied throws, so mOpened lets Open be called
        // again, for example from the destructor after an explicit Open.
        if (!mOpened) mOpen.set_value();
        mOpened = true;
    }

private:
    std::promise<void> mOpen;
    bool mOpened = false;
};

// Full alpha; an opaque pixel reads back unchanged even from a canvas that keeps its colour
// premultiplied.
constexpr uint32_t kOpaque = 0xFF000000u;

// Pixels count up row by row from first: Filled(3, 2, 0xFF000010u) holds 0xFF000010u through
// 0xFF000015u. EXPECT rather than ASSERT is used because an ASSERT cannot return from a function
// that yields a value.
std::unique_ptr<Bitmap> Filled(int width, int height, uint32_t first) {
    auto bitmap = std::make_unique<Bitmap>();
    EXPECT_TRUE(KelvoStandIn::AllocateBitmap(bitmap.get(), width, height));
    auto* pixels = static_cast<uint32_t*>(bitmap->GetBuffer());
    for (int i = 0; i < width * height; ++i) pixels[i] = first + static_cast<uint32_t>(i);
    return bitmap;
}

// Reads back the whole bitmap, row by row, into a vector of width * height pixels.
std::vector<uint32_t> Read(IKVBitmap* bitmap) {
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap->GetWidth() * bitmap->GetHeight()));
    EXPECT_TRUE(bitmap->ReadPixels(Rect{0, 0, bitmap->GetWidth(), bitmap->GetHeight()}, pixels.data()));
    return pixels;
}

using KelvoTesting::SourceCase;
using KelvoTesting::kSourceSetters;

// For each source setter, the caller's pixels stay alive while the upload waits behind the gate,
// they are freed once it has run, and the target gets a bitmap that carries the label and the same
// six pixels.
TEST(KelvoPenNative, SourceBitmapsAreFreedAfterTheirUpload) {
    for (const SourceCase& c : kSourceSetters) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        FakeStrokeDrawable drawable;
        drawable.mTarget = &target;
        FakePen pen(&drawable);
        // Draining first keeps copies left from earlier cases out of the baseline count.
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));  // earlier copies are gone
        const int pixelObjects = KelvoStandIn::LiveBitmapObjectCount();
        {
            // The upload cannot run until the gate is opened by its destructor at the end of this
            // scope.
            Gate gate;
            ASSERT_TRUE(c.set(&pen, KelvoPenNative::Drawable::kStroke, Filled(3, 2, 0xFF000010u).release(), "label",
                              "missing"));
            EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects + 1) << "the pixels wait for the upload";
        }
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
        EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects) << "the pixels are freed after the upload";
        ASSERT_NE(target.mBitmap, nullptr);
        EXPECT_STREQ(target.mBitmap->GetName(), "label");
        EXPECT_EQ(Read(target.mBitmap),
                  (std::vector<uint32_t>{0xFF000010u, 0xFF000011u, 0xFF000012u, 0xFF000013u, 0xFF000014u, 0xFF000015u}));
    }
}

// The up event's copy into the caller's pixels cannot be made (the render
// thread finishes nothing for the read's stall bound): the stroke did not
// reach the Java bitmap, and the call says so.
TEST(KelvoPenNative, DrawFailsWhenTheCopyIntoTheBitmapFails) {
    // The canvas comes from a 4 x 2 upload. The first Draw's read is given a 150 ms stall bound
    // while the gate keeps the render thread busy, so the copy times out. Once the stall bound is
    // cleared, the same call succeeds.
    FakeStrokeDrawable drawable;
    FakePen pen(&drawable);
    ASSERT_TRUE(KelvoPenNative::SetBitmap(&pen, KelvoPenNative::Drawable::kStroke, Filled(4, 2, kOpaque).release(),
                                          "KelvoPenGlue setBitmap"));
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    auto pixels = Filled(4, 2, 0);
    LendingTarget target(pixels.get());
    auto up = MotionEventBuilder().up(0, 1, 1).build();
    KelvoStandIn::SetReadStallMs(150);
    {
        LogCapture logs;
        Gate gate;
        RectF update{0, 0, 0, 0};
        // The result is false, but rectFilled stays true because the drawable drew before the copy
        // failed.
        const auto outcome = KelvoPenNative::Draw(&pen, KelvoPenNative::DrawCall::kDraw, *up, &target, &update, "fn");
        EXPECT_FALSE(outcome.result);
        EXPECT_TRUE(outcome.rectFilled);
        EXPECT_EQ(update.right, 3.0f) << "the drawable's rectangle still goes back";
        EXPECT_TRUE(logs.Contains(6, "PenGlue", "KelvoPen fn copying the canvas into the bitmap failed")) << logs.Dump();
    }
    // Cleared here so the stall bound does not reach later draws or later tests.
    KelvoStandIn::SetReadStallMs(0);
    RectF update{0, 0, 0, 0};
    EXPECT_TRUE(KelvoPenNative::Draw(&pen, KelvoPenNative::DrawCall::kDraw, *up, &target, &update, "fn").result);
    // Index 7 is x = 3, y = 1 of the 4-wide canvas, whose pixel is kOpaque + 7.
    EXPECT_EQ(static_cast<uint32_t*>(pixels->GetBuffer())[7], kOpaque + 7);
}

// Java bitmaps the render thread cannot hold (a side beyond its largest
// texture; on the software path only memory limits them, and they are
// accepted): refused with error 2, and the pen keeps drawing into the canvas
// it had. A Java bitmap of 0 x 0 is still adopted as an empty canvas.
TEST(KelvoPenNative, SetBitmapRefusesABitmapTheRenderThreadCannotHold) {
    // 16385 is tried as the width and then as the height. Where the queue reports a largest side
    // and 16385 exceeds it, SetBitmap returns false, sets error 2, logs the size and keeps the
    // canvas. Otherwise the bitmap is adopted.
    FakeStrokeDrawable drawable;
    FakePen pen(&drawable);
    ASSERT_TRUE(KelvoPenNative::SetBitmap(&pen, KelvoPenNative::Drawable::kStroke, Filled(4, 2, kOpaque).release(),
                                          "KelvoPenGlue setBitmap"));
    IKVPenCanvas* kept = drawable.mCanvas;
    const int maxSide = KelvoStandIn::MaxTextureSize(Queue());
    for (auto size : {std::make_pair(16385, 8), std::make_pair(8, 16385)}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        LogCapture logs;
        Error::SetError(0);
        const bool set = KelvoPenNative::SetBitmap(&pen, KelvoPenNative::Drawable::kStroke,
                                                   Filled(size.first, size.second, kOpaque).release(),
                                                   "KelvoPenGlue setBitmap");
        // A largest side of 0 is taken to mean no texture limit, so the bitmap must be accepted.
        if (maxSide == 0 || std::max(size.first, size.second) <= maxSide) {
            EXPECT_TRUE(set);
            EXPECT_EQ(drawable.mCanvas->GetBitmap()->GetWidth(), size.first);
            continue;
        }
        EXPECT_FALSE(set);
        EXPECT_EQ(Error::GetError(), 2u);
        EXPECT_EQ(drawable.mCanvas, kept) << "the pen keeps the canvas it had";
        EXPECT_TRUE(logs.Contains(6, "PenGlue",
                                  "KelvoPenGlue setBitmap: no GPU bitmap of " + std::to_string(size.first) + " x " +
                                      std::to_string(size.second) + " could be made; the canvas stays as it was"))
            << logs.Dump();
    }
    // An unallocated Bitmap still becomes the canvas, with width 0.
    ASSERT_TRUE(KelvoPenNative::SetBitmap(&pen, KelvoPenNative::Drawable::kStroke, new Bitmap(), "empty"));
    EXPECT_EQ(drawable.mCanvas->GetBitmap()->GetWidth(), 0);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
}

// Every refusal sets error 6 and uploads nothing: a drawable with no target, a pen with no
// drawable, a missing preview drawable and a nullptr bitmap. The refused pixels are freed at once,
// without waiting for the render thread.
TEST(KelvoPenNative, SourceSettersWithoutTarget) {
    for (const SourceCase& c : kSourceSetters) {
        SCOPED_TRACE(c.name);
        FakeStrokeDrawable drawable;  // no target
        FakePen pen(&drawable);
        FakePen bare(nullptr);
        const int gpuBitmaps = KelvoStandIn::LiveBitmapCount();
        const int pixelObjects = KelvoStandIn::LiveBitmapObjectCount();
        // A nullptr message means the refusal is silent, so no PenGlue line may appear; a message
        // is logged exactly once.
        for (const char* missingLog : {"no target here", static_cast<const char*>(nullptr)}) {
            LogCapture logs;
            Error::SetError(0);
            EXPECT_FALSE(c.set(&pen, KelvoPenNative::Drawable::kStroke, Filled(2, 2, 1).release(), "label", missingLog));
            EXPECT_EQ(Error::GetError(), 6u);
            EXPECT_EQ(logs.LinesWithTag("PenGlue").size(), missingLog ? 1u : 0u) << logs.Dump();
            if (missingLog) {
                EXPECT_TRUE(logs.Contains(6, "PenGlue", missingLog));
            }
        }
        Error::SetError(0);
        EXPECT_FALSE(c.set(&bare, KelvoPenNative::Drawable::kStroke, Filled(2, 2, 1).release(), "label", "no target"));
        EXPECT_EQ(Error::GetError(), 6u);
        EXPECT_FALSE(c.set(&pen, KelvoPenNative::Drawable::kPreview, Filled(2, 2, 1).release(), "label", nullptr))
            << "no preview drawable";
        Error::SetError(0);
        EXPECT_FALSE(c.set(&pen, KelvoPenNative::Drawable::kStroke, nullptr, "label", nullptr));
        EXPECT_EQ(Error::GetError(), 6u);
        EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), gpuBitmaps) << "nothing was uploaded";
        EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects) << "refused pixels are freed at once";
    }
}

// After the gated upload has run, the drawable holds a kind-1 canvas whose bitmap carries the
// label and copies the two pixels. The canvas was cleared once and the caller's pixel object is
// gone.
TEST(KelvoPenNative, SetBitmapGivesTheDrawableACanvasOnACopy) {
    FakeStrokeDrawable drawable;
    FakePen pen(&drawable);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    const int pixelObjects = KelvoStandIn::LiveBitmapObjectCount();
    {
        Gate gate;
        auto* pixels = Filled(2, 1, 0xFF0000A0u).release();  // taken by SetBitmap
        ASSERT_TRUE(KelvoPenNative::SetBitmap(&pen, KelvoPenNative::Drawable::kStroke, pixels, "KelvoPenGlue setBitmap"));
    }
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects);
    ASSERT_NE(drawable.mCanvas, nullptr);
    EXPECT_EQ(drawable.mCleared, 1);
    EXPECT_EQ(drawable.mCanvas->GetKind(), 1);
    // A count of 1 means the glue gave up its own reference once the drawable took one in
    // SetCanvas.
    EXPECT_EQ(drawable.mCanvas->GetRefCount(), 1) << "only the drawable holds the canvas";
    EXPECT_STREQ(drawable.mCanvas->GetBitmap()->GetName(), "KelvoPenGlue setBitmap");
    EXPECT_EQ(Read(drawable.mCanvas->GetBitmap()), (std::vector<uint32_t>{0xFF0000A0u, 0xFF0000A1u}));

    // A pen with no drawable refuses with error 6 and still frees the pixels it was handed.
    FakePen bare(nullptr);
    Error::SetError(0);
    EXPECT_FALSE(KelvoPenNative::SetBitmap(&bare, KelvoPenNative::Drawable::kStroke, Filled(1, 1, 0).release(), "x"));
    EXPECT_EQ(Error::GetError(), 6u);
    EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects) << "refused pixels are freed";
}

// The canvas is 4 x 3, counting up from kOpaque + 100. Each target gets the overlap of the two
// sizes, and its other pixels keep the marker 7. For the 6 x 5 target, (1, 2) becomes kOpaque +
// 109 and (5, 0) stays 7.
TEST(KelvoPenNative, DrawCopiesTheCanvasIntoTargetsOfAnySize) {
    FakeStrokeDrawable drawable;
    FakePen pen(&drawable);
    // Opaque pixels: a canvas may keep its colour premultiplied, so the colour
    // of a transparent pixel need not come back.
    std::unique_ptr<Bitmap> source = Filled(4, 3, kOpaque + 100);
    IKVBitmap* gpu = KVGraphicsFactory::CreateBitmap(Queue(), 4, 3, source->GetBuffer(), false, 1, false);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(Queue(), gpu, 1);
    // The drawable now holds its own reference, so the test's canvas and bitmap references are
    // released at once.
    drawable.SetCanvas(canvas);
    KVGraphicsFactory::ReleaseCanvas(canvas);
    KVGraphicsFactory::ReleaseBitmap(gpu);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));

    auto up = MotionEventBuilder().up(10, 1, 1).build();
    struct Size {
        int width, height;
    };
    for (Size size : {Size{2, 2}, Size{4, 3}, Size{6, 5}, Size{6, 2}, Size{3, 5}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::unique_ptr<Bitmap> pixels = Filled(size.width, size.height, 0);
        auto* out = static_cast<uint32_t*>(pixels->GetBuffer());
        // 7 marks pixels the copy must leave untouched.
        std::fill_n(out, size.width * size.height, 7u);
        LendingTarget target(pixels.get());
        int drawsAtLend = -1;
        // Records the draw count at the moment of lending. A count of 1 shows that the drawable
        // drew before the pixels were lent.
        target.mOnLend = [&] { drawsAtLend = drawable.mDraws; };
        drawable.mDraws = 0;
        RectF update{};
        auto outcome = KelvoPenNative::Draw(&pen, KelvoPenNative::DrawCall::kDraw, *up, &target, &update, "fn");
        EXPECT_TRUE(outcome.result);
        EXPECT_TRUE(outcome.rectFilled);
        EXPECT_EQ(update.right, 3.0f);
        EXPECT_EQ(target.mLends, 1);
        EXPECT_EQ(drawsAtLend, 1) << "the pixels are lent after the drawing, for the copy only";
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                EXPECT_EQ(out[y * size.width + x], x < 4 && y < 3 ? kOpaque + 100u + static_cast<uint32_t>(y * 4 + x) : 7u)
                    << x << "," << y;
    }

    // A move is not copied by the draw forms, so nothing is lent; the redraw
    // forms always copy.
    auto move = MotionEventBuilder().move(10, 1, 1).build();
    std::unique_ptr<Bitmap> pixels = Filled(4, 3, 0);
    LendingTarget target(pixels.get());
    RectF update{};
    // A move through kDraw lends nothing, so pixel 5 keeps its Filled value of 5.
    KelvoPenNative::Draw(&pen, KelvoPenNative::DrawCall::kDraw, *move, &target, &update, "fn");
    EXPECT_EQ(target.mLends, 0);
    EXPECT_EQ(static_cast<uint32_t*>(pixels->GetBuffer())[5], 5u);
    // kRedraw copies even on a move. Pixel 5 is (1, 1) of the canvas, that is kOpaque + 105, and
    // left = 5 shows that Redraw ran.
    auto outcome = KelvoPenNative::Draw(&pen, KelvoPenNative::DrawCall::kRedraw, *move, &target, &update, "fn");
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(update.left, 5.0f);
    EXPECT_EQ(target.mLends, 1);
    EXPECT_EQ(static_cast<uint32_t*>(pixels->GetBuffer())[5], kOpaque + 105u);
}

// With no canvas, a draw into a real target fails without filling the rectangle, and only kDraw
// logs the failure. With no target, or a target that lends no bitmap, the same calls succeed. The
// preview calls fail with error 6 because the pen has no preview drawable.
TEST(KelvoPenNative, DrawWithoutCanvasOrDrawable) {
    FakeStrokeDrawable drawable;  // no canvas
    FakePen pen(&drawable);
    auto up = MotionEventBuilder().up(10, 1, 1).build();
    std::unique_ptr<Bitmap> pixels = Filled(2, 2, 0);
    LendingTarget target(pixels.get());
    // Built over nullptr, so it has no bitmap to lend.
    LendingTarget unconvertible(nullptr);
    struct Case {
        KelvoPenNative::DrawCall call;
        bool logs;
    };
    for (Case c : {Case{KelvoPenNative::DrawCall::kDraw, true}, Case{KelvoPenNative::DrawCall::kRedraw, false}}) {
        LogCapture logs;
        RectF update{};
        auto outcome = KelvoPenNative::Draw(&pen, c.call, *up, &target, &update, "fn");
        EXPECT_FALSE(outcome.result);
        EXPECT_FALSE(outcome.rectFilled);
        EXPECT_EQ(logs.Contains(6, "PenGlue", "KelvoPen fn canvas NULL"), c.logs) << logs.Dump();
        // Without a bitmap to copy into, the canvas is not needed.
        for (LendingTarget* none : {static_cast<LendingTarget*>(nullptr), &unconvertible}) {
            outcome = KelvoPenNative::Draw(&pen, c.call, *up, none, &update, "fn");
            EXPECT_TRUE(outcome.result);
            EXPECT_TRUE(outcome.rectFilled);
        }
    }
    for (auto call : {KelvoPenNative::DrawCall::kPreviewDraw, KelvoPenNative::DrawCall::kPreviewRedraw}) {
        Error::SetError(0);
        RectF update{};
        auto outcome = KelvoPenNative::Draw(&pen, call, *up, &target, &update, "fn");
        EXPECT_FALSE(outcome.result);
        EXPECT_FALSE(outcome.rectFilled);
        EXPECT_EQ(Error::GetError(), 6u) << "the pen has no preview drawable";
    }
}

// Three points are passed with arrays of other lengths. The pen always sees three pressures and
// three timestamps: short arrays are padded with zeros and long ones cut, and the int32_t
// timestamps arrive as long. An empty but non-null array still arrives as three zeros.
TEST(KelvoPenNative, StrokeRectPadsShortArraysToThePointCount) {
    FakePen pen(nullptr);
    const PointF points[] = {{10, 20}, {30, 5}, {20, 40}};
    const float pressures[] = {0.5f, 0.25f, 0.75f, 1.0f};
    const int32_t timestamps[] = {-7, 9, 11, 13};
    struct Case {
        const char* name;
        int pressureCount, timestampCount;
        std::vector<float> seenPressures;
        std::vector<long> seenTimestamps;
    };
    const Case cases[] = {
        {"shorter", 1, 2, {0.5f, 0, 0}, {-7, 9, 0}},
        {"empty", 0, 0, {0, 0, 0}, {0, 0, 0}},
        {"longer", 4, 4, {0.5f, 0.25f, 0.75f}, {-7, 9, 11}},
    };
    for (const Case& c : cases) {
        RectF rect = KelvoPenNative::GetStrokeRect(&pen, points, 3, pressures, c.pressureCount, timestamps,
                                                   c.timestampCount, 2.0f, false, nullptr);
        EXPECT_EQ(pen.mPressures, c.seenPressures) << c.name;
        EXPECT_EQ(pen.mTimestamps, c.seenTimestamps) << c.name;
        // 8 and 42 are the smallest x (10) and the largest y (40), each moved out by the size of 2
        // that was passed.
        EXPECT_EQ(rect.left, 8.0f);
        EXPECT_EQ(rect.bottom, 42.0f);
    }
    // nullptr arrays reach the pen as nullptr rather than as zero-filled arrays.
    KelvoPenNative::GetStrokeRect(&pen, points, 3, nullptr, 0, nullptr, 0, 2.0f, false, nullptr);
    EXPECT_FALSE(pen.mSawPressures);
    EXPECT_FALSE(pen.mSawTimestamps);
    // Without a point array the rectangle stays empty, even with a count of 3.
    RectF none = KelvoPenNative::GetStrokeRect(&pen, nullptr, 3, pressures, 4, nullptr, 0, 2.0f, false, nullptr);
    EXPECT_EQ(none.right, 0.0f) << "no point array means no points";
}

}  // namespace
