#include "canvas/PenGLDataManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drawable/WorkerTask.h"
#include "graphics/GraphicsTestHooks.h"
#include "platform/Graphics.h"
#include "platform/ManagedObject.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"
#include "testing/LogCapture.h"

namespace Kelvo {
namespace {

using KelvoStandIn::LiveCanvasCount;

const char kTag[] = "PenGLDataManager";
const char kGet[] =
    "virtual Kelvo::IKVPenCanvas *Kelvo::PenGLDataManager::GetPenCanvas(Kelvo::IGLMsgQueue *, Kelvo::String *, int, "
    "int, int, bool)";

// A constructed String in one line.
struct Name : String {
    explicit Name(const char* text) { Construct(text); }
};

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// A pool bound to a real render thread; ends it the way its owners do.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        mThread.reset(RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
        ASSERT_TRUE(mThread->Start());
        mQueue = mThread->GetMsgQueue();
        mPool = new PenGLDataManager();
    }
    void TearDown() override {
        if (mPool) mPool->Release();
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0);
        EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
    }
    IKVPenCanvas* Get(const char* name, int width, int height, int index, bool flag = false) {
        Name s(name);
        return mPool->GetPenCanvas(mQueue, &s, width, height, index, flag);
    }
    bool ReleaseName(const char* name) {
        Name s(name);
        return mPool->ReleasePenCanvas(&s);
    }

    std::unique_ptr<RenderThreadGL> mThread;
    IGLMsgQueue* mQueue = nullptr;
    PenGLDataManager* mPool = nullptr;
};

TEST_F(PoolTest, SameKeyAndSizeGivesTheSameCanvas) {
    KelvoTesting::LogCapture logs;
    IKVPenCanvas* first = Get("stroke", 200, 100, 0);
    IKVPenCanvas* second = Get("stroke", 200, 100, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(mPool->GetCanvasCount(), 1);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(mPool->GetMsgQueue(), mQueue);
    EXPECT_TRUE(logs.Contains(4, kTag, std::string(kGet) + " re-use 1 width 200 height 100 index 0")) << logs.Dump();
    // The bitmap is labelled with the key, made ready once, and left off.
    EXPECT_STREQ(first->GetBitmap()->GetName(), "stroke;0;");
    EXPECT_EQ(KelvoStandIn::InitializeCallCount(first->GetBitmap()), 1);
    EXPECT_EQ(KelvoStandIn::SetEnabledCallCount(first->GetBitmap()), 0);
}

TEST_F(PoolTest, EqualSizesAreSharedBetweenNames) {
    IKVPenCanvas* a = Get("A", 64, 64, 0);
    IKVPenCanvas* b = Get("B", 64, 64, 0, /*flag=*/true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(mPool->GetCanvasCount(), 2);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_TRUE(a->GetBitmap()->IsEnabled());  // sharing switches the bitmap as asked
    EXPECT_TRUE(ReleaseName("A"));
    EXPECT_EQ(LiveCanvasCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(Get("B", 64, 64, 0), b);
}

TEST_F(PoolTest, PredictionKeysShareOnlyAmongThemselves) {
    IKVPenCanvas* stroke = Get("stroke", 50, 50, 0);
    IKVPenCanvas* prediction = Get("strokeprediction", 50, 50, 0);
    IKVPenCanvas* otherPrediction = Get("predictionlayer", 50, 50, 1);
    IKVPenCanvas* otherStroke = Get("outline", 50, 50, 0);
    EXPECT_NE(stroke, prediction);
    EXPECT_EQ(prediction, otherPrediction);
    EXPECT_EQ(stroke, otherStroke);
    EXPECT_EQ(LiveCanvasCount(), 2);
}

TEST_F(PoolTest, ASizeChangeReplacesTheCanvas) {
    KelvoTesting::LogCapture logs;
    IKVPenCanvas* small = Get("stroke", 10, 10, 0);
    ASSERT_NE(small, nullptr);
    IKVPenCanvas* large = Get("stroke", 20, 10, 0);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetBitmap()->GetWidth(), 20);
    EXPECT_EQ(mPool->GetCanvasCount(), 1);
    EXPECT_EQ(LiveCanvasCount(), 1);  // the old one was given back
    EXPECT_TRUE(logs.Contains(4, kTag, std::string(kGet) + " NOT same size"));
}

TEST_F(PoolTest, ReleaseStopsAtTheFirstMissingIndex) {
    Get("layer", 8, 8, 0);
    Get("layer", 9, 9, 1);
    Get("layer", 10, 10, 3);
    EXPECT_TRUE(ReleaseName("layer"));
    EXPECT_EQ(mPool->GetCanvasCount(), 1);  // index 3 is still filed
    EXPECT_EQ(LiveCanvasCount(), 1);
    EXPECT_FALSE(ReleaseName("layer"));     // no index 0 left
    EXPECT_FALSE(ReleaseName("never"));
}

TEST_F(PoolTest, CreatePenCanvasWithAFiledKeyHandsOutAnUnfiledCanvas) {
    IKVPenCanvas* filed = Get("stroke", 30, 30, 0);
    Name key("stroke;0;");
    IKVPenCanvas* extra = mPool->CreatePenCanvas(mQueue, &key, 30, 30, 0, true);
    ASSERT_NE(extra, nullptr);
    EXPECT_NE(extra, filed);
    EXPECT_EQ(mPool->GetCanvasCount(), 1);
    EXPECT_EQ(Get("stroke", 30, 30, 0), filed);
    EXPECT_EQ(KelvoStandIn::SetEnabledCallCount(extra->GetBitmap()), 1);
    KVGraphicsFactory::ReleaseCanvas(extra);  // the caller owns it
}

TEST_F(PoolTest, ContextLossDropsEveryCanvasAndLaterRequestsMakeFreshOnes) {
    KelvoTesting::LogCapture logs;
    IKVPenCanvas* before = Get("stroke", 16, 16, 0);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(mPool->IsRegistered());
    ManagedObject::NotifyContextLost();
    EXPECT_EQ(mPool->GetCanvasCount(), 0);
    EXPECT_EQ(LiveCanvasCount(), 0);
    EXPECT_TRUE(logs.Contains(4, kTag, "virtual void Kelvo::PenGLDataManager::ReleaseGLObject()"));
    ManagedObject::NotifyContextRestored();
    EXPECT_EQ(mPool->GetCanvasCount(), 0);
    ASSERT_NE(Get("stroke", 16, 16, 0), nullptr);
    EXPECT_EQ(LiveCanvasCount(), 1);
}

TEST_F(PoolTest, ASecondQueueIsLoggedAndIgnored) {
    KelvoTesting::LogCapture logs;
    mPool->SetMsgQueue(mQueue);
    auto* other = reinterpret_cast<IGLMsgQueue*>(0x4000);
    mPool->SetMsgQueue(other);
    mPool->SetMsgQueue(mQueue);
    mPool->SetMsgQueue(nullptr);
    EXPECT_EQ(mPool->GetMsgQueue(), mQueue);
    const std::string prefix =
        "void Kelvo::PenGLDataManager::SetMsgQueue(Kelvo::IGLMsgQueue *) - Message Queue mismatch. mMsgQueue " +
        Pointer(mQueue) + " msgQueue ";
    EXPECT_TRUE(logs.Contains(4, kTag, prefix + Pointer(other))) << logs.Dump();
    EXPECT_TRUE(logs.Contains(4, kTag, prefix + "(nil)")) << logs.Dump();
    EXPECT_EQ(logs.LinesWithTag(kTag).size(), 2u);
}

TEST_F(PoolTest, ReleaseEndsThePoolOnTheRenderThreadWithItsCanvases) {
    KelvoTesting::LogCapture logs;
    ASSERT_NE(Get("stroke", 40, 40, 0), nullptr);
    const int registered = ManagedObject::GetRegisteredCount();
    KelvoStandIn::SetRefusePosts(mQueue, true);
    mPool->Release();  // refused: the pool stays alive and usable
    KelvoStandIn::SetRefusePosts(mQueue, false);
    EXPECT_EQ(mPool->GetCanvasCount(), 1);
    EXPECT_TRUE(logs.Contains(4, kTag, "void Kelvo::PenGLDataManager::Release() " + Pointer(mQueue)));
    mPool->Release();
    mPool = nullptr;
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
    EXPECT_EQ(LiveCanvasCount(), 0);
    EXPECT_EQ(ManagedObject::GetRegisteredCount(), registered - 1);
}

// One pool, two threads: a canvas lent to one thread is not freed under it
// when the other asks for the key at another size, or when the context is
// lost, until the first thread calls the pool again or ends; the reference
// counts stay those of a pool serving one thread.
TEST_F(PoolTest, ACanvasLentToAThreadLivesUntilItsNextCallOrItsEnd) {
    struct Step {
        std::promise<void> done;
        std::promise<void> go;
    };
    Step got, next;
    IKVPenCanvas* lent = nullptr;
    int widthSeen = 0;
    std::thread pen([&] {
        lent = Get("stroke", 10, 10, 0);
        got.done.set_value();
        if (got.go.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) return;
        widthSeen = lent->GetBitmap()->GetWidth();  // freed here, ASan and the count below tell
        Get("preview", 4, 4, 0);
        next.done.set_value();
        next.go.get_future().wait_for(std::chrono::seconds(10));
    });
    ASSERT_EQ(got.done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_NE(lent, nullptr);
    IKVPenCanvas* replacement = Get("stroke", 20, 20, 0);
    EXPECT_NE(replacement, lent);
    EXPECT_EQ(replacement->GetRefCount(), 1);
    EXPECT_EQ(LiveCanvasCount(), 2) << "the lent canvas was freed under its thread";
    got.go.set_value();
    ASSERT_EQ(next.done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(widthSeen, 10);
    EXPECT_EQ(LiveCanvasCount(), 2) << "the replaced canvas outlived its lending";  // replacement and preview

    // Lent to a thread that is still alive, dropped by a context loss here:
    // held back until that thread ends.
    ManagedObject::NotifyContextLost();
    EXPECT_EQ(mPool->GetCanvasCount(), 0);
    EXPECT_EQ(LiveCanvasCount(), 1) << "only the canvas lent to the other thread lives on";
    next.go.set_value();
    pen.join();
    ASSERT_NE(Get("anything", 2, 2, 0), nullptr);
    EXPECT_EQ(LiveCanvasCount(), 1) << "a thread that ended holds nothing back";
}

TEST(PenGLDataManager, UnboundPoolIsDeletedAtOnce) {
    auto* pool = new PenGLDataManager();
    EXPECT_EQ(pool->GetMsgQueue(), nullptr);
    pool->Release();  // LeakSanitizer fails the test if this did not delete it
    SUCCEED();
}

// Paints one pixel of a lent canvas on the render thread and reads it back,
// as a twin drawing into the pool's canvas would; queued before the pool's
// end, it must still find the canvas alive.
class PaintTask final : public ITask {
public:
    PaintTask(IKVPenCanvas* canvas, uint32_t value, std::atomic<int>* ran, std::atomic<int>* wrong)
        : mCanvas(canvas), mValue(value), mRan(ran), mWrong(wrong) {}
    void run() override {
        IKVBitmap* bitmap = mCanvas->GetBitmap();
        uint32_t* pixels = bitmap->GetPixels();
        if (mCanvas->GetRefCount() < 1 || pixels == nullptr) {
            ++*mWrong;
        } else {
            pixels[0] = mValue;
            if (pixels[0] != mValue) ++*mWrong;
        }
        ++*mRan;
    }

private:
    IKVPenCanvas* mCanvas;
    uint32_t mValue;
    std::atomic<int>* mRan;
    std::atomic<int>* mWrong;
};

// Two owners, each on its own thread, fill pools, queue work on the lent
// canvases and end the pools through Release without waiting, round after
// round, while the one render thread runs that work and destroys the pools
// behind it.
TEST(PenGLDataManagerStress, PoolsReleasedWhileTasksOnTheirCanvasesAreQueued) {
    std::unique_ptr<RenderThreadGL> thread(
        RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
    ASSERT_TRUE(thread->Start());
    IGLMsgQueue* queue = thread->GetMsgQueue();
    const int registered = ManagedObject::GetRegisteredCount();
    constexpr int kOwners = 2, kRounds = 300;
    std::atomic<int> ran{0}, wrong{0};
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<int>> owners;
    for (int owner = 0; owner < kOwners; ++owner) {
        owners.push_back(std::async(std::launch::async, [&, owner] {
            start.wait();
            int posted = 0;
            for (int round = 0; round < kRounds; ++round) {
                auto* pool = new PenGLDataManager();
                Name stroke("stroke"), prediction("strokeprediction"), preview("preview");
                // Index 1 shares index 0's canvas; the prediction key gets its own.
                IKVPenCanvas* lent[] = {
                    pool->GetPenCanvas(queue, &stroke, 32, 32, 0, true),
                    pool->GetPenCanvas(queue, &stroke, 32, 32, 1, false),
                    pool->GetPenCanvas(queue, &prediction, 32, 32, 0, true),
                    pool->GetPenCanvas(queue, &preview, 8 + round % 3, 8, 0, false),
                };
                // A canvas given back is no longer lent: only the pool's end
                // may follow the work on the others.
                const bool givePreviewBack = round % 2 == 1;
                if (givePreviewBack) pool->ReleasePenCanvas(&preview);
                for (IKVPenCanvas* canvas : lent) {
                    if (givePreviewBack && canvas == lent[3]) continue;
                    const uint32_t value = static_cast<uint32_t>(owner << 16 | round);
                    if (WorkerTask::Post(queue, new PaintTask(canvas, value, &ran, &wrong))) ++posted;
                }
                pool->Release();
            }
            return posted;
        }));
    }
    go.set_value();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int posted = 0;
    for (auto& owner : owners) {
        if (owner.wait_until(deadline) != std::future_status::ready) {
            // The owners use this frame and cannot be joined; end rather than hang.
            std::fprintf(stderr, "pool owners did not finish within 60 s (deadlock?)\n");
            std::abort();
        }
        posted += owner.get();
    }
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue, 20000));
    EXPECT_EQ(posted, kOwners * (kRounds / 2 * 3 + kRounds / 2 * 4));
    EXPECT_EQ(ran, posted);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(LiveCanvasCount(), 0);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
    EXPECT_EQ(ManagedObject::GetRegisteredCount(), registered);
}

}  // namespace
}  // namespace Kelvo
