// The sample pens' twin on the GL render thread: the library's cached state
// objects, made once and applied on every call, show in the context's state;
// its shader draws what the software rasteriser draws; its program goes with
// the twin and with the context.
#include <GLES3/gl3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "BrushDrawables.h"
#include "KelvoPenCommon.h"
#include "graphics/GraphicsTestHooks.h"
#include "graphics/StandInGLCanvas.h"
#include "renderer/GLTestHooks.h"
#include "renderer/RendererTestHooks.h"
#include "siblings/GLTestSupport.h"
#include "testing/LogCapture.h"

namespace {

using Twin = KelvoPlugins::BrushTwin<Kelvo::PenStrokeDrawableRT>;

TEST(BrushTwinGL, DisablingBlendingAndDepthStencilShowsInGLEveryTime) {
    auto thread = KelvoTesting::StartedGLThread();
    KelvoStandIn::ResetStateCounters();
    Twin* twin = new Twin(KelvoPlugins::BrushShape::Round);
    GLboolean states[2][3] = {};
    KelvoTesting::RunOnRenderThread(thread->GetMsgQueue(), [&] {
        for (auto& state : states) {
            glEnable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_STENCIL_TEST);
            twin->DisableBlending();
            twin->DisableDepthStencil();
            state[0] = glIsEnabled(GL_BLEND);
            state[1] = glIsEnabled(GL_DEPTH_TEST);
            state[2] = glIsEnabled(GL_STENCIL_TEST);
        }
        twin->OnDestroy();
        delete twin;
    });
    for (const auto& state : states) {
        EXPECT_EQ(state[0], GL_FALSE);
        EXPECT_EQ(state[1], GL_FALSE);
        EXPECT_EQ(state[2], GL_FALSE);
    }
    // Made once each, applied on both calls, destroyed with the twin.
    const KelvoStandIn::StateCounters c = KelvoStandIn::GetStateCounters();
    const std::array<int, 6> madeAppliedDestroyed{c.blendCreated,        c.blendApplied,        c.blendDestroyed,
                                                    c.depthStencilCreated, c.depthStencilApplied, c.depthStencilDestroyed};
    EXPECT_EQ(madeAppliedDestroyed, (std::array<int, 6>{1, 2, 1, 1, 2, 1}));
}

constexpr int kWidth = 64, kHeight = 40;

// A twin drawing on a GL canvas of its own render thread.
class BrushTwinOnGL {
public:
    explicit BrushTwinOnGL(KelvoPlugins::BrushShape shape)
        : mThread(KelvoTesting::StartedGLThread()), mQueue(mThread->GetMsgQueue()), mTwin(new Twin(shape)) {
        Kelvo::IKVBitmap* bitmap = Kelvo::KVGraphicsFactory::CreateBitmap(mQueue, kWidth, kHeight, nullptr, false, 0, false);
        mCanvas = Kelvo::KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 0);
        Kelvo::KVGraphicsFactory::ReleaseBitmap(bitmap);
        KelvoTesting::RunOnRenderThread(mQueue, [this] { mTwin->OnSetCanvas(kWidth, kHeight, mQueue); });
    }
    ~BrushTwinOnGL() {
        KelvoTesting::RunOnRenderThread(mQueue, [this] {
            mTwin->OnDestroy();
            delete mTwin;
            Kelvo::KVGraphicsFactory::ReleaseCanvas(mCanvas);
        });
    }

    void Draw(const std::vector<KelvoPlugins::Dab>& dabs, unsigned int color) {
        KelvoTesting::RunOnRenderThread(mQueue, [&] { mTwin->DrawBatch(KelvoPlugins::DabBatch{mCanvas, dabs, color, false}); });
    }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> pixels(kWidth * kHeight);
        EXPECT_TRUE(mCanvas->GetBitmap()->ReadPixels(Kelvo::Rect{0, 0, kWidth, kHeight}, pixels.data()));
        return pixels;
    }
    Kelvo::IGLMsgQueue* Queue() const { return mQueue; }

private:
    KelvoTesting::RenderThreadPtr mThread;
    Kelvo::IGLMsgQueue* mQueue;
    Twin* mTwin;
    Kelvo::IKVPenCanvas* mCanvas = nullptr;
};

// What the software path draws for the same dabs.
std::vector<uint32_t> Rasterized(const std::vector<KelvoPlugins::Dab>& dabs, unsigned int color,
                                 KelvoPlugins::BrushShape shape) {
    Twin twin(shape);  // only to build quads the library's way
    twin.SetPenData(0.0f, static_cast<int>(color));
    const Kelvo::RGBAColor c = twin.GetColor();
    std::vector<float> quads;
    for (const KelvoPlugins::Dab& dab : dabs) twin.MakeQuad(quads, dab.x, dab.y, dab.radius, dab.radius, {c.r, c.g, c.b, c.a});
    std::vector<uint32_t> pixels(kWidth * kHeight, 0u);
    KelvoPlugins::RasterizeQuads(quads, 8, pixels.data(), kWidth, kHeight, shape);
    return pixels;
}

// Dabs of several sizes at fractional positions, overlapping along a curve
// and one alone, partly off the canvas.
std::vector<KelvoPlugins::Dab> Stroke() {
    std::vector<KelvoPlugins::Dab> dabs;
    for (int i = 0; i < 24; ++i) {
        const float t = i / 23.0f;
        dabs.push_back({6.3f + 48.0f * t, 20.0f + 9.0f * std::sin(6.0f * t), 0.5f + 6.0f * t});
    }
    dabs.push_back({62.5f, 3.25f, 5.0f});
    return dabs;
}

// GL blends each dab into 8-bit premultiplied storage, the rasteriser in
// float with each result rounded to 8-bit straight channels. Coverage is the
// same function of the pixel centre on both sides, so they part only by
// rounding: once per blend on each side, which leaves alpha within 2 and a
// colour channel, divided by alpha on the way out, within 3 steps of
// 255 / alpha (this stroke measures 1 and 1.9).
struct Difference {
    int worstAlpha = 0;
    double worstColorInAlphaSteps = 0;
    int changedOnOneSideOnly = 0;
};

Difference Compare(const std::vector<uint32_t>& gl, const std::vector<uint32_t>& software) {
    Difference d;
    for (size_t i = 0; i < gl.size(); ++i) {
        const int alphaGL = gl[i] >> 24, alphaSoftware = software[i] >> 24;
        if ((alphaGL == 0) != (alphaSoftware == 0) && std::max(alphaGL, alphaSoftware) > 4) ++d.changedOnOneSideOnly;
        d.worstAlpha = std::max(d.worstAlpha, std::abs(alphaGL - alphaSoftware));
        const int alpha = std::min(alphaGL, alphaSoftware);
        if (alpha == 0) continue;
        for (int shift : {0, 8, 16}) {
            const int diff = std::abs(static_cast<int>((gl[i] >> shift) & 0xFF) - static_cast<int>((software[i] >> shift) & 0xFF));
            d.worstColorInAlphaSteps = std::max(d.worstColorInAlphaSteps, diff / (255.0 / alpha));
        }
    }
    return d;
}

TEST(BrushTwinGL, TheShaderDrawsWhatTheSoftwareRasteriserDraws) {
    struct Case {
        KelvoPlugins::BrushShape shape;
        unsigned int color;
    };
    for (const Case& c : {Case{KelvoPlugins::BrushShape::Round, 0xFF2040C0u}, Case{KelvoPlugins::BrushShape::Round, 0x80E06010u},
                          Case{KelvoPlugins::BrushShape::Square, 0xFF2040C0u}, Case{KelvoPlugins::BrushShape::Square, 0x80E06010u}}) {
        SCOPED_TRACE(::testing::Message() << (c.shape == KelvoPlugins::BrushShape::Round ? "round " : "square ") << std::hex << c.color);
        BrushTwinOnGL twin(c.shape);
        const std::vector<KelvoPlugins::Dab> dabs = Stroke();
        twin.Draw(dabs, c.color);
        const std::vector<uint32_t> gl = twin.Pixels();
        const std::vector<uint32_t> software = Rasterized(dabs, c.color, c.shape);
        ASSERT_GT(std::count_if(software.begin(), software.end(), [](uint32_t p) { return p != 0; }), 300);
        const Difference d = Compare(gl, software);
        EXPECT_EQ(d.changedOnOneSideOnly, 0);
        EXPECT_LE(d.worstAlpha, 2);
        EXPECT_LE(d.worstColorInAlphaSteps, 3.0);
    }
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
    const KelvoStandIn::GLObjectCounts live = KelvoStandIn::LiveGLObjects();
    EXPECT_EQ(live.programs + live.buffers + live.vertexArrays + live.textures + live.framebuffers, 0);
}

TEST(BrushTwinGL, ADabLargerThanAnyCanvasCoversItAll) {
    for (KelvoPlugins::BrushShape shape : {KelvoPlugins::BrushShape::Round, KelvoPlugins::BrushShape::Square}) {
        for (float radius : {1.0e6f, std::numeric_limits<float>::max()}) {
            BrushTwinOnGL twin(shape);
            twin.Draw({{20.5f, 10.0f, radius}}, 0xFF2040C0u);
            const std::vector<uint32_t> pixels = twin.Pixels();
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF2040C0u), kWidth * kHeight) << radius;
        }
    }
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
}

TEST(BrushTwinGL, ContextLossDropsTheProgramAndTheNextBatchDrawsAgain) {
    BrushTwinOnGL twin(KelvoPlugins::BrushShape::Round);
    const std::vector<KelvoPlugins::Dab> dabs = Stroke();
    twin.Draw(dabs, 0x80E06010u);
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().programs, 1);
    // Told on the render thread: gone at once.
    KelvoTesting::RunOnRenderThread(twin.Queue(), [] { Kelvo::ManagedObject::NotifyContextLost(); });
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().programs, 0);
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().buffers, 0);
    Kelvo::ManagedObject::NotifyContextRestored();
    twin.Draw(dabs, 0x80E06010u);
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().programs, 1);
    // Told on another thread: dropped at the next batch, which makes it anew.
    Kelvo::ManagedObject::NotifyContextLost();
    Kelvo::ManagedObject::NotifyContextRestored();
    twin.Draw(dabs, 0x80E06010u);
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().programs, 1);

    std::vector<KelvoPlugins::Dab> thrice = dabs;
    for (int i = 0; i < 2; ++i) thrice.insert(thrice.end(), dabs.begin(), dabs.end());
    const Difference d = Compare(twin.Pixels(), Rasterized(thrice, 0x80E06010u, KelvoPlugins::BrushShape::Round));
    EXPECT_EQ(d.changedOnOneSideOnly, 0);
    EXPECT_LE(d.worstAlpha, 2);
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
}

// An error another twin left pending is named as left before the batch, once,
// and the batch draws as it would have without it.
TEST(BrushTwinGL, AnErrorLeftBeforeABatchIsNamedAndTheBatchStillDraws) {
    const std::vector<KelvoPlugins::Dab> dabs = Stroke();
    BrushTwinOnGL control(KelvoPlugins::BrushShape::Round);
    control.Draw(dabs, 0xFF2040C0u);
    BrushTwinOnGL twin(KelvoPlugins::BrushShape::Round);
    twin.Draw({}, 0xFF2040C0u);  // the canvas's texture and framebuffer made before
    const int errors = KelvoStandIn::GLErrorCount();
    KelvoTesting::LogCapture logs;
    KelvoTesting::RunOnRenderThread(twin.Queue(), [] { glEndTransformFeedback(); });  // none is active
    twin.Draw(dabs, 0xFF2040C0u);
    EXPECT_EQ(logs.Count(ANDROID_LOG_ERROR, "KelvoRenderer", "GL error 0x0502 left by the work before a brush batch"), 1)
        << logs.Dump();
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), errors);
    EXPECT_EQ(twin.Pixels(), control.Pixels());
}

TEST(CanvasPoolGL, ContextLossDeletesThePoolsTexturesAndFramebuffersOnTheRenderThread) {
    auto thread = KelvoTesting::StartedGLThread();
    Kelvo::IGLMsgQueue* queue = thread->GetMsgQueue();
    auto* pool = new Kelvo::PenGLDataManager();
    Kelvo::String name;
    ASSERT_TRUE(name.Construct("stroke"));
    auto bindPoolCanvas = [&] {
        Kelvo::IKVPenCanvas* canvas = pool->GetPenCanvas(queue, &name, 16, 16, 0, true);
        ASSERT_NE(canvas, nullptr);
        KelvoTesting::RunOnRenderThread(queue, [canvas] { EXPECT_NE(KelvoStandIn::BindCanvasFramebuffer(canvas), 0u); });
    };
    bindPoolCanvas();
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().textures, 1);
    Kelvo::ManagedObject::NotifyContextLost();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().textures, 0);
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().framebuffers, 0);
    Kelvo::ManagedObject::NotifyContextRestored();
    bindPoolCanvas();  // made anew
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().textures, 1);
    pool->Release();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    const KelvoStandIn::GLObjectCounts live = KelvoStandIn::LiveGLObjects();
    EXPECT_EQ(live.textures + live.framebuffers, 0);
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
}

}  // namespace
