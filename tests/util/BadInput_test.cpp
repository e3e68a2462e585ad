// Bad input to the straight-stroke maker: coordinates and note sizes that are
// not numbers, infinite, huge or of the wrong sign, and pen records that are
// missing or incomplete. Each case checks the snapping outcome, the end point
// and the number of points (or the one exception the maker may throw), and
// then that the same builder, given ordinary values, makes the same stroke as
// a fresh one.
#include "util/StraightStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/BaseTestHooks.h"
#include "host/PenManager.h"
#include "pen/Pen.h"
#include "platform/Model.h"
#include "platform/String.h"

namespace Kelvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kCapPoints = StraightStroke::kMaxSegments + 1;

class PlainPen : public Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 64.0f; }
    bool GetPenAttribute(PenAttribute) override { return false; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }
};

using StrokePtr = std::unique_ptr<ObjectStroke>;

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

enum class Record { kValid, kNone, kWithoutPen, kUnnamed };

struct BadInputCase {
    const char* name;
    SmPoint start, end;
    Vector2<float> note;
    bool alignment;
    Record record;
    // Expected: thrown, or the type, the end point after snapping and the
    // number of points; finitePoints when every point must be a number.
    bool throws;
    int32_t type;
    SmPoint endAfter;
    int32_t points;
    bool finitePoints;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

constexpr Vector2<float> kNote{1080, 1920};
constexpr int32_t kFree = StraightStroke::STROKE_TYPE_FREE;
constexpr int32_t kHorizontal = StraightStroke::STROKE_TYPE_HORIZONTAL;

const BadInputCase kCases[] = {
    // A direction or length that is not a number fails every tolerance test
    // and gives one segment.
    {"NaNStart", {kNaN, 0}, {100, 5}, kNote, true, Record::kValid, false, kFree, {100, 5}, 2, false},
    {"NaNEnd", {0, 0}, {kNaN, kNaN}, kNote, true, Record::kValid, false, kFree, {kNaN, kNaN}, 2, false},
    // An infinite length makes both tolerances negative: no snapping, and
    // the count stops at the cap.
    {"InfiniteEndOnTheAxis", {0, 0}, {kInf, 0}, kNote, true, Record::kValid, false, kFree, {kInf, 0}, kCapPoints,
     false},
    {"InfiniteEndDiagonal", {0, 0}, {kInf, kInf}, kNote, true, Record::kValid, false, kFree, {kInf, kInf}, kCapPoints,
     false},
    {"OppositeInfinities", {-kInf, 0}, {kInf, 0}, kNote, false, Record::kValid, false, kFree, {kInf, 0}, kCapPoints,
     false},
    {"HugeZeroLength", {1e30f, 1e30f}, {1e30f, 1e30f}, kNote, true, Record::kValid, false, kFree, {1e30f, 1e30f}, 2,
     true},
    // Note sizes: a negative spacing or one that is not a number gives one
    // segment; an infinite note side keeps the 10 degrees of a short line;
    // a zero side never snaps and needs the cap.
    {"NegativeNote", {0, 0}, {100, 5}, {-1080, -1920}, false, Record::kValid, false, kFree, {100, 5}, 2, true},
    {"NaNNote", {0, 0}, {100, 5}, {kNaN, kNaN}, true, Record::kValid, false, kFree, {100, 5}, 2, true},
    {"InfiniteNote", {0, 0}, {100, 5}, {kInf, kInf}, true, Record::kValid, false, kHorizontal, {100, 0}, 2, true},
    {"ZeroNoteWithAlignment", {0, 0}, {100, 5}, {0, 0}, true, Record::kValid, false, kFree, {100, 5}, kCapPoints,
     true},
    // Pen records: missing ones throw after the check ran; a record whose
    // name was never constructed makes a stroke with an empty pen name.
    {"NoRecordWithNaNEnd", {0, 0}, {kNaN, 5}, kNote, true, Record::kNone, true, kFree, {kNaN, 5}, 0, false},
    {"RecordWithoutPenAtHugeLength", {0, 0}, {1e30f, 1}, kNote, true, Record::kWithoutPen, true, kFree, {1e30f, 1}, 0,
     false},
    {"UnnamedRecord", {0, 0}, {100, 5}, kNote, true, Record::kUnnamed, false, kHorizontal, {100, 0}, 10, true},
};

class StraightStrokeBadInput : public ::testing::TestWithParam<BadInputCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mValid.name.Construct("InkPen"));
        mValid.pen = &mPen;
        ASSERT_TRUE(mWithoutPen.name.Construct("InkPen"));
        mUnnamed.pen = &mPen;
    }

    PenData* RecordFor(Record record) {
        switch (record) {
            case Record::kValid:
                return &mValid;
            case Record::kNone:
                return nullptr;
            case Record::kWithoutPen:
                return &mWithoutPen;
            case Record::kUnnamed:
                return &mUnnamed;
        }
        return nullptr;
    }

    static StrokePtr Ordinary(StraightStrokeBuilder& builder, PenData* record) {
        return StrokePtr(
            builder.StartPosition(0, 0).EndPosition(100, 5).NoteSize(1080, 1920).Alignment(true).Pen(record).CreateStroke());
    }

    PlainPen mPen;
    PenData mValid, mWithoutPen, mUnnamed;
};

TEST_P(StraightStrokeBadInput, GivesTheDocumentedResultAndTheBuilderStaysUsable) {
    const BadInputCase& c = GetParam();
    StraightStrokeBuilder builder = StraightStroke::Builder();
    builder.StartPosition(c.start.x, c.start.y)
        .EndPosition(c.end.x, c.end.y)
        .NoteSize(c.note.x, c.note.y)
        .Alignment(c.alignment)
        .Pen(RecordFor(c.record));

    if (c.throws) {
        EXPECT_THROW(StrokePtr(builder.CreateStroke()), std::invalid_argument);
    } else {
        StrokePtr stroke(builder.CreateStroke());
        ASSERT_NE(stroke, nullptr);
        ASSERT_EQ(stroke->GetPointCount(), c.points);
        EXPECT_EQ(KelvoStandIn::Utf8Text(*stroke->GetPenName()), c.record == Record::kUnnamed ? "" : "InkPen");
        if (c.finitePoints) {
            for (int i = 0; i < c.points; ++i) {
                const PointF p = stroke->GetPoint(i);
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "point " << i << ": " << p.x << ", " << p.y;
            }
            EXPECT_EQ(stroke->GetPoint(0).x, c.start.x);
            EXPECT_EQ(stroke->GetPoint(0).y, c.start.y);
        }
    }
    const StraightStroke& s = builder.GetStroke();
    EXPECT_EQ(s.GetStrokeType(), c.type);
    EXPECT_TRUE(SameFloat(s.GetEndPosition().x, c.endAfter.x)) << s.GetEndPosition().x;
    EXPECT_TRUE(SameFloat(s.GetEndPosition().y, c.endAfter.y)) << s.GetEndPosition().y;

    // Still usable: ordinary values on the same builder give what a fresh
    // builder gives, point for point.
    StrokePtr again = Ordinary(builder, &mValid);
    StraightStrokeBuilder fresh = StraightStroke::Builder();
    StrokePtr expected = Ordinary(fresh, &mValid);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(builder.GetStroke().GetStrokeType(), kHorizontal);
    ASSERT_EQ(again->GetPointCount(), expected->GetPointCount());
    for (int i = 0; i < expected->GetPointCount(); ++i) {
        EXPECT_EQ(again->GetPoint(i).x, expected->GetPoint(i).x) << i;
        EXPECT_EQ(again->GetPoint(i).y, expected->GetPoint(i).y) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StraightStrokeBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace Kelvo
