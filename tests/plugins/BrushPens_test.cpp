// The sample pens draw for real: a stroke fed event by event through a pen's
// stroke drawable ends up in its canvas, along the Kalman-smoothed path and
// on to the lift point, in the pen's colour, inside the update rectangles the
// drawable reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KelvoPenCommon.h"
#include "filter/PenKalmanFilter.h"
#include "graphics/GraphicsTestHooks.h"
#include "renderer/RendererTestHooks.h"
#if KELVO_STANDIN_GL
#include "renderer/GLTestHooks.h"
#endif

namespace Kelvo {
namespace {

constexpr int kWidth = 200, kHeight = 120;
constexpr unsigned int kColor = 0xFF2040C0u;

struct PenCase {
    const char* name;
    const char* style;
};

void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }

// Whether pixel is colour's red, green and blue under a lighter alpha. On GL
// the canvas is a premultiplied texture: a channel comes back within half a
// step of 255 / alpha per blend that wrote it; the prediction's dabs overlap
// a few deep, so four such steps. In memory the channels stay exact.
bool LighterOfColor(uint32_t pixel, uint32_t color) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 0 || alpha >= (color >> 24)) return false;
#if KELVO_STANDIN_GL
    const double tolerance = 4 * (0.5 * 255.0 / alpha + 0.5);
#else
    const double tolerance = 0;
#endif
    for (int shift : {0, 8, 16}) {
        const int got = (pixel >> shift) & 0xFF, want = (color >> shift) & 0xFF;
        if (std::abs(got - want) > tolerance) return false;
    }
    return true;
}

std::unique_ptr<MotionEvent> Event(long long downTime, int action, const std::vector<PointF>& samples,
                                   long long firstTime, float pressure) {
    const PointF& current = samples.back();
    MotionEvent::PointerProperties properties{0, 2};
    MotionEvent::PointerCoords coords{};
    coords.time = firstTime + static_cast<long long>(samples.size() - 1) * 4;
    coords.pressure = pressure;
    coords.x = current.x;
    coords.y = current.y;
    auto event = std::make_unique<MotionEvent>(downTime, action, 1, &properties, &coords, 0, 0, 0);
    for (size_t i = 0; i + 1 < samples.size(); ++i)
        event->AddBatch(firstTime + static_cast<long long>(i) * 4, samples[i].x, samples[i].y, pressure, 0, 0, 0);
    return event;
}

std::vector<uint32_t> Pixels(IKVPenCanvas* canvas) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    Rect all{0, 0, kWidth, kHeight};
    EXPECT_TRUE(canvas->GetBitmap()->ReadPixels(all, pixels.data()));
    return pixels;
}

class BrushPenTest : public ::testing::TestWithParam<PenCase> {
protected:
    // The pen of the case, in kColor at size 8, with its own pool, drawing
    // into a new canvas of kWidth x kHeight on the render thread.
    void MakePenOnCanvas() {
        createRT();
        queue = m_renderThread->GetMsgQueue();
        String name;
        name.Construct((std::string("com.orvane.android.sdk.pen.pen.preload.") + GetParam().style).c_str());
        pen = PenManagerST::GetInstance()->GetPen(&name);
        ASSERT_NE(pen, nullptr);
        pool = new PenGLDataManager();
        ASSERT_TRUE(pen->setPenDataManager(pool));
        pen->SetColor(static_cast<int>(kColor));
        pen->SetSize(8.0f);
        stroke = pen->GetStrokeDrawableGL();
        ASSERT_NE(stroke, nullptr);
        IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(queue, kWidth, kHeight, nullptr, false, 0, false);
        canvas = KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 1);
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        ASSERT_TRUE(stroke->SetCanvas(canvas));
        KVGraphicsFactory::ReleaseCanvas(canvas);  // the drawable holds its own reference
    }

    IGLMsgQueue* queue = nullptr;
    IPen* pen = nullptr;
    PenGLDataManager* pool = nullptr;
    IPenStrokeDrawableGL* stroke = nullptr;
    IKVPenCanvas* canvas = nullptr;  // lent by the stroke drawable
};

TEST_P(BrushPenTest, DrawsTheStrokeInsideItsUpdateRectangles) {
    ASSERT_NO_FATAL_FAILURE(MakePenOnCanvas());
    EXPECT_EQ(pen->GetMsgQueue(), queue);  // the pool was bound to the canvas's queue

    // A horizontal then a rising stroke, four samples an event, like a device.
    std::vector<PointF> path;
    for (int i = 0; i <= 40; ++i) path.push_back({20.0f + 3.0f * i, 60.0f});
    for (int i = 1; i <= 12; ++i) path.push_back({140.0f + 2.0f * i, 60.0f - 3.0f * i});
    std::vector<uint32_t> before = Pixels(canvas);
    PenKalmanFilter filter;  // the smoothing the pen applies, run alongside
    std::vector<PointF> smoothed;
    size_t next = 0;
    int events = 0;
    while (next < path.size()) {
        const size_t count = next == 0 ? 1 : std::min<size_t>(4, path.size() - next);
        std::vector<PointF> samples(path.begin() + next, path.begin() + next + count);
        next += count;
        const int action = events == 0 ? MotionEvent::ACTION_DOWN
                                       : (next == path.size() ? MotionEvent::ACTION_UP : MotionEvent::ACTION_MOVE);
        auto event = Event(1000, action, samples, 1000 + static_cast<long long>(next) * 4, 1.0f);
        std::unique_ptr<MotionEvent> expected(filter.transformPenEvent(event.get()));
        for (int i = 0; i < expected->GetHistorySize(); ++i)
            smoothed.push_back({static_cast<float>(expected->GetHistoricalX(i)), static_cast<float>(expected->GetHistoricalY(i))});
        smoothed.push_back({static_cast<float>(expected->GetX(0)), static_cast<float>(expected->GetY(0))});
        RectF update{};
        ASSERT_TRUE(stroke->Draw(event.get(), &update)) << "event " << events;
        std::vector<uint32_t> after = Pixels(canvas);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                size_t i = static_cast<size_t>(y) * kWidth + x;
                if (after[i] == before[i]) continue;
                ASSERT_TRUE(x >= update.left && x < update.right && y >= update.top && y < update.bottom)
                    << "pixel (" << x << ", " << y << ") changed outside the update rectangle (" << update.left
                    << ", " << update.top << ", " << update.right << ", " << update.bottom << ") of event "
                    << events;
            }
        before = after;

        // The prediction drawable shows the continuation ahead of the real
        // samples, lighter, in its own canvas; the lift clears it.
        IKVPenCanvas* predictionCanvas = pen->GetPredictionStrokeDrawableGL()->GetCanvas();
        ASSERT_NE(predictionCanvas, nullptr);
        std::vector<uint32_t> predicted = Pixels(predictionCanvas);
        int lighter = 0, elsewhere = 0;
        for (uint32_t p : predicted) {
            if (p == 0) continue;
            (LighterOfColor(p, kColor) ? lighter : elsewhere)++;
        }
        EXPECT_EQ(elsewhere, 0) << "event " << events;
        if (action == MotionEvent::ACTION_UP) {
            EXPECT_EQ(lighter, 0) << "the prediction outlived the stroke";
        } else if (events > 4 && next < 38) {
            // On the straight run the continuation lies ahead on y = 60.
            EXPECT_GT(lighter, 0) << "event " << events;
            const float aheadX = samples.back().x;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (predicted[static_cast<size_t>(y) * kWidth + x] != 0) {
                        EXPECT_NEAR(y, 60, 6) << "event " << events;
                        EXPECT_GT(x, aheadX - 8) << "event " << events;
                    }
        }
        ++events;
    }

    // On the smoothed path and at the lift point: the pen colour; far from
    // the stroke: untouched.
    smoothed.push_back(path.back());
    for (const PointF& p : smoothed) {
        uint32_t pixel = before[static_cast<size_t>(p.y) * kWidth + static_cast<size_t>(p.x)];
        EXPECT_EQ(pixel, kColor) << "at (" << p.x << ", " << p.y << ")";
    }
    for (PointF far : {PointF{5, 5}, PointF{100, 110}, PointF{190, 100}, PointF{60, 20}})
        EXPECT_EQ(before[static_cast<size_t>(far.y) * kWidth + static_cast<size_t>(far.x)], 0u);

    // Removing the pen ends its drawables on the render thread; the pool then
    // ends there too, and nothing is left.
    PenManagerST::GetInstance()->RemovePen(pen);
    pool->Release();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
#if KELVO_STANDIN_GL
    // The twins' programs, buffers and vertex arrays, the canvases' textures and
    // framebuffers: all deleted on the render thread, with no GL error.
    const KelvoStandIn::GLObjectCounts live = KelvoStandIn::LiveGLObjects();
    EXPECT_EQ(live.textures, 0);
    EXPECT_EQ(live.framebuffers, 0);
    EXPECT_EQ(live.programs, 0);
    EXPECT_EQ(live.buffers, 0);
    EXPECT_EQ(live.vertexArrays, 0);
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
#endif
}

// Peak resident memory of the process (VmHWM) in kB, after resetting it to
// what is resident now when the kernel allows (clear_refs); -1 when unknown.
long PeakResidentKb(bool reset) {
    if (reset) {
        if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
    }
    long kb = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        }
        std::fclose(status);
    }
    return kb;
}

// One move event of 5000 samples jumping between a point on the canvas and
// one a million pixels away: the pen draws the part of each jump that
// crosses the canvas, reports an update within the canvas, and the whole
// event costs under 64 MB of peak memory (unbounded, jumps to the far end of
// the float range took 6 GB; the filter now drops samples that far out, so
// the jump here is one it still follows).
// About 24 MB on the plain build here, most of it llvmpipe's first shader.
// ThreadSanitizer keeps shadow memory of several times what is touched.
// Under qemu-user the emulator's cache of translated code (llvmpipe's shader
// compiled to arm64, then translated again) grows the same process: 66 MB
// was measured there, against 64 MB allowed for native code.
#if defined(__SANITIZE_THREAD__)
constexpr long kFarJumpPeakKb = 4 * 64 * 1024;
#elif defined(KELVO_TEST_UNDER_EMULATION)
constexpr long kFarJumpPeakKb = 2 * 64 * 1024;
#else
constexpr long kFarJumpPeakKb = 64 * 1024;
#endif

TEST_P(BrushPenTest, AFarJumpDrawsWhatLiesOnTheCanvasWithinBoundedMemory) {
    ASSERT_NO_FATAL_FAILURE(MakePenOnCanvas());
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));

    const long before = PeakResidentKb(true);
    ASSERT_GE(before, 0);
    RectF update{};
    ASSERT_TRUE(stroke->Draw(Event(1000, MotionEvent::ACTION_DOWN, {{10, 10}}, 1000, 1.0f).get(), &update));
    std::vector<PointF> jumps;
    for (int i = 0; i < 5000; ++i) jumps.push_back(i % 2 == 0 ? PointF{1e6f, 1e6f} : PointF{10, 10});
    const std::vector<uint32_t> down = Pixels(canvas);
    ASSERT_TRUE(stroke->Draw(Event(1000, MotionEvent::ACTION_MOVE, jumps, 1004, 1.0f).get(), &update));
    const std::vector<uint32_t> moved = Pixels(canvas);
    int changedOutside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            const bool inside = x >= update.left && x < update.right && y >= update.top && y < update.bottom;
            changedOutside += moved[i] != down[i] && !inside;
        }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GE(update.left, 0.0f);
    EXPECT_GE(update.top, 0.0f);
    EXPECT_LE(update.right, static_cast<float>(kWidth));
    EXPECT_LE(update.bottom, static_cast<float>(kHeight));
    EXPECT_LT(update.left, update.right);
    EXPECT_LT(update.top, update.bottom);
    ASSERT_TRUE(stroke->Draw(Event(1000, MotionEvent::ACTION_UP, {{10, 10}}, 30000, 1.0f).get(), &update));
    const std::vector<uint32_t> pixels = Pixels(canvas);
    const long after = PeakResidentKb(false);
    EXPECT_LT(after - before, kFarJumpPeakKb) << "peak resident growth in kB";

    // Every sample has x == y, so every jump runs along the diagonal: inked
    // from (10, 10) to the canvas's edge, and nothing far from it.
    for (int k = 10; k < kHeight - 2; k += 7) {
        EXPECT_EQ(pixels[static_cast<size_t>(k) * kWidth + k], kColor) << "at (" << k << ", " << k << ")";
    }
    for (PointF far : {PointF{150, 20}, PointF{20, 100}, PointF{190, 60}})
        EXPECT_EQ(pixels[static_cast<size_t>(far.y) * kWidth + static_cast<size_t>(far.x)], 0u);

    PenManagerST::GetInstance()->RemovePen(pen);
    pool->Release();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pens, BrushPenTest,
                         ::testing::Values(PenCase{"InkPen", "InkPen"}, PenCase{"DefaultPen", "DefaultPen"}),
                         [](const ::testing::TestParamInfo<PenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Kelvo
