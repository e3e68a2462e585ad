/*
 * Tests the Pen base class through TestPen, the smallest subclass that compiles, with each test
 * building its own pen. They pin the virtual-table index of every IPen and IPenMorphable method,
 * the defaults of a fresh pen, and setters that store values unchecked except SetSize. The
 * advanced-setting tests show that SetAdvancedSetting first asks GetPenAttribute for permission,
 * then keeps only a version number parsed from the first token. Under failed allocations it must
 * change everything or nothing. Further tests cover the stroke rectangle as a padded bounding box
 * and a data-manager setter that rejects null.
 */
#include "pen/Pen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "pen/IPenMorphable.h"
#include "platform/String.h"
#include "testing/AllocationFailure.h"
#include "testing/VtableSlot.h"

namespace Kelvo {
namespace {

using KelvoTesting::VirtualSlot;

// A plug-in pen as small as the base class allows.
class TestPen : public Pen {
public:
    // mAdvanced decides whether the pen claims the advanced-setting attribute; passing false lets
    // a test see SetAdvancedSetting refused.
    explicit TestPen(bool advanced = true) : mAdvanced(advanced) {}
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 64.0f; }
    // Records every query so tests can check which attribute SetAdvancedSetting asked for; answers
    // true only for PEN_ATTRIBUTE_ADVANCED_SETTING and only while mAdvanced is set.
    bool GetPenAttribute(PenAttribute attribute) override {
        lastAttribute = attribute;
        return attribute == PEN_ATTRIBUTE_ADVANCED_SETTING && mAdvanced;
    }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }

    // Exposes the base class's stored manager so a test can check that a rejected null did not
    // overwrite it.
    PenGLDataManager* Manager() const { return mPenDataManager; }

    // Stays -1 until the base class first queries an attribute.
    int lastAttribute = -1;

private:
    bool mAdvanced;
};

// GetUTF8Size counts the terminator (an empty String reports 1), so the buffer holds it and is at
// least one byte, keeping &text[0] valid; returning c_str() cuts at the first NUL so the
// terminator is not part of the result.
std::string Text(const String* s) {
    if (s == nullptr) return "<null>";
    std::string text(s->GetUTF8Size() > 0 ? s->GetUTF8Size() : 1, '\0');
    s->GetUTF8(&text[0], static_cast<int>(text.size()));
    return text.c_str();
}

// Each entry pairs the index a method must occupy with the index VirtualSlot reports; inserting or
// reordering a virtual shifts every later index and fails here by name.
TEST(PenVtable, SlotsAreInTheFixedOrder) {
    struct Slot {
        int expected;
        int actual;
        const char* name;
    };
    const Slot slots[] = {
        {2, VirtualSlot(&IPen::SetSize), "SetSize"},
        {3, VirtualSlot(&IPen::GetSize), "GetSize"},
        {4, VirtualSlot(&IPen::GetMinSettingValue), "GetMinSettingValue"},
        {5, VirtualSlot(&IPen::GetMaxSettingValue), "GetMaxSettingValue"},
        {6, VirtualSlot(&IPen::SetColor), "SetColor"},
        {7, VirtualSlot(&IPen::GetColor), "GetColor"},
        {8, VirtualSlot(&IPen::SetScreenResolution), "SetScreenResolution"},
        {9, VirtualSlot(&IPen::SetAdvancedSetting), "SetAdvancedSetting"},
        {10, VirtualSlot(&IPen::GetAdvancedSetting), "GetAdvancedSetting"},
        {11, VirtualSlot(&IPen::SetParticleDensity), "SetParticleDensity"},
        {12, VirtualSlot(&IPen::GetParticleDensity), "GetParticleDensity"},
        {13, VirtualSlot(&IPen::SetParticleSize), "SetParticleSize"},
        {14, VirtualSlot(&IPen::GetParticleSize), "GetParticleSize"},
        {15, VirtualSlot(&IPen::SetRenderingLevel), "SetRenderingLevel"},
        {16, VirtualSlot(&IPen::GetRenderingLevel), "GetRenderingLevel"},
        {17, VirtualSlot(&IPen::SetEnhancedAntiAlias), "SetEnhancedAntiAlias"},
        {18, VirtualSlot(&IPen::GetPenAttribute), "GetPenAttribute"},
        {19, VirtualSlot(&IPen::GetStrokeDrawableGL), "GetStrokeDrawableGL"},
        {20, VirtualSlot(&IPen::GetPredictionStrokeDrawableGL), "GetPredictionStrokeDrawableGL"},
        {21, VirtualSlot(&IPen::GetOutlineDrawableGL), "GetOutlineDrawableGL"},
        {22, VirtualSlot(&IPen::GetPreviewDrawableGL), "GetPreviewDrawableGL"},
        {23, VirtualSlot(&IPen::GetTestDrawableGL), "GetTestDrawableGL"},
        {24, VirtualSlot(&IPen::GetWetDryable), "GetWetDryable"},
        {25, VirtualSlot(&IPen::GetMorphable), "GetMorphable"},
        {26, VirtualSlot(&IPen::GetMsgQueue), "GetMsgQueue"},
        {27, VirtualSlot(&IPen::GetStrokeRect), "GetStrokeRect"},
        {28, VirtualSlot(&IPen::setPenDataManager), "setPenDataManager"},
        {2, VirtualSlot(&IPenMorphable::SetCurveEnabled), "SetCurveEnabled"},
        {3, VirtualSlot(&IPenMorphable::IsCurveEnabled), "IsCurveEnabled"},
        {4, VirtualSlot(&IPenMorphable::SetFixedWidthEnabled), "SetFixedWidthEnabled"},
        {5, VirtualSlot(&IPenMorphable::IsFixedWidthEnabled), "IsFixedWidthEnabled"},
        {6, VirtualSlot(&IPenMorphable::SetFixedWidth), "SetFixedWidth"},
        {7, VirtualSlot(&IPenMorphable::GetFixedWidth), "GetFixedWidth"},
    };
    // The name is streamed so a failure says which method moved.
    for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.name;
    // Pen adds nothing in front of the interface's table.
    EXPECT_EQ(VirtualSlot(&Pen::setPenDataManager), 28);
}

TEST(Pen, FreshPenHasTheDefaults) {
    TestPen pen;
    EXPECT_EQ(pen.GetSize(), 10.0f);
    EXPECT_EQ(pen.GetColor(), 0);
    EXPECT_EQ(pen.getSettingData()->mScreenWidth, 1440);
    EXPECT_EQ(pen.getSettingData()->mScreenHeight, 2560);
    EXPECT_TRUE(pen.getSettingData()->mEnhancedAntiAlias);
    EXPECT_EQ(pen.GetParticleDensity(), 0);
    EXPECT_EQ(pen.GetParticleSize(), 0.0f);
    EXPECT_EQ(pen.GetRenderingLevel(), 0);
    EXPECT_EQ(pen.getVersion(), 1);
    ASSERT_NE(pen.GetAdvancedSetting(), nullptr);
    EXPECT_EQ(Text(pen.GetAdvancedSetting()), "");
    EXPECT_EQ(pen.GetAdvancedSetting()->GetUTF8Size(), 1);  // constructed, not a shell
    EXPECT_EQ(pen.GetStrokeDrawableGL(), nullptr);
    EXPECT_EQ(pen.GetPredictionStrokeDrawableGL(), nullptr);
    EXPECT_EQ(pen.GetOutlineDrawableGL(), nullptr);
    EXPECT_EQ(pen.GetPreviewDrawableGL(), nullptr);
    EXPECT_EQ(pen.GetTestDrawableGL(), nullptr);
    EXPECT_EQ(pen.GetWetDryable(), nullptr);
    EXPECT_EQ(pen.GetMorphable(), nullptr);
}

// Negative resolution, density and size are all accepted with true and stored as given; the colour
// is kept unsigned in the setting data, so 0x80FF0000 survives the round trip through int.
TEST(Pen, SettersStoreWhatTheyAreGiven) {
    TestPen pen;
    EXPECT_TRUE(pen.SetColor(static_cast<int>(0x80FF0000u)));
    EXPECT_EQ(static_cast<unsigned>(pen.GetColor()), 0x80FF0000u);
    EXPECT_EQ(pen.getSettingData()->mColor, 0x80FF0000u);
    EXPECT_TRUE(pen.SetScreenResolution(-5, 0));
    EXPECT_EQ(pen.getSettingData()->mScreenWidth, -5);
    EXPECT_EQ(pen.getSettingData()->mScreenHeight, 0);
    EXPECT_TRUE(pen.SetParticleDensity(-7));
    EXPECT_EQ(pen.GetParticleDensity(), -7);
    EXPECT_TRUE(pen.SetParticleSize(-1.5f));
    EXPECT_EQ(pen.GetParticleSize(), -1.5f);
    EXPECT_TRUE(pen.SetRenderingLevel(3));
    EXPECT_EQ(pen.GetRenderingLevel(), 3);
    EXPECT_TRUE(pen.SetEnhancedAntiAlias(false));
    EXPECT_FALSE(pen.getSettingData()->mEnhancedAntiAlias);
}

// Negative values and NaN store 0, infinity is kept, and -0.0 must come back as +0.0.
TEST(Pen, SetSizeClampsNegativeAndNaNToZero) {
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {
        {12.5f, 12.5f},
        {-3.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-0.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        TestPen pen;
        EXPECT_TRUE(pen.SetSize(c.in));
        EXPECT_EQ(pen.GetSize(), c.out) << c.in;
        // signbit is needed because -0.0 compares equal to 0.0 and would pass the line above.
        EXPECT_FALSE(std::signbit(pen.GetSize())) << c.in;
    }
}

// versionBefore of 1 uses the fresh pen's default; any other value is installed first with a "N;"
// text, and stored is the text read back afterwards.
struct AdvancedCase {
    const char* name;
    int versionBefore;
    const char* text;  // null: a null String pointer
    int versionAfter;
    const char* stored;
};

// Makes gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const AdvancedCase& c, std::ostream* os) { *os << c.name; }

class PenAdvancedSetting : public ::testing::TestWithParam<AdvancedCase> {};

TEST_P(PenAdvancedSetting, KeepsOnlyTheVersion) {
    const AdvancedCase& c = GetParam();
    TestPen pen;
    // Version 1 is the default, so only other starting versions need a priming call.
    if (c.versionBefore != 1) {
        String start;
        ASSERT_TRUE(start.Construct((std::to_string(c.versionBefore) + ";").c_str()));
        ASSERT_TRUE(pen.SetAdvancedSetting(&start));
        ASSERT_EQ(pen.getVersion(), c.versionBefore);
    }
    String text;
    if (c.text) {
        ASSERT_TRUE(text.Construct(c.text));
    }
    // A null c.text passes a null pointer rather than an empty String.
    EXPECT_TRUE(pen.SetAdvancedSetting(c.text ? &text : nullptr));
    EXPECT_EQ(pen.lastAttribute, IPen::PEN_ATTRIBUTE_ADVANCED_SETTING);
    EXPECT_EQ(pen.getVersion(), c.versionAfter);
    EXPECT_EQ(Text(pen.GetAdvancedSetting()), c.stored);
}

// The first ';'-separated token is read as a leading integer: "2;abc;5" gives 2 and stores "2;". A
// result of 0 (also a token with no digits) becomes 1; -1, an empty first token, empty text or
// only separators keep the previous version. Null resets the version to 1, and a value beyond int
// saturates at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Texts, PenAdvancedSetting,
    ::testing::Values(AdvancedCase{"TokensAfterTheFirstAreDropped", 1, "2;abc;5", 2, "2;"},
                      AdvancedCase{"ZeroCountsAsOne", 7, "0;x", 1, "1;"},
                      AdvancedCase{"MinusOneKeepsTheVersion", 7, "-1;x", 7, "7;"},
                      AdvancedCase{"NoNumberReadsAsZero", 7, "abc", 1, "1;"},
                      AdvancedCase{"EmptyFirstTokenKeepsTheVersion", 7, ";7", 7, "7;"},
                      AdvancedCase{"NoSeparator", 1, "42", 42, "42;"},
                      AdvancedCase{"EmptyTextKeepsTheVersion", 7, "", 7, "7;"},
                      AdvancedCase{"OnlySeparators", 7, ";;;", 7, "7;"},
                      AdvancedCase{"NullResetsToOne", 7, nullptr, 1, "1;"},
                      AdvancedCase{"LeadingDigitsOnly", 1, "12abc;3", 12, "12;"},
                      AdvancedCase{"HugeNumberSaturates", 1, "99999999999999999999;", 2147483647,
                                   "2147483647;"},
                      AdvancedCase{"MultibyteText", 1, "5\xC3\xA9;\xE2\x82\xAC", 5, "5;"}),
    [](const ::testing::TestParamInfo<AdvancedCase>& info) { return std::string(info.param.name); });

// Without the attribute both calls return false, the version stays 1 and the stored text stays
// empty.
TEST(Pen, AdvancedSettingRefusedWithoutTheAttribute) {
    TestPen pen(/*advanced=*/false);
    String text;
    ASSERT_TRUE(text.Construct("3;"));
    EXPECT_FALSE(pen.SetAdvancedSetting(&text));
    EXPECT_FALSE(pen.SetAdvancedSetting(nullptr));
    EXPECT_EQ(pen.getVersion(), 1);
    EXPECT_EQ(Text(pen.GetAdvancedSetting()), "");
}

// Memory running out anywhere in the call, once or for good: the pen takes
// the whole change or reports false and stays as it was, and the call ends.
TEST(Pen, AdvancedSettingOutOfMemoryChangesAllOrNothing) {
    constexpr int kWalkLimit = 200;  // far above the call's allocations
    // The walk runs on a thread of its own (the hook counts the arming
    // thread), so that a call that never returns fails here instead of
    // hanging the suite.
    auto walk = [](bool andEveryLater) {
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        // Pass n fails the n-th nothrow allocation of the call, or the n-th and every later one,
        // on a fresh pen at version 7.
        for (int n = 1; n < kWalkLimit; ++n) {
            TestPen pen;
            String start, text;
            // The set-up runs before arming so its own allocations are not counted.
            if (!start.Construct("7;") || !pen.SetAdvancedSetting(&start) || !text.Construct("2;abc;5"))
                return ::testing::AssertionFailure() << "set-up";
            KelvoTesting::FailNthNothrowAllocation(n, andEveryLater);
            const bool stored = pen.SetAdvancedSetting(&text);
            // If the call made fewer than n allocations, the armed failure never fired.
            const bool reached = KelvoTesting::NothrowAllocationsSinceArmed() >= n;
            // Disarmed before getVersion and Text, which may allocate themselves.
            KelvoTesting::FailNthNothrowAllocation(0);
            const int version = pen.getVersion();
            const std::string kept = Text(pen.GetAdvancedSetting());
            // The pen must show either the whole new state (2, "2;") or the untouched old one (7,
            // "7;"), matching what the call returned.
            if (stored ? (version != 2 || kept != "2;") : (version != 7 || kept != "7;"))
                return ::testing::AssertionFailure() << "allocation " << n << (andEveryLater ? " on" : "")
                                                     << ": returned " << stored << ", version " << version
                                                     << ", text " << kept;
            // Once a pass runs without a failure firing, the call must have succeeded; this ends
            // the walk.
            if (!reached) return stored ? result : ::testing::AssertionFailure() << "false with memory";
        }
        // Reached only if allocation failures still fired at every n up to the limit.
        return ::testing::AssertionFailure() << "the call never ran out of allocations to fail";
    };
    for (bool andEveryLater : {false, true}) {
        SCOPED_TRACE(andEveryLater ? "memory does not come back" : "one allocation fails");
        // The packaged_task gives the main thread a future it can wait on with a timeout.
        std::packaged_task<::testing::AssertionResult()> task([&] { return walk(andEveryLater); });
        std::future<::testing::AssertionResult> done = task.get_future();
        std::thread walker(std::move(task));
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            walker.detach();  // still spinning on its own pen; the process ends it
            FAIL() << "SetAdvancedSetting did not return";
        }
        // Joined only once the result is ready, so the join cannot block.
        walker.join();
        EXPECT_TRUE(done.get());
    }
}

// The rectangle is the box of the first count points grown by size on every side. For example,
// SeveralPoints has x from -1 to 8 and y from -6 to 12, which with size 1 gives (-2, -7, 9, 13). A
// count of zero or less gives an empty rectangle, and NaN coordinates lose every min/max
// comparison, so they never become a bound.
TEST(Pen, StrokeRectIsTheBoxGrownBySize) {
    TestPen pen;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<PointF> points;
        int count;
        float size;
        RectF expected;
    };
    const Case cases[] = {
        {"OnePoint", {{10, 20}}, 1, 5, {5, 15, 15, 25}},
        {"NoPoints", {{10, 20}}, 0, 5, {0, 0, 0, 0}},
        {"NegativeCount", {{10, 20}}, -3, 5, {0, 0, 0, 0}},
        {"SeveralPoints", {{3, 9}, {-1, 4}, {8, 12}, {2, -6}}, 4, 1, {-2, -7, 9, 13}},
        {"NaNNeverReplacesABound", {{1, 1}, {nan, nan}, {4, 5}}, 3, 0, {1, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        RectF r = pen.GetStrokeRect(c.points.data(), nullptr, nullptr, c.count, c.size, false, nullptr);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
    // Null points with a positive count still give an empty rectangle.
    RectF none = pen.GetStrokeRect(nullptr, nullptr, nullptr, 2, 5, false, nullptr);
    EXPECT_EQ(none.right, 0.0f);
}

TEST(Pen, NullPenDataManagerKeepsThePreviousOne) {
    TestPen pen;
    // This pointer is only stored and compared by the test, never used as a manager.
    auto* first = reinterpret_cast<PenGLDataManager*>(0x1000);
    // Null is refused both before and after a manager is set, and never replaces the stored one.
    EXPECT_FALSE(pen.setPenDataManager(nullptr));
    EXPECT_TRUE(pen.setPenDataManager(first));
    EXPECT_FALSE(pen.setPenDataManager(nullptr));
    EXPECT_EQ(pen.Manager(), first);
}

}  // namespace
}  // namespace Kelvo
