// Bad input at the canvas pool's edges: missing and odd names, sizes the
// graphics library refuses, indices outside the release walk, queues that
// are not there. Each case checks what the pool hands out and keeps, then
// that the same pool still serves and gives back an ordinary canvas, and
// that ending the pool gives every canvas and bitmap back.
#include "canvas/PenGLDataManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "graphics/GraphicsTestHooks.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"

namespace Kelvo {
namespace {

using KelvoStandIn::LiveCanvasCount;

// A constructed String in one line.
struct Name : String {
    explicit Name(const std::string& text) { Construct(text.c_str()); }
};

struct Pool {
    PenGLDataManager* pool;
    IGLMsgQueue* queue;
};

struct BadInputCase {
    const char* name;
    std::function<void(Pool&)> run;  // the bad calls and their documented outcome
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

bool IsEmptyBitmap(IKVPenCanvas* canvas) {
    IKVBitmap* bitmap = canvas->GetBitmap();
    return bitmap != nullptr && bitmap->GetWidth() == 0 && bitmap->GetHeight() == 0 && bitmap->GetPixels() == nullptr;
}

// A size the graphics library refuses: the canvas comes on an empty bitmap,
// filed and given back like any other.
BadInputCase BadSize(const char* caseName, int width, int height) {
    return {caseName, [width, height](Pool& p) {
                Name name("stroke");
                IKVPenCanvas* canvas = p.pool->GetPenCanvas(p.queue, &name, width, height, 0, true);
                ASSERT_NE(canvas, nullptr);
                EXPECT_TRUE(IsEmptyBitmap(canvas));
                EXPECT_TRUE(canvas->GetBitmap()->IsEnabled());
                EXPECT_EQ(p.pool->GetCanvasCount(), 1);
                EXPECT_EQ(LiveCanvasCount(), 1);
                // Asked again, the empty bitmap is not of the asked size: the
                // old canvas is given back before the new one is made.
                ASSERT_NE(p.pool->GetPenCanvas(p.queue, &name, width, height, 0, false), nullptr);
                EXPECT_EQ(p.pool->GetCanvasCount(), 1);
                EXPECT_EQ(LiveCanvasCount(), 1);
                EXPECT_TRUE(p.pool->ReleasePenCanvas(&name));
                EXPECT_EQ(LiveCanvasCount(), 0);
            }};
}

const BadInputCase kCases[] = {
    // A missing name files under the empty name's key.
    {"NullName",
     [](Pool& p) {
         IKVPenCanvas* canvas = p.pool->GetPenCanvas(p.queue, nullptr, 8, 8, 0, false);
         ASSERT_NE(canvas, nullptr);
         EXPECT_STREQ(canvas->GetBitmap()->GetName(), ";0;");
         Name empty("");
         EXPECT_EQ(p.pool->GetPenCanvas(p.queue, &empty, 8, 8, 0, false), canvas);
         EXPECT_EQ(p.pool->GetCanvasCount(), 1);
         EXPECT_TRUE(p.pool->ReleasePenCanvas(nullptr));
         EXPECT_FALSE(p.pool->ReleasePenCanvas(nullptr)) << "released twice";
         EXPECT_FALSE(p.pool->ReleasePenCanvas(&empty));
         EXPECT_EQ(LiveCanvasCount(), 0);
     }},
    {"UnconstructedName",
     [](Pool& p) {
         String shell;
         IKVPenCanvas* canvas = p.pool->GetPenCanvas(p.queue, &shell, 8, 8, 0, false);
         ASSERT_NE(canvas, nullptr);
         EXPECT_STREQ(canvas->GetBitmap()->GetName(), ";0;");
         EXPECT_TRUE(p.pool->ReleasePenCanvas(&shell));
         EXPECT_EQ(LiveCanvasCount(), 0);
     }},
    {"ReleaseOnAnEmptyPool",
     [](Pool& p) {
         String shell;
         Name empty(""), never("never");
         EXPECT_FALSE(p.pool->ReleasePenCanvas(nullptr));
         EXPECT_FALSE(p.pool->ReleasePenCanvas(&shell));
         EXPECT_FALSE(p.pool->ReleasePenCanvas(&empty));
         EXPECT_FALSE(p.pool->ReleasePenCanvas(&never));
         EXPECT_EQ(p.pool->GetCanvasCount(), 0);
     }},
    // Names are bytes: long ones and ones that are no UTF-8 key like any other.
    {"VeryLongAndNotUtf8Names",
     [](Pool& p) {
         Name longName(std::string(1 << 16, 'n') + "prediction");
         Name notUtf8("stroke\x80\xff\xc3");
         IKVPenCanvas* a = p.pool->GetPenCanvas(p.queue, &longName, 8, 8, 0, false);
         IKVPenCanvas* b = p.pool->GetPenCanvas(p.queue, &notUtf8, 8, 8, 0, false);
         ASSERT_NE(a, nullptr);
         ASSERT_NE(b, nullptr);
         EXPECT_NE(a, b) << "a prediction key shares only with prediction keys";
         EXPECT_EQ(p.pool->GetCanvasCount(), 2);
         EXPECT_TRUE(p.pool->ReleasePenCanvas(&longName));
         EXPECT_TRUE(p.pool->ReleasePenCanvas(&notUtf8));
         EXPECT_EQ(LiveCanvasCount(), 0);
     }},
    BadSize("ZeroWidth", 0, 16),
    BadSize("NegativeSize", -5, 7),
    BadSize("MostNegativeSize", INT_MIN, INT_MIN),
    BadSize("HugeSize", 1 << 20, 1 << 20),
    BadSize("LargestSize", INT_MAX, INT_MAX),
    {"ZeroSizeIsReusedAtZeroSize",
     [](Pool& p) {
         Name name("stroke");
         IKVPenCanvas* canvas = p.pool->GetPenCanvas(p.queue, &name, 0, 0, 0, false);
         ASSERT_NE(canvas, nullptr);
         EXPECT_EQ(p.pool->GetPenCanvas(p.queue, &name, 0, 0, 0, false), canvas);
         EXPECT_EQ(canvas->GetRefCount(), 1);
     }},
    // Only indices 0, 1, ... are walked by ReleasePenCanvas: other indices
    // stay filed until the pool ends (the teardown proves they are not lost).
    {"IndicesOutsideTheReleaseWalk",
     [](Pool& p) {
         Name name("layer");
         int height = 8;
         for (int index : {-1, INT_MIN, INT_MAX}) {
             // Different sizes, so that each key gets a canvas labelled with it.
             IKVPenCanvas* canvas = p.pool->GetPenCanvas(p.queue, &name, 8, height++, index, false);
             ASSERT_NE(canvas, nullptr);
             EXPECT_EQ(canvas->GetBitmap()->GetName(), "layer;" + std::to_string(index) + ";");
         }
         EXPECT_FALSE(p.pool->ReleasePenCanvas(&name));
         EXPECT_EQ(p.pool->GetCanvasCount(), 3);
         EXPECT_EQ(LiveCanvasCount(), 3);
     }},
    // CreatePenCanvas files under the name's bytes as given; a missing name
    // is the empty key, which no ReleasePenCanvas reaches.
    {"CreateWithNullName",
     [](Pool& p) {
         IKVPenCanvas* canvas = p.pool->CreatePenCanvas(p.queue, nullptr, 4, 3, 0, true);
         ASSERT_NE(canvas, nullptr);
         EXPECT_EQ(canvas->GetBitmap()->GetWidth(), 4);
         EXPECT_STREQ(canvas->GetBitmap()->GetName(), "");
         EXPECT_EQ(p.pool->GetCanvasCount(), 1);
         EXPECT_FALSE(p.pool->ReleasePenCanvas(nullptr));
         EXPECT_EQ(LiveCanvasCount(), 1);
     }},
    {"CreateWithRefusedSize",
     [](Pool& p) {
         Name key("stroke;0;");
         IKVPenCanvas* canvas = p.pool->CreatePenCanvas(p.queue, &key, -1, 1 << 30, 0, true);
         ASSERT_NE(canvas, nullptr);
         EXPECT_TRUE(IsEmptyBitmap(canvas));
         EXPECT_TRUE(canvas->GetBitmap()->IsEnabled());
         EXPECT_EQ(p.pool->GetCanvasCount(), 1);
     }},
    // A missing queue leaves an unbound pool unbound; the first real queue
    // binds it.
    {"NullQueue",
     [](Pool& p) {
         p.pool->SetMsgQueue(nullptr);
         EXPECT_EQ(p.pool->GetMsgQueue(), nullptr);
         Name name("stroke");
         IKVPenCanvas* canvas = p.pool->GetPenCanvas(nullptr, &name, 8, 8, 0, false);
         ASSERT_NE(canvas, nullptr);
         EXPECT_EQ(canvas->GetMsgQueue(), nullptr);
         EXPECT_EQ(p.pool->GetMsgQueue(), nullptr);
         EXPECT_TRUE(p.pool->ReleasePenCanvas(&name));
         EXPECT_EQ(LiveCanvasCount(), 0);
     }},
};

class CanvasPoolBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(CanvasPoolBadInput, GivesTheDocumentedResultAndLeavesThePoolUsable) {
    std::unique_ptr<RenderThreadGL> thread(
        RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL));
    ASSERT_TRUE(thread->Start());
    Pool p{new PenGLDataManager(), thread->GetMsgQueue()};

    GetParam().run(p);

    // Still usable: an ordinary request binds the pool to the real queue and
    // gets a canvas of the asked size, which can be given back.
    const int canvases = LiveCanvasCount();
    Name name("ordinary");
    IKVPenCanvas* canvas = p.pool->GetPenCanvas(p.queue, &name, 16, 12, 0, false);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetBitmap()->GetWidth(), 16);
    EXPECT_EQ(canvas->GetBitmap()->GetHeight(), 12);
    EXPECT_NE(canvas->GetBitmap()->GetPixels(), nullptr);
    EXPECT_EQ(p.pool->GetMsgQueue(), p.queue);
    EXPECT_EQ(p.pool->GetPenCanvas(p.queue, &name, 16, 12, 0, false), canvas);
    EXPECT_TRUE(p.pool->ReleasePenCanvas(&name));
    EXPECT_EQ(LiveCanvasCount(), canvases);

    // Ending the pool gives back whatever it still holds.
    p.pool->Release();
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(p.queue));
    EXPECT_EQ(LiveCanvasCount(), 0);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasPoolBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace Kelvo
