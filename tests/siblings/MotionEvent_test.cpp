/*
 * Exercises MotionEvent, which the test builds from per-pointer property and coordinate records
 * whose sample times are absolute. Every time the event reports is relative to its down time, so a
 * sample at 5000 + 16 reads back as 16. The tests cover the copying of the records, the fallback
 * to a single pointer at the origin when the records are missing, the history that AddBatch adds,
 * zero answers for bad indices, copies that are independent and counted, and Transform, which maps
 * every current and historical position and composes the matrix into the event's stored transform.
 */
#include "platform/MotionEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/BaseTestHooks.h"

namespace Kelvo {
namespace {

// Every sample time is built as this plus an offset, so each expected time below is simply the
// offset.
constexpr long long kDownTime = 5000;

// The input for one pointer: id and toolType go into PointerProperties, and the rest goes into
// PointerCoords.
struct PointerSample {
    int id;
    int toolType;
    double x;
    double y;
    float pressure;
    float tilt;
    float orientation;
};

// An event whose pointers share the sample time downTime + offset, built
// from the records the way the library fills them.
std::unique_ptr<MotionEvent> MakeEvent(int action, long long offset, const std::vector<PointerSample>& pointers) {
    std::vector<MotionEvent::PointerProperties> properties;
    std::vector<MotionEvent::PointerCoords> coords;
    for (const PointerSample& p : pointers) {
        properties.push_back({p.id, p.toolType});
        // Value-initialising the record zeroes any field that is not set below, so no member is
        // left indeterminate.
        MotionEvent::PointerCoords c{};
        c.time = kDownTime + offset;
        c.orientation = p.orientation;
        c.pressure = p.pressure;
        c.tilt = p.tilt;
        c.padding = 0xDEADBEEF;  // never read
        c.x = p.x;
        c.y = p.y;
        coords.push_back(c);
    }
    // properties and coords are destroyed when this returns, so any later read through the event
    // shows that the constructor copied the records. The trailing 3, 0x4002 and 8 come back
    // unchanged from GetButtonState, GetSource and GetFlags.
    return std::make_unique<MotionEvent>(kDownTime, action, static_cast<int>(pointers.size()), properties.data(),
                                         coords.data(), 3, 0x4002, 8);
}

// The fields are id, toolType, x, y, pressure, tilt and orientation. Every number is exact in
// binary, and the two pointers share no value, so exact EXPECT_EQ comparisons can tell the
// pointers apart.
const PointerSample kPen{4, 2, 10.25, 20.5, 0.5f, 0.25f, 1.5f};
const PointerSample kFinger{9, 1, -3.0, 7.0, 0.75f, 0.0f, -0.5f};

TEST(MotionEventTest, CopiesRecordsAndReadsTimesAsOffsets) {
    auto event = MakeEvent(MotionEvent::ACTION_MOVE, 16, {kPen, kFinger});
    EXPECT_EQ(event->GetAction(), MotionEvent::ACTION_MOVE);
    EXPECT_EQ(event->GetDownTime(), kDownTime);
    // The sample time was 5016; less the down time of 5000, that gives 16.
    EXPECT_EQ(event->GetEventTime(), 16);
    EXPECT_EQ(event->GetButtonState(), 3);
    EXPECT_EQ(event->GetSource(), 0x4002);
    EXPECT_EQ(event->GetFlags(), 8);
    // No AddBatch has run yet, so the event carries only its current sample.
    EXPECT_EQ(event->GetHistorySize(), 0);
    ASSERT_EQ(event->GetPointerCount(), 2);
    const PointerSample pointers[] = {kPen, kFinger};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(event->GetPointerId(i), pointers[i].id);
        EXPECT_EQ(event->GetToolType(i), pointers[i].toolType);
        EXPECT_EQ(event->GetX(i), pointers[i].x);
        EXPECT_EQ(event->GetY(i), pointers[i].y);
        EXPECT_EQ(event->GetPressure(i), pointers[i].pressure);
        EXPECT_EQ(event->GetTilt(i), pointers[i].tilt);
        EXPECT_EQ(event->GetOrientation(i), pointers[i].orientation);
    }
}

// The three constructions are a pointer count of 0, null properties, and null coords. Each one
// falls back to one pointer at the origin with event time 0, although coords holds x = 5 at 5040,
// so the supplied record is ignored whenever either part of the input is missing.
TEST(MotionEventTest, MissingRecordsGiveOnePointerAtOrigin) {
    MotionEvent::PointerProperties properties{1, 1};
    MotionEvent::PointerCoords coords{};
    coords.x = 5;
    coords.time = kDownTime + 40;
    const MotionEvent events[] = {
        MotionEvent(kDownTime, MotionEvent::ACTION_DOWN, 0, &properties, &coords, 0, 0, 0),
        MotionEvent(kDownTime, MotionEvent::ACTION_DOWN, 1, nullptr, &coords, 0, 0, 0),
        MotionEvent(kDownTime, MotionEvent::ACTION_DOWN, 1, &properties, nullptr, 0, 0, 0),
    };
    for (const MotionEvent& event : events) {
        EXPECT_EQ(event.GetPointerCount(), 1);
        EXPECT_EQ(event.GetX(0), 0.0);
        EXPECT_EQ(event.GetEventTime(), 0);
    }
}

TEST(MotionEventTest, AddBatchAppendsHistoryBeforeTheCurrentSample) {
    auto event = MakeEvent(MotionEvent::ACTION_MOVE, 30, {kPen, kFinger});
    // AddBatch takes an absolute time, a position, pressure, tilt and orientation for pointer 0.
    // It inserts the entry into history ahead of the current sample, which stays at offset 30.
    event->AddBatch(kDownTime + 10, 1.0, 2.0, 0.1f, 0.2f, 0.3f, 0);
    event->AddBatch(kDownTime + 20, 3.0, 4.0, 0.4f, 0.5f, 0.6f, 12345);
    ASSERT_EQ(event->GetHistorySize(), 2);
    // Historical times are relative as well: 5010 reads as 10 and 5020 as 20.
    EXPECT_EQ(event->GetHistoricalEventTime(0), 10);
    EXPECT_EQ(event->GetHistoricalEventTime(1), 20);
    EXPECT_EQ(event->GetHistoricalX(0), 1.0);
    EXPECT_EQ(event->GetHistoricalY(0), 2.0);
    EXPECT_EQ(event->GetHistoricalPressure(0), 0.1f);
    EXPECT_EQ(event->GetHistoricalTilt(0), 0.2f);
    EXPECT_EQ(event->GetHistoricalOrientation(0), 0.3f);
    EXPECT_EQ(event->GetHistoricalX(1), 3.0);
    EXPECT_EQ(event->GetHistoricalOrientation(1), 0.6f);
    // The two-argument form takes the pointer first and the history entry second, so this reads
    // pointer 0's second entry, 3.0.
    EXPECT_EQ(event->GetHistoricalX(0, 1), 3.0);
    // The current sample and the other pointer are left as they were.
    EXPECT_EQ(event->GetEventTime(), 30);
    EXPECT_EQ(event->GetX(0), kPen.x);
    // Pointer 1 received no batch values, so each of its history entries repeats its current
    // position, as the checks on both entries show.
    EXPECT_EQ(event->GetHistoricalX(1, 0), kFinger.x);
    EXPECT_EQ(event->GetHistoricalY(1, 1), kFinger.y);
}

TEST(MotionEventTest, OutOfRangeIndicesReadZero) {
    // With two pointers and one history entry, pointer index 2 and history index 1 are each the
    // first value past the end.
    auto event = MakeEvent(MotionEvent::ACTION_MOVE, 30, {kPen, kFinger});
    event->AddBatch(kDownTime + 10, 1.0, 2.0, 0.1f, 0.2f, 0.3f, 0);
    struct Read {
        const char* name;
        std::function<double()> value;
    };
    const MotionEvent& e = *event;
    // Each read is wrapped in a std::function returning double, so one loop can compare them all
    // with 0.0; the int and long long results convert exactly. The last entry shows that a history
    // index of -1 gives 0 like any other bad index rather than selecting the current sample.
    const Read reads[] = {
        {"IdNegative", [&] { return e.GetPointerId(-1); }},
        {"IdPastEnd", [&] { return e.GetPointerId(2); }},
        {"ToolTypePastEnd", [&] { return e.GetToolType(2); }},
        {"XNegative", [&] { return e.GetX(-1); }},
        {"YPastEnd", [&] { return e.GetY(2); }},
        {"PressurePastEnd", [&] { return e.GetPressure(2); }},
        {"TiltPastEnd", [&] { return e.GetTilt(2); }},
        {"OrientationPastEnd", [&] { return e.GetOrientation(2); }},
        {"HistoricalTimeNegative", [&] { return static_cast<double>(e.GetHistoricalEventTime(-1)); }},
        {"HistoricalTimePastEnd", [&] { return static_cast<double>(e.GetHistoricalEventTime(1)); }},
        {"HistoricalXNegative", [&] { return e.GetHistoricalX(-1); }},
        {"HistoricalYPastEnd", [&] { return e.GetHistoricalY(1); }},
        {"HistoricalPressurePastEnd", [&] { return e.GetHistoricalPressure(1); }},
        {"HistoricalTiltNegative", [&] { return e.GetHistoricalTilt(-1); }},
        {"HistoricalOrientationPastEnd", [&] { return e.GetHistoricalOrientation(1); }},
        {"PointerHistoricalXBadPointer", [&] { return e.GetHistoricalX(2, 0); }},
        {"PointerHistoricalYBadHistory", [&] { return e.GetHistoricalY(1, 1); }},
        {"PointerHistoricalXCurrentMarker", [&] { return e.GetHistoricalX(0, -1); }},
    };
    // The name printed on a failure tells which of the reads went wrong.
    for (const Read& read : reads) EXPECT_EQ(read.value(), 0.0) << read.name;
}

TEST(MotionEventTest, CopiesAreIndependentAndCounted) {
    // The live count is compared with its value before the block, so events alive elsewhere in the
    // process do not matter.
    const int before = KelvoStandIn::LiveMotionEventCount();
    {
        auto event = MakeEvent(MotionEvent::ACTION_DOWN, 0, {kPen});
        MotionEvent copy(*event);
        // The copy counts as a second live event.
        EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), before + 2);
        // A batch added to the original must not reach the copy: its history stays at 0 entries
        // and its position stays kPen's.
        event->AddBatch(kDownTime + 1, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(copy.GetHistorySize(), 0);
        EXPECT_EQ(copy.GetX(0), kPen.x);
    }
    // Both events are destroyed at the end of the block, so the count returns to its earlier
    // value.
    EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), before);
}

// Matrices with distinct entries, so a transposed or mis-ordered reading of
// the column-major layout gives different numbers.
TEST(MotionEventTest, TransformMapsEverySample) {
    struct Case {
        const char* name;
        Matrix3<float> matrix;
        double x, y;              // a sample
        double mappedX, mappedY;  // exact in binary
    };
    // The nine arguments form three columns. Tracing Perspective: the columns are (1,0,1), (0,1,0)
    // and (0,0,1), so the point (1,3) gives X = 1, Y = 3 and W = 1 + 1 = 2, and dividing by W
    // yields (0.5, 1.5).
    const Case cases[] = {
        {"Identity", Matrix3<float>(), 10.25, 20.5, 10.25, 20.5},
        // X = 10 + 2x + y, Y = 20 + 3y
        {"Affine", Matrix3<float>(2, 0, 0, 1, 3, 0, 10, 20, 1), 1.0, 2.0, 14.0, 26.0},
        // W = 1 + x: the result is divided by it.
        {"Perspective", Matrix3<float>(1, 0, 1, 0, 1, 0, 0, 0, 1), 1.0, 3.0, 0.5, 1.5},
        // W = 2 + 0.5y
        {"PerspectiveY", Matrix3<float>(1, 0, 0, 0, 1, 0.5f, 0, 0, 2), 4.0, 4.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving both pointers and the history entry the same position lets one expected pair
        // check all of them.
        PointerSample first = kPen, second = kFinger;
        first.x = c.x;
        first.y = c.y;
        second.x = c.x;
        second.y = c.y;
        auto event = MakeEvent(MotionEvent::ACTION_MOVE, 8, {first, second});
        // The history entry shows that Transform maps history as well, including pointer 1's
        // copied entry, which is read at the end of the loop.
        event->AddBatch(kDownTime + 4, c.x, c.y, 0.5f, 0.25f, 1.5f, 0);
        event->Transform(c.matrix);
        EXPECT_EQ(event->GetX(0), c.mappedX);
        EXPECT_EQ(event->GetY(0), c.mappedY);
        EXPECT_EQ(event->GetX(1), c.mappedX);
        EXPECT_EQ(event->GetHistoricalX(0), c.mappedX);
        EXPECT_EQ(event->GetHistoricalY(0), c.mappedY);
        EXPECT_EQ(event->GetHistoricalY(1, 0), c.mappedY);
        EXPECT_EQ(event->GetPressure(0), 0.5f) << "only positions are mapped";
        // Times pass through unchanged and remain relative.
        EXPECT_EQ(event->GetHistoricalEventTime(0), 4);
    }
}

TEST(MotionEventTest, TransformComposesIntoTheEventTransform) {
    auto event = MakeEvent(MotionEvent::ACTION_MOVE, 0, {kPen});
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Before any call, the stored transform is the identity, read entry by entry in column-major
    // order.
    for (int k = 0; k < 9; ++k) EXPECT_EQ((*event->GetTransforms())[k], identity[k]) << k;

    const Matrix3<float> scale(2, 0, 0, 0, 2, 0, 0, 0, 1);
    const Matrix3<float> translate(1, 0, 0, 0, 1, 0, 10, 20, 1);
    // SetTransforms replaces the stored matrix only. The samples come back exactly to kPen's
    // position after a translation and its inverse, so this call never moved them.
    event->SetTransforms(scale);
    event->Transform(translate);
    // translate * scale keeps the translation; scale * translate would double it.
    const float expected[9] = {2, 0, 0, 0, 2, 0, 10, 20, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ((*event->GetTransforms())[k], expected[k]) << k;

    // A transform and its inverse bring the samples back.
    const Matrix3<float> back(1, 0, 0, 0, 1, 0, -10, -20, 1);
    // The inverse is applied on the left as well: back times (translate times scale) leaves scale
    // alone.
    event->Transform(back);
    EXPECT_EQ(event->GetX(0), kPen.x);
    EXPECT_EQ(event->GetY(0), kPen.y);
    const float scaleOnly[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ((*event->GetTransforms())[k], scaleOnly[k]) << k;
}

}  // namespace
}  // namespace Kelvo
