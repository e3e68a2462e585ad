#include "canvas/PenGLDataManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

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

TEST(PenGLDataManager, UnboundPoolIsDeletedAtOnce) {
    auto* pool = new PenGLDataManager();
    EXPECT_EQ(pool->GetMsgQueue(), nullptr);
    pool->Release();  // LeakSanitizer fails the test if this did not delete it
    SUCCEED();
}

}  // namespace
}  // namespace Kelvo
