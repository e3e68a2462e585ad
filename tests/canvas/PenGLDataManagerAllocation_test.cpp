// The pool's non-throwing allocations (the canvas key, the canvas name, the
// canvas's pixels, the task that ends the pool) fail one at a time: a request
// then gives no canvas or a canvas filed under its own key, never one shared
// against the prediction rule or filed where its name cannot give it back,
// and the same request succeeds once memory is back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "canvas/PenGLDataManager.h"
#include "graphics/GraphicsTestHooks.h"
#include "platform/Graphics.h"
#include "platform/ManagedObject.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"
#include "testing/AllocationFailure.h"

namespace Kelvo {
namespace {

using KelvoStandIn::LiveCanvasCount;
using KelvoTesting::FailNthNothrowAllocation;
using KelvoTesting::NothrowAllocationsSinceArmed;

constexpr int kWalkLimit = 1000;  // far above a request's allocations; ends a runaway walk

struct Name : String {
    explicit Name(const char* text) { Construct(text); }
};

class PoolAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        mThread.reset(RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
        ASSERT_TRUE(mThread->Start());
        mQueue = mThread->GetMsgQueue();
    }
    void TearDown() override {
        FailNthNothrowAllocation(0);
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0);
        EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
    }
    IKVPenCanvas* Get(PenGLDataManager* pool, const char* name, int index = 0) {
        Name s(name);
        return pool->GetPenCanvas(mQueue, &s, kSide, kSide, index, false);
    }
    static bool ReleaseName(PenGLDataManager* pool, const char* name) {
        Name s(name);
        return pool->ReleasePenCanvas(&s);
    }
    static bool HasSize(IKVPenCanvas* canvas, int side) {
        return canvas->GetBitmap()->GetWidth() == side && canvas->GetBitmap()->GetHeight() == side;
    }

    static constexpr int kSide = 40;
    std::unique_ptr<RenderThreadGL> mThread;
    IGLMsgQueue* mQueue = nullptr;
};

struct RequestCase {
    const char* name;
    const char* requested;  // asked for while a "stroke" canvas of the same size is filed
    bool mayShare;          // whether the stroke canvas is a valid answer
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class PoolRequestWalk : public PoolAllocationTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PoolRequestWalk, EachAllocationGivesNoCanvasOrOneFiledUnderItsName) {
    const RequestCase& c = GetParam();
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        auto* pool = new PenGLDataManager();
        IKVPenCanvas* stroke = Get(pool, "stroke");
        ASSERT_NE(stroke, nullptr);
        Name requested(c.requested);
        FailNthNothrowAllocation(n);
        IKVPenCanvas* canvas = pool->GetPenCanvas(mQueue, &requested, kSide, kSide, 0, false);
        const bool reached = NothrowAllocationsSinceArmed() >= n;
        FailNthNothrowAllocation(0);

        if (canvas == nullptr) {
            EXPECT_EQ(pool->GetCanvasCount(), 1) << "nothing filed";
        } else {
            if (!c.mayShare) {
                EXPECT_NE(canvas, stroke) << "a prediction key shares only with prediction keys";
            }
            // Filed under the request's own key: asking again finds it (or
            // replaces it, when its pixels could not be made).
            const bool sized = HasSize(canvas, kSide);  // a replaced canvas is gone after the request
            IKVPenCanvas* again = Get(pool, c.requested);
            if (sized) {
                EXPECT_EQ(again, canvas);
            } else {
                // Its replacement may reuse the freed canvas's address, so
                // only what it holds tells them apart.
                ASSERT_NE(again, nullptr);
                EXPECT_TRUE(HasSize(again, kSide));
            }
        }
        // With memory back the request is answered as it always is.
        IKVPenCanvas* answered = Get(pool, c.requested);
        ASSERT_NE(answered, nullptr);
        EXPECT_TRUE(HasSize(answered, kSide));
        EXPECT_EQ(answered == stroke, c.mayShare);
        // And its name gives back everything the request filed.
        EXPECT_TRUE(ReleaseName(pool, c.requested));
        EXPECT_EQ(pool->GetCanvasCount(), 1);
        EXPECT_TRUE(ReleaseName(pool, "stroke"));
        pool->Release();
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0);
        if (!reached) break;
    }
    EXPECT_GT(n, 2);  // at least the key and its copy for the new canvas
}

INSTANTIATE_TEST_SUITE_P(Requests, PoolRequestWalk,
                         ::testing::Values(RequestCase{"SharedName", "outline", true},
                                           RequestCase{"PredictionName", "stroke prediction", false}),
                         [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// CreatePenCanvas called as the plug-ins call it, with a full key: a canvas
// it hands out is filed under that key, or nothing is.
TEST_F(PoolAllocationTest, EachCreateAllocationFilesTheCanvasUnderItsKeyOrGivesNone) {
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        auto* pool = new PenGLDataManager();
        Name key("brush;0;");
        FailNthNothrowAllocation(n);
        IKVPenCanvas* canvas = pool->CreatePenCanvas(mQueue, &key, kSide, kSide, 0, false);
        const bool reached = NothrowAllocationsSinceArmed() >= n;
        FailNthNothrowAllocation(0);
        if (canvas == nullptr) {
            EXPECT_EQ(pool->GetCanvasCount(), 0);
        } else {
            EXPECT_EQ(pool->GetCanvasCount(), 1);
            EXPECT_TRUE(ReleaseName(pool, "brush")) << "filed under its key";
        }
        EXPECT_EQ(pool->GetCanvasCount(), 0);
        pool->Release();
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0);
        if (!reached) {
            EXPECT_NE(canvas, nullptr);
            break;
        }
    }
}

// The pool's own throwing allocations (its byte-string keys, longer than a
// string holds in place, and its map's nodes) fail one at a time: nothing
// reaches the plug-in but a canvas filed under the request's key or null,
// and every reference the request took goes back with the pool.
struct ThrowingCase {
    const char* name;
    const char* filed;  // a canvas filed before the request, or null
    int filedSide;
    const char* requested;
    bool create;  // CreatePenCanvas with the full key instead of GetPenCanvas
};

void PrintTo(const ThrowingCase& c, std::ostream* os) { *os << c.name; }

class PoolThrowingWalk : public PoolAllocationTest, public ::testing::WithParamInterface<ThrowingCase> {};

TEST_P(PoolThrowingWalk, EachAllocationGivesTheFiledCanvasOrNullAndKeepsNoReference) {
    const ThrowingCase& c = GetParam();
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        auto* pool = new PenGLDataManager();
        if (c.filed != nullptr) {
            Name filed(c.filed);
            ASSERT_NE(pool->GetPenCanvas(mQueue, &filed, c.filedSide, c.filedSide, 0, false), nullptr);
        }
        const int filedBefore = pool->GetCanvasCount();
        Name requested(c.requested);
        Name fullKey((std::string(c.requested) + ";0;").c_str());
        IKVPenCanvas* canvas = nullptr;
        bool escaped = false;
        const bool reached = KelvoTesting::CallFailingNthThrowingAllocation(
            n,
            [&] {
                canvas = c.create ? pool->CreatePenCanvas(mQueue, &fullKey, kSide, kSide, 0, false)
                                  : pool->GetPenCanvas(mQueue, &requested, kSide, kSide, 0, false);
            },
            &escaped);
        EXPECT_FALSE(escaped);
        if (canvas == nullptr) {
            EXPECT_LE(pool->GetCanvasCount(), filedBefore) << "nothing new filed";
        } else {
            EXPECT_EQ(pool->GetPenCanvas(mQueue, &requested, kSide, kSide, 0, false), canvas)
                << "filed under its key";
        }
        pool->Release();
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        EXPECT_EQ(LiveCanvasCount(), 0) << "a reference was left behind";
        if (!reached) break;
    }
    EXPECT_GT(n, 1) << "no allocation of the pool was failed";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PoolThrowingWalk,
    ::testing::Values(
        ThrowingCase{"SharedFromAnotherKey", "stroke of the brush pen", 40, "outline of the brush pen", false},
        ThrowingCase{"NewCanvas", nullptr, 0, "outline of the brush pen", false},
        ThrowingCase{"ResizedCanvas", "outline of the brush pen", 20, "outline of the brush pen", false},
        ThrowingCase{"CreatedUnderAFullKey", nullptr, 0, "outline of the brush pen", true}),
    [](const ::testing::TestParamInfo<ThrowingCase>& info) { return info.param.name; });

TEST_F(PoolAllocationTest, ReleaseWithoutItsTaskKeepsThePoolUntilCalledAgain) {
    auto* pool = new PenGLDataManager();
    ASSERT_NE(Get(pool, "stroke"), nullptr);
    const int registered = ManagedObject::GetRegisteredCount();
    FailNthNothrowAllocation(1);
    pool->Release();
    EXPECT_EQ(NothrowAllocationsSinceArmed(), 1);
    FailNthNothrowAllocation(0);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
    // Not ended: still registered, still holding and handing out its canvas.
    EXPECT_EQ(ManagedObject::GetRegisteredCount(), registered);
    EXPECT_EQ(LiveCanvasCount(), 1);
    EXPECT_EQ(pool->GetCanvasCount(), 1);
    EXPECT_NE(Get(pool, "stroke"), nullptr);
    pool->Release();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
    EXPECT_EQ(ManagedObject::GetRegisteredCount(), registered - 1);
    EXPECT_EQ(LiveCanvasCount(), 0);
}

}  // namespace
}  // namespace Kelvo
