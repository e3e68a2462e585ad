// The stand-in bitmaps and canvases on GL: textures filled by the upload
// task, canvases as framebuffers, ReadPixels through glReadPixels after the
// queued work, software and GL drawing on one bitmap, and every GL object
// deleted on the render thread when its owner ends.
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "graphics/GraphicsTestHooks.h"
#include "graphics/StandInGLCanvas.h"
#include "platform/Graphics.h"
#include "platform/ManagedObject.h"
#include "renderer/GLTestHooks.h"

namespace {

using Kelvo::IKVBitmap;
using Kelvo::IKVPenCanvas;
using Kelvo::KVGraphicsFactory;
using Kelvo::Rect;
using KelvoStandIn::BindCanvasFramebuffer;
using KelvoStandIn::LiveGLObjects;
using KelvoTesting::RunOnRenderThread;

constexpr uint32_t kUnwritten = 0xDEADBEEFu;
constexpr int kWidth = 5, kHeight = 3;

// Distinct opaque pixels, so a swapped channel or row shows.
std::vector<uint32_t> Pattern() {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i);
        pixels[i] = 0xFF000000u | ((0x20 + n) << 16) | ((0x40 + n) << 8) | (0x80 + n);
    }
    return pixels;
}

class GraphicsGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        mThread = KelvoTesting::StartedGLThread();
        mQueue = mThread->GetMsgQueue();
        mBitmap = KVGraphicsFactory::CreateBitmap(mQueue, kWidth, kHeight, mPixels.data(), false, 1, false);
        mCanvas = KVGraphicsFactory::CreatePenCanvas(mQueue, mBitmap, 1);
    }
    void TearDown() override {
        if (mCanvas != nullptr) KVGraphicsFactory::ReleaseCanvas(mCanvas);
        if (mBitmap != nullptr) KVGraphicsFactory::ReleaseBitmap(mBitmap);
        EXPECT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        const KelvoStandIn::GLObjectCounts live = LiveGLObjects();
        EXPECT_EQ(live.textures, 0);
        EXPECT_EQ(live.framebuffers, 0);
        EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
    }

    std::vector<uint32_t> ReadAll() {
        std::vector<uint32_t> out(kWidth * kHeight, kUnwritten);
        EXPECT_TRUE(mBitmap->ReadPixels(Rect{0, 0, kWidth, kHeight}, out.data()));
        return out;
    }

    // Clears the canvas's pixels in [x0, x1) x [y0, y1), y down from the top.
    void PostClear(int x0, int y0, int x1, int y1, float r, float g, float b, float a) {
        IKVPenCanvas* canvas = mCanvas;
        auto* task = new KelvoTesting::FunctionTask([=] {
            ASSERT_NE(BindCanvasFramebuffer(canvas), 0u);
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glClearColor(r, g, b, a);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        });
        ASSERT_TRUE(mQueue->PostTask(task));
    }

    const std::vector<uint32_t> mPixels = Pattern();  // outlives the upload
    KelvoTesting::RenderThreadPtr mThread;
    Kelvo::IGLMsgQueue* mQueue = nullptr;
    IKVBitmap* mBitmap = nullptr;
    IKVPenCanvas* mCanvas = nullptr;
};

TEST_F(GraphicsGLTest, TheUploadFillsATextureWhoseFirstRowIsTheTopRow) {
    EXPECT_EQ(ReadAll(), mPixels);
    // Straight from GL, bypassing the stand-in: R, G, B, A bytes.
    std::vector<uint8_t> bytes(kWidth * kHeight * 4);
    GLint boundTexture = 0;
    RunOnRenderThread(mQueue, [&] {
        ASSERT_NE(BindCanvasFramebuffer(mCanvas), 0u);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &boundTexture);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    });
    EXPECT_NE(boundTexture, 0);
    for (size_t i = 0; i < mPixels.size(); ++i) {
        const uint32_t p = mPixels[i];
        EXPECT_EQ(bytes[4 * i + 0], (p >> 16) & 0xFF) << i;
        EXPECT_EQ(bytes[4 * i + 1], (p >> 8) & 0xFF) << i;
        EXPECT_EQ(bytes[4 * i + 2], p & 0xFF) << i;
        EXPECT_EQ(bytes[4 * i + 3], p >> 24) << i;
    }
    const KelvoStandIn::GLObjectCounts live = LiveGLObjects();
    EXPECT_EQ(live.textures, 1);
    EXPECT_GE(live.framebuffers, 1);
}

TEST_F(GraphicsGLTest, ReadPixelsSeesTheGLDrawingQueuedBeforeItInTheContractsLayout) {
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    ASSERT_TRUE(mQueue->PostTask(new KelvoTesting::FunctionTask([opened] { opened.wait_for(std::chrono::seconds(10)); })));
    PostClear(1, 0, 3, 1, 1.0f, 0.0f, 0.0f, 1.0f);  // top row, columns 1 and 2
    std::vector<uint32_t> expected = mPixels;
    expected[1] = expected[2] = 0xFFFF0000u;
    std::thread open([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate->set_value();
    });
    const std::vector<uint32_t> all = ReadAll();  // posted while the clear waits
    open.join();
    EXPECT_EQ(all, expected);

    // Rectangles partly off the bitmap: rows of the rectangle's width, the
    // part off the bitmap left as it was.
    struct Case {
        Rect rect;
    };
    for (const Case& c : {Case{{0, 0, kWidth, kHeight}}, Case{{-1, -1, 3, 2}}, Case{{2, 1, 9, 4}}, Case{{4, 2, 5, 3}}}) {
        const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        std::vector<uint32_t> out(static_cast<size_t>(w) * h, kUnwritten);
        ASSERT_TRUE(mBitmap->ReadPixels(c.rect, out.data()));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int bx = c.rect.left + x, by = c.rect.top + y;
                const bool on = bx >= 0 && by >= 0 && bx < kWidth && by < kHeight;
                EXPECT_EQ(out[static_cast<size_t>(y) * w + x], on ? expected[by * kWidth + bx] : kUnwritten)
                    << "rect (" << c.rect.left << ", " << c.rect.top << ") pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(GraphicsGLTest, SoftwareAndGLDrawingOnOneBitmapKeepTheirOrder) {
    std::vector<uint32_t> expected = mPixels;
    // Software, then GL over part of it, then software over part of that.
    RunOnRenderThread(mQueue, [&] { mBitmap->GetPixels()[0] = 0xFF00FF00u; });
    expected[0] = 0xFF00FF00u;
    PostClear(0, 0, 2, 2, 0.0f, 0.0f, 1.0f, 1.0f);
    for (int i : {0, 1, kWidth, kWidth + 1}) expected[i] = 0xFF0000FFu;
    RunOnRenderThread(mQueue, [&] {
        uint32_t* pixels = mBitmap->GetPixels();
        EXPECT_EQ(pixels[1], 0xFF0000FFu);  // the GL clear, read back for the lender
        pixels[kWidth + 1] = 0xFF123456u;
    });
    expected[kWidth + 1] = 0xFF123456u;
    EXPECT_EQ(ReadAll(), expected);
}

TEST_F(GraphicsGLTest, GLObjectsGoOnTheRenderThreadWhoeverDropsTheLastReference) {
    RunOnRenderThread(mQueue, [&] { ASSERT_NE(BindCanvasFramebuffer(mCanvas), 0u); });
    ASSERT_EQ(ReadAll(), mPixels);
    ASSERT_EQ(LiveGLObjects().textures, 1);
    // The bitmap's last reference goes on the render thread, inside a task;
    // the canvas's on this thread, which posts the deletion.
    KVGraphicsFactory::ReleaseBitmap(mBitmap);
    IKVBitmap* bitmap = mBitmap;
    mBitmap = nullptr;
    IKVPenCanvas* canvas = mCanvas;
    mCanvas = nullptr;
    IKVPenCanvas* second = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 0);
    RunOnRenderThread(mQueue, [&] {
        ASSERT_NE(BindCanvasFramebuffer(second), 0u);
        KVGraphicsFactory::ReleaseCanvas(second);  // the bitmap's texture stays: canvas holds it
    });
    EXPECT_EQ(LiveGLObjects().textures, 1);
    KVGraphicsFactory::ReleaseCanvas(canvas);
    EXPECT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
    EXPECT_EQ(LiveGLObjects().textures, 0);
    EXPECT_EQ(LiveGLObjects().framebuffers, 0);  // TearDown: none deleted without the context
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
}

TEST_F(GraphicsGLTest, ContextLossDropsTheTextureAndTheNextUseMakesItAgainWithItsPixels) {
    std::vector<uint32_t> expected = mPixels;
    PostClear(0, 0, 2, 1, 0.0f, 1.0f, 0.0f, 1.0f);
    expected[0] = expected[1] = 0xFF00FF00u;
    ASSERT_EQ(ReadAll(), expected);
    ASSERT_EQ(LiveGLObjects().textures, 1);

    // Told on the render thread: gone at once.
    RunOnRenderThread(mQueue, [] { Kelvo::ManagedObject::NotifyContextLost(); });
    EXPECT_EQ(LiveGLObjects().textures, 0);
    Kelvo::ManagedObject::NotifyContextRestored();
    EXPECT_EQ(ReadAll(), expected);
    PostClear(4, 2, 5, 3, 0.0f, 0.0f, 1.0f, 1.0f);  // the canvas follows the new texture
    expected[2 * kWidth + 4] = 0xFF0000FFu;
    EXPECT_EQ(ReadAll(), expected);

    // Told on another thread: gone at the next use there, which makes it again.
    Kelvo::ManagedObject::NotifyContextLost();
    Kelvo::ManagedObject::NotifyContextRestored();
    PostClear(0, 2, 1, 3, 1.0f, 0.0f, 0.0f, 1.0f);
    expected[2 * kWidth] = 0xFFFF0000u;
    EXPECT_EQ(ReadAll(), expected);
    EXPECT_EQ(LiveGLObjects().textures, 1);
}

// A real loss (LoseContext: the context replaced, its objects gone), told
// on the render thread and off it: the bitmap keeps its pixels and its
// canvas draws into the texture made again; names of the lost context are
// forgotten, never deleted in the new one, where the same numbers already
// belong to a second canvas's objects.
TEST_F(GraphicsGLTest, ARealContextLossKeepsThePixelsAndNeverDeletesTheNewContextsObjects) {
    std::vector<uint32_t> expected = mPixels;
    for (bool toldOnRenderThread : {true, false}) {
        SCOPED_TRACE(toldOnRenderThread ? "told on the render thread" : "told off it");
        PostClear(0, 0, 2, 1, 0.0f, 1.0f, 0.0f, 1.0f);
        expected[0] = expected[1] = 0xFF00FF00u;
        ASSERT_EQ(ReadAll(), expected);
        ASSERT_TRUE(KelvoStandIn::LoseContext(mQueue, toldOnRenderThread));
        if (!toldOnRenderThread) {
            Kelvo::ManagedObject::NotifyContextLost();
            Kelvo::ManagedObject::NotifyContextRestored();
        }
        EXPECT_EQ(LiveGLObjects().textures, 0);
        EXPECT_EQ(LiveGLObjects().framebuffers, 0);

        // A second canvas in the new context gets the numbers the lost one had.
        const std::vector<uint32_t> other(kWidth * kHeight, 0xFF102030u);
        IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, kWidth, kHeight, other.data(), false, 1, false);
        IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 1);
        RunOnRenderThread(mQueue, [&] { ASSERT_NE(BindCanvasFramebuffer(canvas), 0u); });
        KVGraphicsFactory::ReleaseCanvas(mCanvas);  // the lost framebuffer's name goes now
        mCanvas = KVGraphicsFactory::CreatePenCanvas(mQueue, mBitmap, 1);
        EXPECT_EQ(ReadAll(), expected);  // the pixels drawn before the loss
        PostClear(4, 2, 5, 3, 0.0f, 0.0f, 1.0f, 1.0f);
        expected[2 * kWidth + 4] = 0xFF0000FFu;
        EXPECT_EQ(ReadAll(), expected);

        std::vector<uint32_t> read(kWidth * kHeight, kUnwritten);
        RunOnRenderThread(mQueue, [&] {
            ASSERT_NE(BindCanvasFramebuffer(canvas), 0u);
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        });
        ASSERT_TRUE(bitmap->ReadPixels(Rect{0, 0, kWidth, kHeight}, read.data()));
        EXPECT_EQ(read, std::vector<uint32_t>(kWidth * kHeight, 0xFFFFFFFFu));
        KVGraphicsFactory::ReleaseCanvas(canvas);
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        EXPECT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
    }
}

// The texture is premultiplied: a translucent pixel comes back within half a
// step of 255 / alpha, an opaque one exactly, a transparent one as 0.
TEST(GraphicsGL, TranslucentPixelsComeBackWithinTheirAlphasPrecision) {
    auto thread = KelvoTesting::StartedGLThread();
    const uint32_t alphas[] = {0, 1, 2, 16, 127, 128, 254, 255};
    std::vector<uint32_t> pixels;
    for (uint32_t a : alphas) {
        for (uint32_t c = 0; c < 256; ++c) pixels.push_back((a << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0x5A));
    }
    const int width = 256, height = static_cast<int>(std::size(alphas));
    IKVBitmap* bitmap =
        KVGraphicsFactory::CreateBitmap(thread->GetMsgQueue(), width, height, pixels.data(), false, 1, false);
    std::vector<uint32_t> out(pixels.size(), kUnwritten);
    ASSERT_TRUE(bitmap->ReadPixels(Rect{0, 0, width, height}, out.data()));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t a = pixels[i] >> 24;
        ASSERT_EQ(out[i] >> 24, a);
        if (a == 0) {
            EXPECT_EQ(out[i], 0u) << i;
            continue;
        }
        const double bound = 0.5 * 255.0 / a + 0.5;
        for (int shift : {0, 8, 16}) {
            const int sent = (pixels[i] >> shift) & 0xFF, back = (out[i] >> shift) & 0xFF;
            EXPECT_LE(std::abs(sent - back), a == 255 ? 0.0 : bound) << std::hex << pixels[i] << " -> " << out[i];
        }
    }
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    EXPECT_TRUE(KelvoStandIn::WaitForIdle(thread->GetMsgQueue()));
    EXPECT_EQ(LiveGLObjects().textures, 0);
}

TEST(GraphicsGL, BitmapsOfNoQueueOrAnotherThreadGetNoFramebuffer) {
    auto thread = KelvoTesting::StartedGLThread();
    auto other = KelvoTesting::StartedGLThread();
    const std::vector<uint32_t> pixels = Pattern();
    IKVBitmap* memoryOnly = KVGraphicsFactory::CreateBitmap(nullptr, kWidth, kHeight, pixels.data(), false, 1, false);
    IKVPenCanvas* unbound = KVGraphicsFactory::CreatePenCanvas(nullptr, memoryOnly, 1);
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(thread->GetMsgQueue(), kWidth, kHeight, nullptr, false, 0, false);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(thread->GetMsgQueue(), bitmap, 0);
    unsigned onOther = 1, ofNoQueue = 1;
    RunOnRenderThread(other->GetMsgQueue(), [&] {
        onOther = BindCanvasFramebuffer(canvas);
        ofNoQueue = BindCanvasFramebuffer(unbound);
    });
    EXPECT_EQ(onOther, 0u);
    EXPECT_EQ(ofNoQueue, 0u);
    EXPECT_EQ(BindCanvasFramebuffer(canvas), 0u);  // not a render thread at all
    std::vector<uint32_t> out(pixels.size(), kUnwritten);
    EXPECT_TRUE(memoryOnly->ReadPixels(Rect{0, 0, kWidth, kHeight}, out.data()));
    EXPECT_EQ(out, pixels);
    for (IKVPenCanvas* c : {unbound, canvas}) KVGraphicsFactory::ReleaseCanvas(c);
    for (IKVBitmap* b : {memoryOnly, bitmap}) KVGraphicsFactory::ReleaseBitmap(b);
    EXPECT_TRUE(KelvoStandIn::WaitForIdle(thread->GetMsgQueue()));
    EXPECT_EQ(LiveGLObjects().textures, 0);
    EXPECT_EQ(LiveGLObjects().framebuffers, 0);
}

}  // namespace
