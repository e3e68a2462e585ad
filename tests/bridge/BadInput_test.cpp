// Bad input through the native halves of the Java pen and pen manager, on a
// real sample pen: settings that are not numbers, infinite or extreme,
// stroke rectangles of odd counts and sizes, bitmaps that are missing or
// empty, motion events with samples that are not numbers, infinite or huge,
// without pointers or with unknown actions, and handles that are stale or
// garbage. Each case checks the documented outcome; then the same pen, set
// back to ordinary settings and given a new bitmap, must draw an ordinary
// stroke exactly as a fresh pen does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "bridge/KelvoPenManagerNative.h"
#include "bridge/KelvoPenNative.h"
#include "bridge/LendingTarget.h"
#include "bridge/PenHandle.h"
#include "drawable/IPenDrawableGL.h"
#include "host/PenManagerST.h"
#include "pen/IPen.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "platform/MotionEvent.h"
#include "platform/String.h"
#include "testing/LogCapture.h"
#include "testing/MotionEventBuilder.h"

namespace Kelvo {
namespace {

using KelvoTesting::MotionEventBuilder;
using Events = std::vector<std::unique_ptr<MotionEvent>>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kWidth = 48, kHeight = 32;
constexpr unsigned int kColor = 0xFF2040C0u;
constexpr float kSize = 6.0f;
const char kInkPen[] = "com.orvane.android.sdk.pen.pen.preload.InkPen";

int64_t CreateInkPen() {
    String name;
    EXPECT_TRUE(name.Construct(kInkPen));
    return KelvoPenManagerNative::CreatePen(&name, "fn");
}

// The ordinary settings every case's pen is set back to.
void Ordinary(IPen* pen) {
    pen->SetColor(static_cast<int>(kColor));
    pen->SetSize(kSize);
}

// A new kWidth x kHeight drawing target for the stroke drawable, the way
// native_setBitmap hands one over.
bool GiveBitmap(IPen* pen, int width = kWidth, int height = kHeight) {
    auto* pixels = new Bitmap();
    if (width > 0 || height > 0) {
        EXPECT_TRUE(KelvoStandIn::AllocateBitmap(pixels, width, height));
    }
    return KelvoPenNative::SetBitmap(pen, KelvoPenNative::Drawable::kStroke, pixels, "KelvoPenGlue setBitmap");
}

struct Drawn {
    bool result = true;        // every Draw answered true
    bool rectFilled = true;    // every Draw had its rectangle written back
    bool finiteUpdates = true;  // every update rectangle held numbers only
    bool emptyUpdates = true;   // every update rectangle was (0, 0, 0, 0)
    std::vector<uint32_t> pixels;  // the Java bitmap after the last event
};

// Draws the events as native_draw does, into one Java-side bitmap.
Drawn Draw(IPen* pen, const Events& events) {
    Drawn drawn;
    Bitmap pixels;
    EXPECT_TRUE(KelvoStandIn::AllocateBitmap(&pixels, kWidth, kHeight));
    KelvoTesting::LendingTarget target(&pixels);
    for (const auto& event : events) {
        RectF update{0, 0, 0, 0};
        const auto outcome = KelvoPenNative::Draw(pen, KelvoPenNative::DrawCall::kDraw, *event, &target, &update, "fn");
        drawn.result = drawn.result && outcome.result;
        drawn.rectFilled = drawn.rectFilled && outcome.rectFilled;
        for (float v : {update.left, update.top, update.right, update.bottom}) {
            drawn.finiteUpdates = drawn.finiteUpdates && std::isfinite(v);
            drawn.emptyUpdates = drawn.emptyUpdates && v == 0.0f;
        }
    }
    const auto* painted = static_cast<const uint32_t*>(pixels.GetBuffer());
    drawn.pixels.assign(painted, painted + kWidth * kHeight);
    return drawn;
}

int Painted(const Drawn& drawn) {
    return static_cast<int>(std::count_if(drawn.pixels.begin(), drawn.pixels.end(), [](uint32_t p) { return p != 0; }));
}

// A stroke along y = 16 with the given x samples: a down, one batched move,
// an up.
Events Stroke(std::vector<double> xs, double y = 16) {
    Events events;
    events.push_back(MotionEventBuilder().down(0, xs.front(), y).build());
    MotionEventBuilder move;
    long long t = 0;
    for (size_t i = 1; i + 1 < xs.size(); ++i) move.history(t += 4, xs[i], y);
    move.move(t, xs[xs.size() - 2], y);
    events.push_back(move.build());
    events.push_back(MotionEventBuilder().up(t + 4, xs.back(), y).build());
    return events;
}

Events OrdinaryStroke() { return Stroke({10, 14, 18, 22, 26, 30}); }

struct Case {
    int64_t handle;
    IPen* pen;
};

struct BadInputCase {
    const char* name;
    std::function<void(Case&)> run;  // the bad calls and their documented outcome
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

void ExpectRect(const RectF& rect, float left, float top, float right, float bottom) {
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

const PointF kTwoPoints[] = {{10, 20}, {30, 5}};
const float kTwoPressures[] = {0.5f, 0.75f};
const int32_t kTwoTimestamps[] = {3, 7};

const BadInputCase kCases[] = {
    // Settings. The sample pens refuse a size that is no number and clamp
    // any other into their range.
    {"SizeNaN",
     [](Case& c) {
         const float before = c.pen->GetSize();
         EXPECT_FALSE(c.pen->SetSize(kNaN));
         EXPECT_EQ(c.pen->GetSize(), before);
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_TRUE(drawn.result);
         EXPECT_GT(Painted(drawn), 0);
     }},
    {"SizeNegative",
     [](Case& c) {
         EXPECT_TRUE(c.pen->SetSize(-5.0f));
         EXPECT_EQ(c.pen->GetSize(), c.pen->GetMinSettingValue());
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_GT(Painted(drawn), 0) << "the smallest dab still marks the stroke";
     }},
    {"SizeInfinite",
     [](Case& c) {
         EXPECT_TRUE(c.pen->SetSize(kInf));
         EXPECT_EQ(c.pen->GetSize(), c.pen->GetMaxSettingValue());
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_TRUE(drawn.result);
         EXPECT_TRUE(drawn.finiteUpdates);
         EXPECT_GT(Painted(drawn), 0);
     }},
    // A finite size larger than any canvas covers the whole canvas.
    {"SizeHuge",
     [](Case& c) {
         EXPECT_TRUE(c.pen->SetSize(std::numeric_limits<float>::max()));
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_TRUE(drawn.result);
         EXPECT_TRUE(drawn.finiteUpdates);
         EXPECT_EQ(Painted(drawn), kWidth * kHeight);
         EXPECT_EQ(drawn.pixels[0], kColor);
         EXPECT_EQ(drawn.pixels[kWidth * kHeight - 1], kColor);
     }},
    {"SizeLargerThanTheCanvas",
     [](Case& c) {
         EXPECT_TRUE(c.pen->SetSize(1e6f));
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_EQ(Painted(drawn), kWidth * kHeight);
     }},
    // Colours are stored unchanged, whatever the bits.
    {"ColourExtremes",
     [](Case& c) {
         EXPECT_TRUE(c.pen->SetColor(INT_MIN));
         EXPECT_EQ(c.pen->GetColor(), INT_MIN);
         EXPECT_TRUE(c.pen->SetColor(-1));
         EXPECT_EQ(c.pen->GetColor(), -1);
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0xFFFFFFFFu), 0) << "opaque white";
     }},
    {"ColourTransparent",
     [](Case& c) {
         EXPECT_TRUE(c.pen->SetColor(0x00FFFFFF));
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_TRUE(drawn.result);
         EXPECT_EQ(Painted(drawn), 0);
     }},
    // The sample pens have no morphing interface: the setters accept
    // anything, the getters answer false and 0.
    {"MorphableSettersWithOddValues",
     [](Case& c) {
         for (float width : {kNaN, kInf, -kInf, -1.0f, std::numeric_limits<float>::max()}) {
             EXPECT_TRUE(KelvoPenNative::SetFixedWidth(c.pen, width));
             EXPECT_EQ(KelvoPenNative::GetFixedWidth(c.pen), 0.0f);
         }
         EXPECT_TRUE(KelvoPenNative::SetFixedWidthEnabled(c.pen, true));
         EXPECT_FALSE(KelvoPenNative::IsFixedWidthEnabled(c.pen));
         EXPECT_TRUE(KelvoPenNative::SetCurveEnabled(c.pen, true));
         EXPECT_FALSE(KelvoPenNative::IsCurveEnabled(c.pen));
     }},

    // Stroke rectangles: the bounding box grown by size, NaN never a bound.
    {"StrokeRectNaNPointAfterTheFirst",
     [](Case& c) {
         // Each coordinate on its own: the y of (NaN, 100) is a number.
         const PointF points[] = {{10, 20}, {kNaN, kNaN}, {30, 5}, {kNaN, 100}};
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, points, 4, nullptr, 0, nullptr, 0, 2.0f, false, nullptr), 8,
                    3, 32, 102);
     }},
    {"StrokeRectNegativeSize",
     [](Case& c) {
         // Grown by -3 on every side: a box shrunk, here past empty.
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, 2, nullptr, 0, nullptr, 0, -3.0f, false, nullptr),
                    13, 8, 27, 17);
     }},
    {"StrokeRectInfiniteAndNaNSize",
     [](Case& c) {
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, 2, nullptr, 0, nullptr, 0, kInf, false, nullptr),
                    -kInf, -kInf, kInf, kInf);
         const RectF rect = KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, 2, nullptr, 0, nullptr, 0, kNaN, false,
                                                          nullptr);
         EXPECT_TRUE(std::isnan(rect.left) && std::isnan(rect.top) && std::isnan(rect.right) && std::isnan(rect.bottom));
     }},
    {"StrokeRectHugeCounts",
     [](Case& c) {
         // No point array means no points, however large the count: nothing
         // is padded to it (which would ask for gigabytes).
         Error::SetError(0);
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, nullptr, INT_MAX, kTwoPressures, INT_MAX, kTwoTimestamps,
                                                  INT_MAX, 5.0f, false, nullptr),
                    0, 0, 0, 0);
         EXPECT_EQ(Error::GetError(), 0u);
         // Array counts beyond the points are cut to them (the sanitizer run
         // proves nothing past the two elements is read).
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, 2, kTwoPressures, INT_MAX, kTwoTimestamps, INT_MAX,
                                                  1.0f, true, nullptr),
                    9, 4, 31, 21);
     }},
    {"StrokeRectNegativeCounts",
     [](Case& c) {
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, -1, kTwoPressures, 2, kTwoTimestamps, 2, 5.0f,
                                                  false, nullptr),
                    0, 0, 0, 0);
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, INT_MIN, nullptr, 0, nullptr, 0, 5.0f, false,
                                                  nullptr),
                    0, 0, 0, 0);
         ExpectRect(KelvoPenNative::GetStrokeRect(c.pen, kTwoPoints, 2, kTwoPressures, -7, kTwoTimestamps, INT_MIN,
                                                  1.0f, false, nullptr),
                    9, 4, 31, 21);
     }},

    // Bitmaps. A missing one is refused like one that cannot be converted;
    // an empty one is taken and copies nothing back.
    {"NullBitmap",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         IKVPenCanvas* before = c.pen->GetStrokeDrawableGL()->GetCanvas();
         Error::SetError(0);
         EXPECT_FALSE(KelvoPenNative::SetBitmap(c.pen, KelvoPenNative::Drawable::kStroke, nullptr, "label"));
         EXPECT_EQ(Error::GetError(), 6u);
         EXPECT_FALSE(KelvoPenNative::SetBitmap(c.pen, KelvoPenNative::Drawable::kPreview, nullptr, "label"));
         EXPECT_EQ(c.pen->GetStrokeDrawableGL()->GetCanvas(), before) << "the canvas is left as it was";
         EXPECT_GT(Painted(Draw(c.pen, OrdinaryStroke())), 0);
     }},
    {"EmptyBitmap",
     [](Case& c) {
         EXPECT_TRUE(GiveBitmap(c.pen, 0, 0));
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_TRUE(drawn.rectFilled);
         EXPECT_EQ(Painted(drawn), 0) << "an empty canvas has nothing to copy";
         auto* empty = new Bitmap();
         EXPECT_TRUE(KelvoPenNative::SetBitmap(c.pen, KelvoPenNative::Drawable::kPreview, empty, "label"));
         RectF update{};
         auto outcome = KelvoPenNative::Draw(c.pen, KelvoPenNative::DrawCall::kPreviewRedraw,
                                             *MotionEventBuilder().move(0, 1, 1).build(), nullptr, &update, "fn");
         EXPECT_TRUE(outcome.rectFilled);
     }},
    {"OneByOneBitmap",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen, 1, 1));
         const Drawn drawn = Draw(c.pen, OrdinaryStroke());
         EXPECT_TRUE(drawn.result);
         EXPECT_EQ(Painted(drawn), 0) << "the stroke runs outside the one pixel";
     }},

    // Motion events.
    {"DrawNaNStroke",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         const Drawn drawn = Draw(c.pen, Stroke({kNaN, kNaN, kNaN, kNaN}, kNaN));
         EXPECT_TRUE(drawn.rectFilled);
         EXPECT_TRUE(drawn.emptyUpdates);
         EXPECT_EQ(Painted(drawn), 0);
     }},
    {"DrawNaNInsideAStroke",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         const Drawn drawn = Draw(c.pen, Stroke({10, 14, kNaN, 22, 26, 30}));
         EXPECT_TRUE(drawn.rectFilled);
         EXPECT_TRUE(drawn.finiteUpdates);
     }},
    {"DrawInfiniteStroke",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         const Drawn drawn = Draw(c.pen, Stroke({10, kInf, -kInf, kInf, 30}));
         EXPECT_TRUE(drawn.rectFilled);
         EXPECT_TRUE(drawn.finiteUpdates);
     }},
    {"DrawHugeCoordinates",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         // Each jump is spaced into the most dabs a sample may make, a batch
         // of thousands of quads: building them must stay linear (it once
         // took seconds, copying the vertex buffer for every quad).
         const auto start = std::chrono::steady_clock::now();
         const Drawn drawn = Draw(c.pen, Stroke({10, 1e30, -1e30, 1e38, 1e300, 30}));
         const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
         EXPECT_TRUE(drawn.result);
         EXPECT_TRUE(drawn.finiteUpdates);
         EXPECT_LT(took.count(), 3.0);
     }},
    {"DrawEventsWithoutPointers",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         Events events;
         for (int action : {MotionEvent::ACTION_DOWN, MotionEvent::ACTION_MOVE, MotionEvent::ACTION_UP})
             events.push_back(std::make_unique<MotionEvent>(0, action, 0, nullptr, nullptr, 0, 0, 0));
         const Drawn drawn = Draw(c.pen, events);
         EXPECT_TRUE(drawn.result);
         EXPECT_NE(drawn.pixels[0], 0u) << "such events carry one pointer at (0, 0)";
     }},
    {"DrawUnknownActionsAndNoDown",
     [](Case& c) {
         ASSERT_TRUE(GiveBitmap(c.pen));
         Events events;
         for (int action : {7, -1, 3, static_cast<int>(MotionEvent::ACTION_MOVE)})
             events.push_back(MotionEventBuilder().action(action, {0, 20, 16}).history(0, 18, 16).build());
         const Drawn drawn = Draw(c.pen, events);
         EXPECT_TRUE(drawn.rectFilled);
         EXPECT_EQ(Painted(drawn), 0) << "only an up copies the canvas back";
         Events up;
         up.push_back(MotionEventBuilder().up(8, 22, 16).build());
         EXPECT_GT(Painted(Draw(c.pen, up)), 0);
     }},

    // Handles: a destroyed pen's and values the registry never handed out
    // name no pen, and destroying them touches no pen (but counts down).
    {"StaleAndGarbageHandles",
     [](Case& c) {
         const int64_t stale = CreateInkPen();
         ASSERT_NE(stale, 0);
         const int32_t count = KelvoPenManagerNative::GetPenCount();
         EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(stale));
         for (int64_t handle : {stale, c.handle + 1, c.handle + 8, c.handle - 16, INT64_MIN, INT64_MAX}) {
             Error::SetError(0);
             EXPECT_EQ(PenFromHandle(handle), nullptr) << handle;
             EXPECT_EQ(Error::GetError(), 6u) << handle;
             EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(handle));
         }
         EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), count - 7);
     }},
    {"CreatePenWithBadNames",
     [](Case&) {
         const int32_t count = KelvoPenManagerNative::GetPenCount();
         String shell, empty, lower;
         ASSERT_TRUE(empty.Construct(""));
         ASSERT_TRUE(lower.Construct("com.orvane.android.sdk.pen.pen.preload.inkpen"));
         for (const String* name : {static_cast<const String*>(&shell), static_cast<const String*>(&empty),
                                    static_cast<const String*>(&lower)}) {
             KelvoTesting::LogCapture logs;
             EXPECT_EQ(KelvoPenManagerNative::CreatePen(name, "fn"), 0);
             EXPECT_TRUE(logs.Contains(6, "kel_log", "KelvoPenManager can not createPen fn")) << logs.Dump();
         }
         EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), count);
     }},
};

class BridgeBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BridgeBadInput, GivesTheDocumentedResultAndThePenStillDraws) {
    KelvoPenManagerNative::OnRegistered();
    // What an untouched pen draws for the ordinary stroke.
    const int64_t freshHandle = CreateInkPen();
    IPen* fresh = PenFromHandle(freshHandle);
    ASSERT_NE(fresh, nullptr);
    Ordinary(fresh);
    ASSERT_TRUE(GiveBitmap(fresh));
    const Drawn expected = Draw(fresh, OrdinaryStroke());
    ASSERT_TRUE(expected.result);
    ASSERT_GT(Painted(expected), 0);
    ASSERT_TRUE(KelvoPenManagerNative::DestroyPen(freshHandle));

    Case c{CreateInkPen(), nullptr};
    c.pen = PenFromHandle(c.handle);
    ASSERT_NE(c.pen, nullptr);
    Ordinary(c.pen);
    ASSERT_TRUE(GiveBitmap(c.pen));
    const int livePens = PenManagerST::GetInstance()->GetLivePenCount();

    GetParam().run(c);

    // Still usable: the same handle names the same pen, which draws the
    // ordinary stroke on a new bitmap exactly as the fresh pen did.
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), livePens);
    ASSERT_EQ(PenFromHandle(c.handle), c.pen);
    Ordinary(c.pen);
    ASSERT_TRUE(GiveBitmap(c.pen));
    const Drawn drawn = Draw(c.pen, OrdinaryStroke());
    EXPECT_TRUE(drawn.result);
    EXPECT_TRUE(drawn.rectFilled);
    EXPECT_EQ(drawn.pixels, expected.pixels);
    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(c.handle));
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), livePens - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

// One sample of a stroke that is NaN, infinite or huge: the sample pen's
// stroke goes on and the Java bitmap gets the same picture as from the
// stroke without that sample.
class BridgeBadSample : public ::testing::TestWithParam<double> {};

TEST_P(BridgeBadSample, TheRestOfTheStrokeStillInks) {
    KelvoPenManagerNative::OnRegistered();
    std::vector<double> xs = {6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42};
    auto drawStroke = [](const std::vector<double>& samples) {
        const int64_t handle = CreateInkPen();
        IPen* pen = PenFromHandle(handle);
        EXPECT_NE(pen, nullptr);
        if (pen == nullptr) return Drawn{};
        Ordinary(pen);
        EXPECT_TRUE(GiveBitmap(pen));
        Drawn drawn = Draw(pen, Stroke(samples));
        EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(handle));
        return drawn;
    };
    const Drawn control = drawStroke(xs);
    ASSERT_GT(Painted(control), 0);
    xs.insert(xs.begin() + 4, GetParam());
    const Drawn drawn = drawStroke(xs);
    EXPECT_TRUE(drawn.result);
    EXPECT_TRUE(drawn.finiteUpdates);
    // The bad sample repeats the dab before it, which only darkens that
    // dab's soft rim: the same pixels are inked, and the line through the
    // stroke's middle is the same colour.
    ASSERT_EQ(drawn.pixels.size(), control.pixels.size());
    for (size_t i = 0; i < control.pixels.size(); ++i) {
        ASSERT_EQ(drawn.pixels[i] != 0, control.pixels[i] != 0) << "pixel " << i % kWidth << ", " << i / kWidth;
    }
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(drawn.pixels[16 * kWidth + x], control.pixels[16 * kWidth + x]) << x;
}

std::string BadSampleName(const ::testing::TestParamInfo<double>& info) {
    const char* const names[] = {"NaN", "PlusInfinity", "MinusInfinity", "Huge"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Samples, BridgeBadSample, ::testing::Values(std::nan(""), kInf, -kInf, 1e20),
                         BadSampleName);

}  // namespace
}  // namespace Kelvo
