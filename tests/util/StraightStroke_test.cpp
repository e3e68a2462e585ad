/*
 * Checks StraightStroke and its builder. The builder holds one StraightStroke that GetStroke
 * exposes and that the chained setters change in place. Each CreateStroke first runs the alignment
 * check on it, which may set the type and pull the end point onto an axis. Only then does it read
 * the pen record and return a new ObjectStroke owned by the caller, or null when an allocation
 * fails. The stroke's points divide start to end evenly, with spacing taken from the note size.
 * Tables cover snapping, tolerance bounds, point counts and the angle helper.
 */
#include "util/StraightStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "host/PenManager.h"
#include "pen/Pen.h"
#include "platform/Model.h"
#include "platform/String.h"
#include "testing/AllocationFailure.h"

namespace Kelvo {
namespace {

// A pen that remembers in which order its settings were read.
class RecordingPen : public Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 64.0f; }
    // Only the advanced-setting attribute is reported as present.
    bool GetPenAttribute(PenAttribute attribute) override { return attribute == PEN_ATTRIBUTE_ADVANCED_SETTING; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }

    // The comma operator records the read, then returns the base Pen's value, so stored settings
    // pass through unchanged.
    float GetSize() override { return Read("GetSize"), Pen::GetSize(); }
    int GetParticleDensity() override { return Read("GetParticleDensity"), Pen::GetParticleDensity(); }
    float GetParticleSize() override { return Read("GetParticleSize"), Pen::GetParticleSize(); }
    int GetRenderingLevel() override { return Read("GetRenderingLevel"), Pen::GetRenderingLevel(); }
    String* GetAdvancedSetting() override { return Read("GetAdvancedSetting"), Pen::GetAdvancedSetting(); }

    // The names of the settings read, in call order.
    std::vector<std::string> reads;

private:
    void Read(const char* what) { reads.push_back(what); }
};

using StrokePtr = std::unique_ptr<ObjectStroke>;

// Lets an expected NaN match a NaN result, which == never does.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

class StraightStrokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(penData.name.Construct("InkPen"));
        penData.pen = &pen;
        // This colour differs from the pen's own, so the stroke's colour shows which one was
        // copied.
        penData.color = 0x80FF2040u;
    }

    RecordingPen pen;
    PenData penData;
};

TEST_F(StraightStrokeTest, BuilderStartsAtTheDefaultsAndChainsOnItself) {
    StraightStrokeBuilder builder = StraightStroke::Builder();
    // s refers to the builder's stroke, so it sees every later setter call.
    const StraightStroke& s = builder.GetStroke();
    EXPECT_EQ(s.GetStartPosition().x, 0.0f);
    EXPECT_EQ(s.GetStartPosition().y, 0.0f);
    EXPECT_EQ(s.GetEndPosition().x, 0.0f);
    EXPECT_EQ(s.GetEndPosition().y, 0.0f);
    EXPECT_EQ(s.GetNoteSize().x, 1080.0f);
    EXPECT_EQ(s.GetNoteSize().y, 1920.0f);
    EXPECT_FALSE(s.GetAlignment());
    EXPECT_EQ(s.GetPenData(), nullptr);
    EXPECT_EQ(s.GetStrokeType(), StraightStroke::STROKE_TYPE_FREE);

    StraightStrokeBuilder& chained =
        builder.StartPosition(1.5f, 2.5f).EndPosition(-3, 4).NoteSize(800, 600).Alignment(true).Pen(&penData);
    // Each setter returns the same builder, not a copy.
    EXPECT_EQ(&chained, &builder);
    EXPECT_EQ(s.GetStartPosition().x, 1.5f);
    EXPECT_EQ(s.GetStartPosition().y, 2.5f);
    EXPECT_EQ(s.GetEndPosition().x, -3.0f);
    EXPECT_EQ(s.GetEndPosition().y, 4.0f);
    EXPECT_EQ(s.GetNoteSize().x, 800.0f);
    EXPECT_EQ(s.GetNoteSize().y, 600.0f);
    EXPECT_TRUE(s.GetAlignment());
    EXPECT_EQ(s.GetPenData(), &penData);
}

TEST_F(StraightStrokeTest, NearlyHorizontalLineSnapsAndIsSampledEvenly) {
    StraightStrokeBuilder builder = StraightStroke::Builder();
    builder.StartPosition(0, 0).EndPosition(100, 5).Alignment(true).Pen(&penData);
    StrokePtr stroke(builder.CreateStroke());
    ASSERT_NE(stroke, nullptr);

    // The angle is about 2.86 degrees. The horizontal tolerance is about 100.12 * (-9.5 / 1080) +
    // 10, or 9.12 degrees, so the line snaps and its end y becomes the start y.
    EXPECT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_HORIZONTAL);
    EXPECT_EQ(builder.GetStroke().GetEndPosition().x, 100.0f);
    EXPECT_EQ(builder.GetStroke().GetEndPosition().y, 0.0f);

    // Spacing 1080 / 100 = 10.8, so 100 / 10.8 gives nine segments.
    ASSERT_EQ(stroke->GetPointCount(), 10);
    const float step = 100.0f / 9.0f;
    for (int i = 0; i < 10; ++i) {
        // Point i is step times i, so the last point lands exactly on 100.
        EXPECT_EQ(stroke->GetPoint(i).x, step * static_cast<float>(i)) << i;
        EXPECT_EQ(stroke->GetPoint(i).y, 0.0f) << i;
        EXPECT_EQ(stroke->GetPressure(i), 0.0f) << i;
        EXPECT_EQ(stroke->GetTimestamp(i), 0) << i;
    }
    EXPECT_NEAR(stroke->GetPoint(1).x, 11.11f, 0.01f);
    EXPECT_EQ(stroke->GetPoint(9).x, 100.0f);
}

TEST_F(StraightStrokeTest, CopiesThePensSettingsInOrderAndTheRecordsColour) {
    pen.SetSize(7.5f);
    pen.SetParticleDensity(3);
    pen.SetParticleSize(2.25f);
    pen.SetRenderingLevel(2);
    String advanced;
    ASSERT_TRUE(advanced.Construct("4;grain"));
    ASSERT_TRUE(pen.SetAdvancedSetting(&advanced));
    // The pen's colour is set only to be overridden.
    pen.SetColor(0x11223344);  // the record's colour is the one that counts
    pen.reads.clear();

    // Spacing 10.8 over length 50 gives four segments.
    StrokePtr stroke(StraightStroke::Builder().EndPosition(30, 40).Pen(&penData).CreateStroke());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(KelvoStandIn::Utf8Text(*stroke->GetPenName()), "InkPen");
    EXPECT_EQ(stroke->GetPenSize(), 7.5f);
    EXPECT_EQ(stroke->GetParticleDensity(), 3);
    EXPECT_EQ(stroke->GetParticleSize(), 2.25f);
    EXPECT_EQ(stroke->GetRenderingLevel(), 2);
    EXPECT_EQ(stroke->GetColor(), 0x80FF2040u);
    EXPECT_EQ(stroke->GetToolType(), 0);
    // The pen's "4;grain" comes out as "4;" on the stroke.
    EXPECT_EQ(KelvoStandIn::Utf8Text(*stroke->GetAdvancedPenSetting()), "4;");
    const std::vector<std::string> order = {"GetSize", "GetParticleDensity", "GetParticleSize", "GetRenderingLevel",
                                            "GetAdvancedSetting"};
    // Each setting is read exactly once, in this order.
    EXPECT_EQ(pen.reads, order);
}

TEST_F(StraightStrokeTest, CheckRunsAgainOnEveryCreateAndAlignmentOffResetsTheType) {
    StraightStrokeBuilder builder = StraightStroke::Builder();
    builder.EndPosition(100, 5).Alignment(true).Pen(&penData);
    // The first create moves the end to (100, 0).
    StrokePtr(builder.CreateStroke());
    ASSERT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_HORIZONTAL);

    // The end is now exactly rightward (0 degrees), which is free.
    StrokePtr(builder.CreateStroke());
    EXPECT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_FREE);

    builder.EndPosition(5, 100);
    StrokePtr(builder.CreateStroke());
    ASSERT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_VERTICAL);
    // With alignment off the type goes back to free, and the end point is left as given.
    builder.Alignment(false).EndPosition(7, 100);
    StrokePtr(builder.CreateStroke());
    EXPECT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_FREE);
    EXPECT_EQ(builder.GetStroke().GetEndPosition().x, 7.0f);
}

TEST_F(StraightStrokeTest, MissingPenThrowsAfterTheSnappingHasRun) {
    PenData noPen;
    ASSERT_TRUE(noPen.name.Construct("InkPen"));
    // Both a null record and a record without a pen throw the same exception.
    for (PenData* record : {static_cast<PenData*>(nullptr), &noPen}) {
        StraightStrokeBuilder builder = StraightStroke::Builder();
        builder.EndPosition(100, 5).Alignment(true).Pen(record);
        try {
            StrokePtr(builder.CreateStroke());
            ADD_FAILURE() << "no exception, record " << record;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "mPenData is invalid");
        }
        // The check had already run, so type and end keep the snapped values despite the throw.
        EXPECT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_HORIZONTAL);
        EXPECT_EQ(builder.GetStroke().GetEndPosition().y, 0.0f);
    }
}

TEST_F(StraightStrokeTest, FailedAllocationGivesNullAndLeavesNothingBehind) {
    StraightStrokeBuilder builder = StraightStroke::Builder();
    builder.EndPosition(100, 5).Alignment(true).Pen(&penData);

    // The stroke object itself: nothing further is allocated or called.
    pen.reads.clear();
    // The first nothrow allocation is the stroke itself. The check has already run, but no pen
    // setting is read.
    KelvoTesting::FailNthNothrowAllocation(1);
    EXPECT_EQ(builder.CreateStroke(), nullptr);
    EXPECT_EQ(KelvoTesting::NothrowAllocationsSinceArmed(), 1);
    EXPECT_TRUE(pen.reads.empty());
    EXPECT_EQ(builder.GetStroke().GetStrokeType(), StraightStroke::STROKE_TYPE_HORIZONTAL);

    // The copy of the pen name: a stroke without its name is not handed out
    // (the sanitizer run proves the half-built stroke is freed).
    KelvoTesting::FailNthNothrowAllocation(2);
    EXPECT_EQ(builder.CreateStroke(), nullptr);
    EXPECT_EQ(KelvoTesting::NothrowAllocationsSinceArmed(), 2);
    KelvoTesting::FailNthNothrowAllocation(0);
}

TEST(StraightStrokeAngle, DirectionInRadiansOverAFullTurn) {
    struct Case {
        const char* name;
        SmPoint from, to;
        float expected;
    };
    // Angles are counterclockwise from the positive x axis in [0, 2*pi]. Equal points give 0, and
    // a NaN coordinate gives NaN.
    const Case cases[] = {
        {"EqualPoints", {3, 4}, {3, 4}, 0.0f},
        {"Rightward", {0, 0}, {5, 0}, 0.0f},
        {"StraightUp", {2, 1}, {2, 9}, 1.5707964f},
        {"StraightDown", {2, 9}, {2, 1}, 4.712389f},
        {"Diagonal", {0, 0}, {1, 1}, static_cast<float>(M_PI / 4)},
        {"Leftward", {0, 0}, {-1, 0}, static_cast<float>(M_PI)},
        {"ThirdQuadrant", {0, 0}, {-1, -1}, static_cast<float>(5 * M_PI / 4)},
        {"FourthQuadrant", {0, 0}, {1, -1}, static_cast<float>(7 * M_PI / 4)},
        // The double-precision sum rounds back to the float nearest 2*pi.
        {"RoundsUpToAFullTurn", {0, 0}, {100, -0.0000001f}, static_cast<float>(2 * M_PI)},
        {"NotANumber", {0, 0}, {NAN, 1}, NAN},
    };
    for (const Case& c : cases) {
        float angle = StraightStroke::getAngleByTwoPoints(c.from, c.to);
        EXPECT_TRUE(SameFloat(angle, c.expected)) << c.name << ": " << angle << " expected " << c.expected;
    }
}

struct SnapCase {
    const char* name;
    SmPoint start, end;
    Vector2<float> note;
    int32_t type;
    SmPoint snappedEnd;
};

void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class StraightStrokeSnap : public StraightStrokeTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(StraightStrokeSnap, TypeAndEndPoint) {
    const SnapCase& c = GetParam();
    StraightStrokeBuilder builder = StraightStroke::Builder();
    builder.StartPosition(c.start.x, c.start.y)
        .EndPosition(c.end.x, c.end.y)
        .NoteSize(c.note.x, c.note.y)
        .Alignment(true)
        .Pen(&penData);
    StrokePtr stroke(builder.CreateStroke());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(builder.GetStroke().GetStrokeType(), c.type);
    EXPECT_EQ(builder.GetStroke().GetEndPosition().x, c.snappedEnd.x);
    EXPECT_EQ(builder.GetStroke().GetEndPosition().y, c.snappedEnd.y);
    // Points are made after snapping, so the last point carries the snapped y.
    EXPECT_EQ(stroke->GetPoint(stroke->GetPointCount() - 1).y, c.snappedEnd.y);
}

constexpr int32_t kFree = StraightStroke::STROKE_TYPE_FREE;
constexpr int32_t kHorizontal = StraightStroke::STROKE_TYPE_HORIZONTAL;
constexpr int32_t kVertical = StraightStroke::STROKE_TYPE_VERTICAL;
constexpr Vector2<float> kNote{1080, 1920};

INSTANTIATE_TEST_SUITE_P(
    Cases, StraightStrokeSnap,
    ::testing::Values(
        SnapCase{"StartEqualsEnd", {5, 5}, {5, 5}, kNote, kFree, {5, 5}},
        SnapCase{"ExactlyRightward", {0, 3}, {100, 3}, kNote, kFree, {100, 3}},
        SnapCase{"ExactlyLeftward", {100, 3}, {0, 3}, kNote, kHorizontal, {0, 3}},
        SnapCase{"ExactlyUp", {4, 0}, {4, 100}, kNote, kVertical, {4, 100}},
        SnapCase{"ExactlyDown", {4, 100}, {4, 0}, kNote, kVertical, {4, 0}},
        SnapCase{"NearlyUp", {0, 0}, {5, 100}, kNote, kVertical, {0, 100}},
        SnapCase{"NearlyDown", {0, 100}, {-5, 0}, kNote, kVertical, {0, 0}},
        SnapCase{"NearlyLeftward", {100, 0}, {0, 6}, kNote, kHorizontal, {0, 0}},
        SnapCase{"JustBelowAFullTurn", {0, 0}, {100, -0.00001f}, kNote, kHorizontal, {100, 0}},
        // The angle rounds to 360 degrees, outside the strict upper bound.
        SnapCase{"RoundsToAFullTurn", {0, 0}, {100, -0.0000001f}, kNote, kFree, {100, -0.0000001f}},
        SnapCase{"Diagonal", {0, 0}, {100, 100}, kNote, kFree, {100, 100}},
        // Longer than the note is wide: the tolerance is negative.
        SnapCase{"LongerThanTheNote", {0, 0}, {1200, 5}, kNote, kFree, {1200, 5}},
        // 20 * (-9.5 / 19) + 10 is exactly 0: no tolerance left.
        SnapCase{"VerticalAtZeroTolerance", {0, 0}, {0, 20}, {1080, 19}, kFree, {0, 20}},
        SnapCase{"LeftwardAtZeroTolerance", {20, 0}, {0, 0}, {19, 1920}, kFree, {0, 0}},
        SnapCase{"ZeroNoteHeight", {0, 0}, {5, 100}, {1080, 0}, kFree, {5, 100}},
        SnapCase{"ZeroNoteWidth", {100, 0}, {0, 6}, {0, 1920}, kFree, {0, 6}},
        // Negative sides make both tolerances huge: the vertical test wins.
        SnapCase{"VerticalCheckedFirst", {0, 0}, {10, 1}, {-1, -1}, kVertical, {0, 1}}),
    [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

// The vertical bound is strict: an angle exactly at 90 - tV stays free, and a
// tolerance one step wider snaps. The note height is searched so that the
// tolerance, computed the way the stroke computes it, meets the angle exactly.
TEST_F(StraightStrokeTest, VerticalToleranceBoundIsStrict) {
    const SmPoint start{0, 0};
    const auto toleranceFor = [](float length, float height) { return length * (-9.5f / height) + 10.0f; };
    // Float steps of x are tried until an angle is found that the tolerance can meet exactly.
    for (float x = 5.0f; x < 5.5f; x = std::nextafter(x, 6.0f)) {
        const SmPoint end{x, 100.0f};
        const float degrees =
            static_cast<float>(static_cast<double>(StraightStroke::getAngleByTwoPoints(start, end)) * 57.29577951308232);
        const float length = std::sqrt(x * x + 100.0f * 100.0f);
        const float wanted = 90.0f - degrees;  // exact: the operands are within a factor of two
        // This inverts the tolerance formula, length * (-9.5 / h) + 10 = wanted, to solve for h.
        // The loops below then nudge h by up to 64 float steps each way until 90 minus the
        // tolerance equals the angle exactly.
        float height = -9.5f * length / (wanted - 10.0f);
        // Too wide a tolerance is narrowed by moving h toward 0, which makes -9.5 / h more
        // negative.
        for (int step = 0; step < 64 && 90.0f - toleranceFor(length, height) < degrees; ++step)
            height = std::nextafter(height, 0.0f);
        for (int step = 0; step < 64 && 90.0f - toleranceFor(length, height) > degrees; ++step)
            height = std::nextafter(height, 1e9f);
        // Rounding may leave no height that meets the angle exactly, so the next x is tried.
        if (90.0f - toleranceFor(length, height) != degrees) continue;

        StraightStrokeBuilder atBound = StraightStroke::Builder();
        atBound.EndPosition(end.x, end.y).NoteSize(1080, height).Alignment(true).Pen(&penData);
        StrokePtr(atBound.CreateStroke());
        EXPECT_EQ(atBound.GetStroke().GetStrokeType(), kFree) << "x " << x << " height " << height;

        float wider = height;
        while (90.0f - toleranceFor(length, wider) >= degrees) wider = std::nextafter(wider, 1e9f);
        StraightStrokeBuilder inside = StraightStroke::Builder();
        inside.EndPosition(end.x, end.y).NoteSize(1080, wider).Alignment(true).Pen(&penData);
        StrokePtr(inside.CreateStroke());
        EXPECT_EQ(inside.GetStroke().GetStrokeType(), kVertical) << "x " << x << " height " << wider;
        return;
    }
    FAIL() << "no end point whose angle meets the tolerance exactly";
}

struct CountCase {
    const char* name;
    SmPoint start, end;
    Vector2<float> note;
    int32_t segments;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class StraightStrokeCount : public StraightStrokeTest, public ::testing::WithParamInterface<CountCase> {};

// Points are start + ((end - start) / n) * i in single precision, i = 0 ... n.
TEST_P(StraightStrokeCount, SegmentsAndPoints) {
    const CountCase& c = GetParam();
    StrokePtr stroke(StraightStroke::Builder()
                         .StartPosition(c.start.x, c.start.y)
                         .EndPosition(c.end.x, c.end.y)
                         .NoteSize(c.note.x, c.note.y)
                         .Pen(&penData)
                         .CreateStroke());
    ASSERT_NE(stroke, nullptr);
    // The point count is always one more than the segment count.
    ASSERT_EQ(stroke->GetPointCount(), c.segments + 1);
    const float n = static_cast<float>(c.segments);
    const float dx = (c.end.x - c.start.x) / n, dy = (c.end.y - c.start.y) / n;
    // Checks both ends, the first and last steps and the middle point.
    for (int i : {0, 1, c.segments / 2, c.segments - 1, c.segments}) {
        const PointF p = stroke->GetPoint(i);
        EXPECT_TRUE(SameFloat(p.x, c.start.x + dx * static_cast<float>(i))) << i << ": " << p.x;
        EXPECT_TRUE(SameFloat(p.y, c.start.y + dy * static_cast<float>(i))) << i << ": " << p.y;
    }
}

constexpr int32_t kCap = StraightStroke::kMaxSegments;

INSTANTIATE_TEST_SUITE_P(
    Cases, StraightStrokeCount,
    ::testing::Values(
        CountCase{"StartEqualsEnd", {7, 8}, {7, 8}, kNote, 1},
        CountCase{"ShorterThanOneSpacing", {0, 0}, {5, 0}, kNote, 1},
        CountCase{"BelowTwoSpacings", {0, 0}, {21, 0}, kNote, 1},
        CountCase{"TwoSpacings", {0, 0}, {0, 21.6f}, kNote, 2},
        CountCase{"SpacingFromTheSmallerSide", {0, 0}, {30, 40}, {2000, 500}, 10},
        CountCase{"JustBelowTheCap", {0, 0}, {65535.5f, 0}, {100, 100}, 65535},
        CountCase{"AtTheCap", {0, 0}, {65536, 0}, {100, 100}, kCap},
        CountCase{"PastTheCap", {0, 0}, {70000, 0}, {100, 100}, kCap},
        CountCase{"HugeLength", {0, 0}, {1e30f, -1e30f}, kNote, kCap},
        // The sum of squares overflows float; the length is infinite.
        CountCase{"LengthOverflowsFloat", {0, 0}, {3e38f, 3e38f}, kNote, kCap},
        CountCase{"ZeroNoteSide", {0, 0}, {10, 0}, {1080, 0}, kCap},
        CountCase{"ZeroNoteSideAndZeroLength", {1, 1}, {1, 1}, {0, 1920}, 1},
        CountCase{"LengthNotANumber", {NAN, 0}, {10, 0}, kNote, 1}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Kelvo
