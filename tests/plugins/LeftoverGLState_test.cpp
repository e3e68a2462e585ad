// What one twin leaves in the render thread's shared GL context does not
// reach the next: after the LeftoverGLPen fixture has left a piece of state
// (its colour picks it from kLeftoverGLStates), a Java-style bitmap upload,
// an InkPen stroke over it and the readback give exactly the pixels of a
// run on a clean context, and an error it left pending is named as left
// before, not blamed on the stand-in's or the pen's own calls.
#include <gtest/gtest.h>

#include <android/log.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KelvoPenCommon.h"
#include "fixtures/LeftoverGLState.h"
#include "graphics/GraphicsTestHooks.h"
#include "renderer/GLTestHooks.h"
#include "renderer/RendererTestHooks.h"
#include "siblings/GLTestSupport.h"
#include "testing/LogCapture.h"

namespace Kelvo {
namespace {

constexpr int kWidth = 61, kHeight = 41;
constexpr const char* kPenPrefix = "com.orvane.android.sdk.pen.pen.preload.";

IPen* NewPen(const char* style) {
    String name;
    name.Construct((std::string(kPenPrefix) + style).c_str());
    return PenManagerST::GetInstance()->GetPen(&name);
}

std::unique_ptr<MotionEvent> Event(int action, float x, float y, long long timeMs) {
    MotionEvent::PointerProperties properties{0, 2};
    MotionEvent::PointerCoords coords{};
    coords.time = timeMs;
    coords.pressure = 1.0f;
    coords.x = x;
    coords.y = y;
    return std::make_unique<MotionEvent>(1000, action, 1, &properties, &coords, 0, 0, 0);
}

// Opaque and distinct pixel by pixel, so a shifted row or column shows.
std::vector<uint32_t> Background() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

struct Result {
    std::vector<uint32_t> whole;
    std::vector<uint32_t> part;  // a rectangle off the origin, partly off the bitmap
};

}  // namespace
}  // namespace Kelvo

namespace KelvoFixtures {
void PrintTo(const LeftoverGLState& state, std::ostream* os) { *os << state.name; }
}  // namespace KelvoFixtures

namespace Kelvo {
namespace {

class LeftoverGLStateTest : public ::testing::TestWithParam<KelvoFixtures::LeftoverGLState> {
protected:
    void SetUp() override {
        createRT();
        mQueue = m_renderThread->GetMsgQueue();
        mPool = new PenGLDataManager();
        mLeaving = NewPen("AirBrushPen");
        mInk = NewPen("InkPen");
        ASSERT_NE(mLeaving, nullptr);
        ASSERT_NE(mInk, nullptr);
        ASSERT_TRUE(mInk->setPenDataManager(mPool));
        mInk->SetColor(static_cast<int>(0xFF2040C0u));
        mInk->SetSize(9.0f);
        // Only lets the fixture learn the queue.
        mQueueCanvas = KVGraphicsFactory::CreatePenCanvas(mQueue, nullptr, 1);
        ASSERT_TRUE(mLeaving->GetStrokeDrawableGL()->SetCanvas(mQueueCanvas));
    }
    void TearDown() override {
        PenManagerST::GetInstance()->RemovePen(mInk);
        PenManagerST::GetInstance()->RemovePen(mLeaving);
        mPool->Release();
        KVGraphicsFactory::ReleaseCanvas(mQueueCanvas);
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        KelvoTesting::RunOnRenderThread(mQueue, [] { KelvoFixtures::RestoreInitialGLState(); });
        EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
        EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
    }

    // The fixture leaves state number index, then the bitmap is uploaded,
    // inked and read back.
    Result Run(int index) {
        KelvoTesting::RunOnRenderThread(mQueue, [] { KelvoFixtures::RestoreInitialGLState(); });
        mLeaving->SetColor(index);
        RectF rect{};
        EXPECT_TRUE(mLeaving->GetStrokeDrawableGL()->Draw(Event(MotionEvent::ACTION_DOWN, 1, 1, 0).get(), &rect));

        const std::vector<uint32_t> background = Background();
        IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, kWidth, kHeight, background.data(), false, 1, false);
        IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 1);
        IPenStrokeDrawableGL* stroke = mInk->GetStrokeDrawableGL();
        EXPECT_TRUE(stroke->SetCanvas(canvas));
        const float path[][2] = {{6, 8}, {14, 12}, {25, 20}, {37, 27}, {48, 30}, {57, 36}};
        for (size_t i = 0; i < std::size(path); ++i) {
            const int action = i == 0 ? MotionEvent::ACTION_DOWN
                                      : (i + 1 == std::size(path) ? MotionEvent::ACTION_UP : MotionEvent::ACTION_MOVE);
            EXPECT_TRUE(stroke->Draw(Event(action, path[i][0], path[i][1], 8 * static_cast<long long>(i)).get(), &rect));
        }
        Result result{std::vector<uint32_t>(background.size(), 0xDEADBEEFu),
                      std::vector<uint32_t>(50 * 50, 0xDEADBEEFu)};
        EXPECT_TRUE(bitmap->ReadPixels(Rect{0, 0, kWidth, kHeight}, result.whole.data()));
        EXPECT_TRUE(bitmap->ReadPixels(Rect{20, 3, 70, 53}, result.part.data()));
        EXPECT_TRUE(stroke->SetCanvas(nullptr));
        KVGraphicsFactory::ReleaseCanvas(canvas);
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        EXPECT_TRUE(KelvoStandIn::WaitForIdle(mQueue));
        return result;
    }

    static int IndexOf(const KelvoFixtures::LeftoverGLState& state) {
        int index = 0;
        while (std::string(KelvoFixtures::kLeftoverGLStates[index].name) != state.name) ++index;
        return index;
    }

    IGLMsgQueue* mQueue = nullptr;
    PenGLDataManager* mPool = nullptr;
    IPen* mLeaving = nullptr;
    IPen* mInk = nullptr;
    IKVPenCanvas* mQueueCanvas = nullptr;
};

TEST_P(LeftoverGLStateTest, TheUploadTheNextPenAndTheReadbackDoAsOnACleanContext) {
    const Result control = Run(0);
    // The control inked the background and kept the rest of it.
    const std::vector<uint32_t> background = Background();
    int inked = 0;
    for (size_t i = 0; i < background.size(); ++i) inked += control.whole[i] != background[i];
    ASSERT_GT(inked, 200);

    const bool leavesAnError = std::string(GetParam().name) == "PendingError";
    const int errorsBefore = KelvoStandIn::GLErrorCount();
    const int leftoverBefore = KelvoStandIn::LeftoverGLErrorCount();
    KelvoTesting::LogCapture logs;
    // Only where the line is looked for: a sanitizer's report of a
    // transfer out of bounds goes to stderr too, and must be seen.
    if (leavesAnError) ::testing::internal::CaptureStderr();
    const Result after = Run(IndexOf(GetParam()));
    const std::string stderrText = leavesAnError ? ::testing::internal::GetCapturedStderr() : "";
    EXPECT_EQ(after.whole, control.whole);
    EXPECT_EQ(after.part, control.part);
    // Nothing the stand-ins or the pen did failed.
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), errorsBefore) << logs.Dump();

    EXPECT_EQ(KelvoStandIn::LeftoverGLErrorCount() - leftoverBefore, leavesAnError ? 1 : 0);
    if (leavesAnError) {
        // Named by the first group of calls after it: the upload's.
        EXPECT_TRUE(logs.Contains(ANDROID_LOG_ERROR, "KelvoRenderer", "GL error 0x0502 left by the work before making a bitmap's texture"))
            << logs.Dump();
        EXPECT_NE(stderrText.find("GL error 0x0502 left by the work before "), std::string::npos) << stderrText;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, LeftoverGLStateTest,
    ::testing::ValuesIn(std::begin(KelvoFixtures::kLeftoverGLStates) + 1, std::end(KelvoFixtures::kLeftoverGLStates)),
    [](const ::testing::TestParamInfo<KelvoFixtures::LeftoverGLState>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Kelvo
