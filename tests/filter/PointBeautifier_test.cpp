#include "filter/PointBeautifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "filter/PenKalmanFilter.h"
#include "testing/AllocationFailure.h"
#include "testing/LogCapture.h"
#include "testing/MotionEventBuilder.h"
#include "testing/Trajectory.h"

namespace Kelvo {
namespace {

using KelvoTesting::MotionEventBuilder;
using KelvoTesting::Trajectory;
using KelvoTesting::TrajectoryPoint;

const std::string kTag = "PointBeautifier";
const std::string kOnTouch = "void Kelvo::PointBeautifier::OnTouch(Kelvo::MotionEvent &)";
const std::string kBeforeDoPredict = kOnTouch + " - Before DoPredict!!!";
const std::string kSkip5 = kOnTouch + " - NN-SKIP 5";
constexpr int kInfo = 4;
constexpr long long kDownTime = 50000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string SkipOrigin(long long origin, long long time) {
    return "void Kelvo::PointBeautifier::doPredict() - The time is same. SKIP point se->time " +
           std::to_string(origin) + ", e->time " + std::to_string(time);
}
std::string SkipRepeated(long long previous, long long time) {
    return "void Kelvo::PointBeautifier::doPredict() - The time is same. SKIP point pre_e->time " +
           std::to_string(previous) + ", e->time " + std::to_string(time);
}

MotionEventBuilder Event() { return MotionEventBuilder().downTime(kDownTime); }

class PointBeautifierTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), mLiveAtStart); }

    void Touch(const MotionEventBuilder& builder) { Touch(mBeautifier, builder); }
    static void Touch(PointBeautifier& beautifier, const MotionEventBuilder& builder) {
        auto event = builder.build();
        beautifier.OnTouch(*event);
    }
    // The stroke of the worked example: down at (0, 0), then samples at 5
    // and 10 on the line x = 2t, y = 0.6t. The current sample of the move is
    // far off the line: it must never be recorded.
    static void WorkedExample(PointBeautifier& beautifier) {
        Touch(beautifier, Event().pointer(5, 3).down(0, 0.0, 0.0));
        Touch(beautifier, Event().move(12, 500.0, 500.0).history(5, 10.0, 3.0).history(10, 20.0, 6.0));
    }

    int mLiveAtStart = KelvoStandIn::LiveMotionEventCount();
    KelvoTesting::LogCapture mLogs;
    PointBeautifier mBeautifier;
};

TEST_F(PointBeautifierTest, DownAloneStartsTheStrokeWithoutPrediction) {
    Touch(Event().pointer(5, 3).down(0, 4.0, 6.0, 0.5f));
    EXPECT_TRUE(mLogs.Contains(kInfo, kTag, kBeforeDoPredict)) << mLogs.Dump();
    EXPECT_EQ(mBeautifier.GetResult(), nullptr);
    ASSERT_EQ(mBeautifier.getRealPointsCount(), 1u);
    const PointBeautifier::HistoricalEvent* down = mBeautifier.getRealPoint(0);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->action, 0);
    EXPECT_EQ(down->time, 0);
    EXPECT_EQ(down->x, 4.0f);
    EXPECT_EQ(down->y, 6.0f);
    EXPECT_EQ(down->pressure, 0.5f);
    EXPECT_EQ(mBeautifier.getRealPoint(1), nullptr);
}

TEST_F(PointBeautifierTest, WorkedExamplePredictsAlongTheLineOnePastTheNewestPoint) {
    WorkedExample(mBeautifier);
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 3u);
    // The first sample leaves two points, too few to fit; the second fits
    // and passes over the down point, the time origin.
    EXPECT_EQ(mLogs.Count(kInfo, kTag, SkipOrigin(0, 0)), 1) << mLogs.Dump();

    std::unique_ptr<MotionEvent> predicted = mBeautifier.GetResult();
    ASSERT_NE(predicted, nullptr);
    EXPECT_EQ(predicted->GetX(0), 22.0);
    EXPECT_EQ(predicted->GetY(0), static_cast<double>(6.6f));
    EXPECT_EQ(predicted->GetEventTime(), 10);  // the newest point's time, not advanced
    EXPECT_EQ(predicted->GetHistorySize(), 0);
    EXPECT_EQ(predicted->GetAction(), MotionEvent::ACTION_MOVE);
    EXPECT_EQ(predicted->GetDownTime(), kDownTime);
    EXPECT_EQ(predicted->GetPointerCount(), 1);
    EXPECT_EQ(predicted->GetPointerId(0), 0);
    EXPECT_EQ(predicted->GetToolType(0), 3);
    EXPECT_EQ(predicted->GetButtonState(), -2);
    EXPECT_EQ(predicted->GetSource(), 0);
    EXPECT_EQ(predicted->GetFlags(), 0);

    // Handed out once.
    EXPECT_EQ(mBeautifier.GetResult(), nullptr);
}

struct HorizonCase {
    std::string name;
    int samples;        // move samples after the down point
    int horizon;        // time units beyond the newest point
    unsigned realPoints;
};

void PrintTo(const HorizonCase& c, std::ostream* os) {
    *os << c.name << " (" << c.samples << " samples, horizon " << c.horizon << ")";
}

class Horizon : public testing::TestWithParam<HorizonCase> {
protected:
    void TearDown() override { EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), mLiveAtStart); }
    int mLiveAtStart = KelvoStandIn::LiveMotionEventCount();
};

// Every point of the stroke lies on x = 7 + 3t, y = 100 - 2t, so the
// prediction's place on the line tells how far ahead it looked.
TEST_P(Horizon, GrowsWithThePointsUsed) {
    const HorizonCase& c = GetParam();
    KelvoTesting::LogCapture logs;
    PointBeautifier beautifier;
    auto down = Event().down(0, 7.0, 100.0).build();
    beautifier.OnTouch(*down);
    MotionEventBuilder move = Event();
    long long newest = 0;
    for (int k = 1; k <= c.samples; ++k) {
        newest = 4 * k;
        move.history(newest, 7.0 + 3.0 * newest, 100.0 - 2.0 * newest);
    }
    move.move(newest + 4, 0.0, 0.0);
    auto event = move.build();
    beautifier.OnTouch(*event);
    EXPECT_EQ(beautifier.getRealPointsCount(), c.realPoints);

    std::unique_ptr<MotionEvent> predicted = beautifier.GetResult();
    ASSERT_NE(predicted, nullptr);
    EXPECT_EQ(predicted->GetEventTime(), newest);
    const double lookedAheadX = (predicted->GetX(0) - 7.0) / 3.0 - static_cast<double>(newest);
    const double lookedAheadY = (100.0 - predicted->GetY(0)) / 2.0 - static_cast<double>(newest);
    EXPECT_NEAR(lookedAheadX, c.horizon, 1e-4);
    EXPECT_NEAR(lookedAheadY, c.horizon, 1e-4);
    // Each earlier prediction looked less far ahead along the same line.
    for (int i = 0; i < predicted->GetHistorySize(); ++i) {
        EXPECT_LT(predicted->GetHistoricalX(i), predicted->GetX(0)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(PointsUsed, Horizon,
                         testing::Values(HorizonCase{"Used2", 2, 1, 3}, HorizonCase{"Used3", 3, 1, 4},
                                         HorizonCase{"Used4", 4, 2, 5}, HorizonCase{"Used5", 5, 2, 6},
                                         HorizonCase{"Used6", 6, 2, 7}, HorizonCase{"Used7", 7, 3, 8},
                                         HorizonCase{"Used8", 8, 4, 9}, HorizonCase{"Used9", 9, 5, 10},
                                         HorizonCase{"Used10", 10, 8, 11},
                                         HorizonCase{"OldestDroppedAtTwelve", 25, 8, 11}),
                         [](const testing::TestParamInfo<HorizonCase>& info) { return info.param.name; });

TEST_F(PointBeautifierTest, AnAxisFittedToExactlyZeroGivesNoPrediction) {
    for (bool zeroX : {true, false}) {
        SCOPED_TRACE(zeroX ? "x = 0" : "y = 0");
        PointBeautifier beautifier;
        Touch(beautifier, Event().down(0, 0.0, 0.0));
        MotionEventBuilder move = Event().move(20, 0.0, 0.0);
        for (int t = 4; t <= 16; t += 4) move.history(t, zeroX ? 0.0 : 2.0 * t, zeroX ? 3.0 * t : 0.0);
        Touch(beautifier, move);
        EXPECT_EQ(beautifier.getRealPointsCount(), 5u);
        EXPECT_EQ(beautifier.GetResult(), nullptr);
    }
}

TEST_F(PointBeautifierTest, RepeatedTimeIsLoggedAndNotUsed) {
    Touch(Event().down(0, 0.0, 0.0));
    Touch(Event().move(12, 0.0, 0.0).history(5, 10.0, 3.0).history(5, 10.0, 3.0).history(10, 20.0, 6.0));
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 4u);
    EXPECT_EQ(mLogs.Count(kInfo, kTag, SkipRepeated(5, 5)), 2) << mLogs.Dump();
    // Two points used, as in the worked example: one unit ahead.
    std::unique_ptr<MotionEvent> predicted = mBeautifier.GetResult();
    ASSERT_NE(predicted, nullptr);
    EXPECT_EQ(predicted->GetX(0), 22.0);
}

TEST_F(PointBeautifierTest, OlderSampleOfAMoveIsDroppedSilentlyButStillPredicts) {
    Touch(Event().down(0, 0.0, 0.0));
    mLogs.Clear();
    Touch(Event().move(12, 0.0, 0.0).history(5, 10.0, 3.0).history(10, 20.0, 6.0).history(7, 90.0, 90.0));
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 3u);
    // One prediction after the sample at 10 and one more after the rejected
    // sample, from the same points.
    EXPECT_EQ(mLogs.Count(kInfo, kTag, SkipOrigin(0, 0)), 2) << mLogs.Dump();
    EXPECT_FALSE(mLogs.Contains(kInfo, kTag, kSkip5));
    // The repeated prediction lies 0 away from the first, so the first is
    // the one handed out.
    std::unique_ptr<MotionEvent> predicted = mBeautifier.GetResult();
    ASSERT_NE(predicted, nullptr);
    EXPECT_EQ(predicted->GetX(0), 22.0);
    EXPECT_EQ(predicted->GetHistorySize(), 0);
}

TEST_F(PointBeautifierTest, MoveWithoutHistoryRecordsNothing) {
    WorkedExample(mBeautifier);
    mLogs.Clear();
    Touch(Event().move(20, 40.0, 12.0));
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 3u);
    EXPECT_EQ(mBeautifier.GetResult(), nullptr);
    EXPECT_TRUE(mLogs.LinesWithTag(kTag).empty()) << mLogs.Dump();
}

TEST_F(PointBeautifierTest, UpRecordsItsCurrentSamplePredictsAndEndsTheStroke) {
    WorkedExample(mBeautifier);
    mLogs.Clear();
    Touch(Event().up(15, 30.0, 9.0));
    EXPECT_TRUE(mLogs.Contains(kInfo, kTag, kBeforeDoPredict)) << mLogs.Dump();
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 0u);
    std::unique_ptr<MotionEvent> predicted = mBeautifier.GetResult();
    ASSERT_NE(predicted, nullptr);
    EXPECT_EQ(predicted->GetAction(), MotionEvent::ACTION_UP);
    // Three points used: one unit beyond the up point at 15.
    EXPECT_NEAR(predicted->GetX(0), 32.0, 1e-4);
    EXPECT_NEAR(predicted->GetY(0), 9.6, 1e-4);
    EXPECT_EQ(predicted->GetEventTime(), 15);
}

// Actions other than down, up and move record their historical sample 0.
TEST_F(PointBeautifierTest, OtherActionsRecordHistoricalSampleZeroWhenThereIsOne) {
    constexpr int kOtherAction = 3;
    WorkedExample(mBeautifier);
    mLogs.Clear();

    Touch(Event().action(kOtherAction, {20, 0.0, 0.0}).history(7, 14.0, 4.2));
    EXPECT_TRUE(mLogs.Contains(kInfo, kTag, kSkip5)) << mLogs.Dump();
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 3u);

    Touch(Event().action(kOtherAction, {20, 0.0, 0.0}).history(15, 30.0, 9.0));
    EXPECT_TRUE(mLogs.Contains(kInfo, kTag, kBeforeDoPredict)) << mLogs.Dump();
    ASSERT_EQ(mBeautifier.getRealPointsCount(), 4u);
    EXPECT_EQ(mBeautifier.getRealPoint(3)->action, kOtherAction);
    EXPECT_EQ(mBeautifier.getRealPoint(3)->time, 15);
    EXPECT_NE(mBeautifier.GetResult(), nullptr);

    // Without a historical sample there is nothing to record, also when no
    // real point is held that could make a phantom sample look old.
    Touch(Event().up(18, 36.0, 10.8));
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 0u);
    mLogs.Clear();
    Touch(Event().action(kOtherAction, {22, 44.0, 13.2}));
    EXPECT_TRUE(mLogs.Contains(kInfo, kTag, kSkip5)) << mLogs.Dump();
    EXPECT_EQ(mBeautifier.getRealPointsCount(), 0u);
    EXPECT_FALSE(mBeautifier.addRealPenEvent(nullptr, 0));
}

struct ReachCase {
    std::string name;
    std::vector<PointF> predicted;    // after a down point at (0, 0); point k at time 10(k + 1)
    bool fallsBack;                   // no point within reach: the down point comes back
    int current;                      // index of the point that is the current sample
    std::vector<int> history;         // indices of the points that join as history
};

void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.name << " {";
    for (const PointF& p : c.predicted) *os << " (" << p.x << ", " << p.y << ")";
    *os << " }";
}

class Reach : public testing::TestWithParam<ReachCase> {
protected:
    void TearDown() override { EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), mLiveAtStart); }
    int mLiveAtStart = KelvoStandIn::LiveMotionEventCount();
};

PointBeautifier::HistoricalEvent PredictedAt(const PointF& p, int k) {
    return PointBeautifier::HistoricalEvent{0, 10 * (k + 1), p.x, p.y, 0.25f, 0.5f, 0.75f};
}

void ExpectSamePosition(double actual, float expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual));
    } else {
        EXPECT_EQ(actual, static_cast<double>(expected));
    }
}

TEST_P(Reach, PicksTheNewestPointWithinReachAndKeepsTheReachableOlderOnes) {
    const ReachCase& c = GetParam();
    KelvoTesting::LogCapture logs;
    PointBeautifier beautifier;
    auto down = Event().down(0, 0.0, 0.0).build();
    beautifier.OnTouch(*down);
    for (size_t k = 0; k < c.predicted.size(); ++k)
        beautifier.addPredictedPoint(PredictedAt(c.predicted[k], static_cast<int>(k)));

    std::unique_ptr<MotionEvent> result = beautifier.GetResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetAction(), MotionEvent::ACTION_DOWN);
    if (c.fallsBack) {
        EXPECT_EQ(result->GetX(0), 0.0);
        EXPECT_EQ(result->GetY(0), 0.0);
        EXPECT_EQ(result->GetEventTime(), 0);
        EXPECT_EQ(result->GetHistorySize(), 0);
        // The points stay, so the same fallback comes again.
        std::unique_ptr<MotionEvent> again = beautifier.GetResult();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetX(0), 0.0);
        return;
    }
    const PointF& current = c.predicted[c.current];
    ExpectSamePosition(result->GetX(0), current.x);
    ExpectSamePosition(result->GetY(0), current.y);
    EXPECT_EQ(result->GetEventTime(), 10 * (c.current + 1));
    EXPECT_EQ(result->GetPressure(0), 0.5f);
    ASSERT_EQ(result->GetHistorySize(), static_cast<int>(c.history.size()));
    for (size_t i = 0; i < c.history.size(); ++i) {
        SCOPED_TRACE(i);
        const int k = c.history[i];
        ExpectSamePosition(result->GetHistoricalX(static_cast<int>(i)), c.predicted[k].x);
        EXPECT_EQ(result->GetHistoricalEventTime(static_cast<int>(i)), 10 * (k + 1));
        EXPECT_EQ(result->GetHistoricalTilt(static_cast<int>(i)), 0.25f);
        EXPECT_EQ(result->GetHistoricalOrientation(static_cast<int>(i)), 0.75f);
    }
    EXPECT_EQ(beautifier.GetResult(), nullptr);
}

const float kJustBeyond300 = std::nextafter(300.0f, 1000.0f);

INSTANTIATE_TEST_SUITE_P(
    Rules, Reach,
    testing::Values(
        ReachCase{"NewestWithinReachIsCurrent", {{100, 0}, {200, 0}, {900, 0}}, false, 1, {0}},
        ReachCase{"FarOlderPointIsLeftOutWithoutEndingThePass", {{400, 0}, {50, 0}, {100, 0}}, false, 2, {1}},
        ReachCase{"ReachIsMeasuredFromTheLastPointTaken", {{250, 0}, {500, 0}, {600, 0}}, false, 2, {0, 1}},
        ReachCase{"ExactlyThreeHundredIsWithinReach", {{180, 240}}, false, 0, {}},
        ReachCase{"JustBeyondThreeHundredFallsBack", {{kJustBeyond300, 0}}, true, 0, {}},
        ReachCase{"ZeroStepIsNotWithinReach", {{0, 0}}, true, 0, {}},
        ReachCase{"NaNStepIsNotChosenAsCurrent", {{10, 0}, {kNaN, 0}}, false, 0, {}},
        ReachCase{"NaNStepJoinsTheHistory", {{kNaN, 0}, {10, 0}, {20, 0}}, false, 2, {0, 1}},
        ReachCase{"OverflowingStepIsOutOfReachInBothPasses", {{3e20f, 3e20f}, {10, 0}, {20, 0}}, false, 2, {1}}),
    [](const testing::TestParamInfo<ReachCase>& info) { return info.param.name; });

TEST_F(PointBeautifierTest, HandingOutMovesTheLastPoint) {
    Touch(Event().down(0, 0.0, 0.0));
    mBeautifier.addPredictedPoint(PredictedAt({200, 0}, 0));
    ASSERT_NE(mBeautifier.GetResult(), nullptr);
    // 250 from the point handed out, 450 from the down point.
    mBeautifier.addPredictedPoint(PredictedAt({450, 0}, 1));
    std::unique_ptr<MotionEvent> next = mBeautifier.GetResult();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetX(0), 450.0);
}

TEST_F(PointBeautifierTest, WorksInTheSpaceOfTheDownEventsTransform) {
    Matrix3<float> view;
    view.setRotate(30.0f);
    view.postScale(1.5f, 1.5f);
    view.postTranslate(40.0f, -25.0f);
    auto map = [&view](double x, double y) {
        const float* m = view.data();
        return TrajectoryPoint{m[6] + (m[0] * x + m[3] * y), m[7] + (m[1] * x + m[4] * y)};
    };
    const TrajectoryPoint a = map(0, 0), b = map(10, 3), c = map(20, 6);
    auto down = Event().transform(view).down(0, a.x, a.y).build();
    auto move = Event().transform(view).move(12, c.x, c.y).history(5, b.x, b.y).history(10, c.x, c.y).build();
    mBeautifier.OnTouch(*down);
    mBeautifier.OnTouch(*move);

    // The caller gets its event back as it was, up to the two transforms.
    EXPECT_NEAR(move->GetHistoricalX(0), b.x, 1e-4);
    EXPECT_NEAR(move->GetHistoricalY(0), b.y, 1e-4);
    EXPECT_NEAR(move->GetX(0), c.x, 1e-4);
    EXPECT_NEAR(down->GetY(0), a.y, 1e-4);
    // Recorded in the working space: the worked example's points.
    EXPECT_NEAR(mBeautifier.getRealPoint(1)->x, 10.0f, 1e-4f);
    EXPECT_NEAR(mBeautifier.getRealPoint(2)->y, 6.0f, 1e-4f);

    std::unique_ptr<MotionEvent> predicted = mBeautifier.GetResult();
    ASSERT_NE(predicted, nullptr);
    const TrajectoryPoint expected = map(22, 6.6);
    EXPECT_NEAR(predicted->GetX(0), expected.x, 1e-3);
    EXPECT_NEAR(predicted->GetY(0), expected.y, 1e-3);
}

// A view transform without an inverse gives no working space: the caller's
// events come back exactly as they came, and the worked example is recorded
// and predicted in the caller's own space.
TEST_F(PointBeautifierTest, TransformWithoutInverseLeavesTheCallersEventsAsTheyCame) {
    const struct {
        const char* name;
        Matrix3<float> view;
    } cases[] = {
        {"ZeroScaleX", Matrix3<float>::scaleMatrix(0.0f, 1.0f)},
        {"ZeroScaleY", Matrix3<float>::scaleMatrix(2.0f, 0.0f)},
        {"AllZero", Matrix3<float>(0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PointBeautifier beautifier;
        auto down = Event().transform(c.view).down(0, 40.0, 7.0).build();
        auto move = Event().transform(c.view).move(12, 60.0, 13.0).history(5, 50.0, 10.0).history(10, 60.0, 13.0).build();
        beautifier.OnTouch(*down);
        beautifier.OnTouch(*move);
        EXPECT_EQ(down->GetX(0), 40.0);
        EXPECT_EQ(down->GetY(0), 7.0);
        EXPECT_EQ(move->GetHistoricalX(0), 50.0);
        EXPECT_EQ(move->GetHistoricalY(1), 13.0);
        EXPECT_EQ(move->GetX(0), 60.0);

        std::unique_ptr<MotionEvent> predicted = beautifier.GetResult();
        ASSERT_NE(predicted, nullptr);
        EXPECT_NEAR(predicted->GetX(0), 62.0, 1e-3);
        EXPECT_NEAR(predicted->GetY(0), 13.6, 1e-3);
    }
}

// The points and the filter's samples grow with the throwing allocator:
// running out costs a point or a prediction, never an exception, and the
// caller's events still come back in their own coordinates.
TEST_F(PointBeautifierTest, OutOfMemoryLosesAPredictionNotTheCallersEvents) {
    const Matrix3<float> view = Matrix3<float>::scaleMatrix(2.0f, 4.0f);  // exact both ways
    int n = 1;
    for (; n < 1000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        PointBeautifier beautifier;
        beautifier.SetFilterEnabled(true);
        auto down = Event().transform(view).down(0, 0.0, 0.0).build();
        auto move = Event().transform(view).move(12, 40.0, 12.0).history(5, 20.0, 6.0).history(10, 40.0, 12.0).build();
        std::unique_ptr<MotionEvent> predicted;
        bool filtered = false;
        bool escaped = false;
        const bool reached = KelvoTesting::CallFailingNthThrowingAllocation(
            n,
            [&] {
                beautifier.OnTouch(*down);
                beautifier.OnTouch(*move);
                predicted = beautifier.GetResult();
                filtered = beautifier.ApplyFilter(move.get());
            },
            &escaped);
        EXPECT_FALSE(escaped);
        EXPECT_EQ(down->GetX(0), 0.0);
        EXPECT_EQ(move->GetHistoricalX(0), 20.0);
        EXPECT_EQ(move->GetHistoricalY(1), 12.0);
        EXPECT_EQ(move->GetX(0), 40.0);
        if (!reached) {
            EXPECT_NE(predicted, nullptr);
            EXPECT_TRUE(filtered);
            break;
        }
    }
    EXPECT_GT(n, 1) << "no allocation was failed";
}

TEST_F(PointBeautifierTest, PredictionCarriesTheNewestPointsPressureClampedTiltAndOrientation) {
    const struct {
        float reading;
        float stored;
    } cases[] = {{1.3f, 1.0f}, {kNaN, 1.0f}, {0.4f, 0.4f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        PointBeautifier beautifier;
        Touch(beautifier, Event().down(0, 0.0, 0.0));
        Touch(beautifier,
              Event().move(12, 0.0, 0.0).history(5, 10.0, 3.0, 0.2f).history(10, 20.0, 6.0, c.reading, 0.3f, 1.2f));
        EXPECT_EQ(beautifier.getRealPoint(2)->pressure, c.stored);
        std::unique_ptr<MotionEvent> predicted = beautifier.GetResult();
        ASSERT_NE(predicted, nullptr);
        EXPECT_EQ(predicted->GetPressure(0), c.stored);
        EXPECT_EQ(predicted->GetTilt(0), 0.3f);
        EXPECT_EQ(predicted->GetOrientation(0), 1.2f);
    }
}

// The reference: the same stroke through an unfiltered beautifier, and the
// filter fed what the beautifier's filter sees.
std::unique_ptr<MotionEvent> Filtered(PenKalmanFilter& filter, MotionEvent* event) {
    return std::unique_ptr<MotionEvent>(filter.transformPenEvent(event));
}

TEST_F(PointBeautifierTest, FilteredPredictionsContinueTheFilterRestartedAtDown) {
    // An earlier stroke leaves the filter far away. Disabled, the filter
    // still restarts at the next down event, so enabling it again filters
    // with the new stroke's state.
    mBeautifier.SetFilterEnabled(true);
    Touch(Event().down(0, 500.0, 400.0));
    Touch(Event().move(12, 0.0, 0.0).history(5, 510.0, 410.0).history(10, 520.0, 420.0));
    ASSERT_NE(mBeautifier.GetResult(), nullptr);
    mBeautifier.SetFilterEnabled(false);
    WorkedExample(mBeautifier);
    mBeautifier.SetFilterEnabled(true);
    std::unique_ptr<MotionEvent> filtered = mBeautifier.GetResult();

    PointBeautifier plain;
    WorkedExample(plain);
    std::unique_ptr<MotionEvent> raw = plain.GetResult();
    PenKalmanFilter reference;
    auto down = Event().pointer(5, 3).down(0, 0.0, 0.0).build();
    Filtered(reference, down.get());
    std::unique_ptr<MotionEvent> expected = Filtered(reference, raw.get());

    ASSERT_NE(filtered, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(filtered->GetX(0), expected->GetX(0));
    EXPECT_EQ(filtered->GetY(0), expected->GetY(0));
    EXPECT_EQ(filtered->GetAction(), MotionEvent::ACTION_MOVE);
    EXPECT_EQ(filtered->GetButtonState(), -2);
    EXPECT_EQ(filtered->GetEventTime(), 10);
    // The filter restarted at the down point, so its first correction pulls
    // the prediction back by 1 - 0.9998 of the way.
    EXPECT_NEAR(filtered->GetX(0), 22.0 * 0.9998, 0.001);
    EXPECT_LT(filtered->GetX(0), 22.0 - 0.003);
}

TEST_F(PointBeautifierTest, ApplyFilterAdvancesOnlyTheFiltersState) {
    auto move = Event().move(12, 24.0, 7.2).history(5, 10.0, 3.0).history(10, 20.0, 6.0).build();
    EXPECT_FALSE(mBeautifier.ApplyFilter(move.get()));  // no filter yet
    mBeautifier.SetFilterEnabled(true);
    EXPECT_FALSE(mBeautifier.ApplyFilter(nullptr));

    auto down = Event().down(0, 0.0, 0.0).build();
    mBeautifier.OnTouch(*down);
    mBeautifier.OnTouch(*move);
    EXPECT_TRUE(mBeautifier.ApplyFilter(move.get()));
    EXPECT_EQ(move->GetX(0), 24.0);
    EXPECT_EQ(move->GetHistoricalX(1), 20.0);
    std::unique_ptr<MotionEvent> filtered = mBeautifier.GetResult();

    PointBeautifier plain;
    auto plainDown = Event().down(0, 0.0, 0.0).build();
    auto plainMove = Event().move(12, 24.0, 7.2).history(5, 10.0, 3.0).history(10, 20.0, 6.0).build();
    plain.OnTouch(*plainDown);
    plain.OnTouch(*plainMove);
    std::unique_ptr<MotionEvent> raw = plain.GetResult();
    PenKalmanFilter reference;
    Filtered(reference, plainDown.get());
    Filtered(reference, plainMove.get());
    std::unique_ptr<MotionEvent> expected = Filtered(reference, raw.get());

    ASSERT_NE(filtered, nullptr);
    EXPECT_EQ(filtered->GetX(0), expected->GetX(0));
    EXPECT_EQ(filtered->GetY(0), expected->GetY(0));

    mBeautifier.SetFilterEnabled(false);
    EXPECT_FALSE(mBeautifier.ApplyFilter(move.get()));
}

TEST_F(PointBeautifierTest, AllocationFailuresLeaveFilteringOffOrTheResultPending) {
    // 1: the filter itself; 2: its first handler.
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        PointBeautifier beautifier;
        KelvoTesting::FailNthNothrowAllocation(failing);
        beautifier.SetFilterEnabled(true);
        KelvoTesting::FailNthNothrowAllocation(0);
        WorkedExample(beautifier);
        std::unique_ptr<MotionEvent> result = beautifier.GetResult();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetX(0), 22.0);  // unfiltered
        // Nothing half-made was kept: the next enabling makes the filter.
        beautifier.SetFilterEnabled(true);
        WorkedExample(beautifier);
        result = beautifier.GetResult();
        ASSERT_NE(result, nullptr);
        EXPECT_LT(result->GetX(0), 22.0 - 0.003);
    }

    WorkedExample(mBeautifier);
    KelvoTesting::FailNthNothrowAllocation(1);
    EXPECT_EQ(mBeautifier.GetResult(), nullptr);
    KelvoTesting::FailNthNothrowAllocation(0);
    // Nothing was handed out, so the prediction is still there.
    std::unique_ptr<MotionEvent> result = mBeautifier.GetResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetX(0), 22.0);
}

// A sampled analytic stroke run end to end: once the window is full, each
// event's prediction looks 8 time units past its newest sample, and is
// compared with where the stroke really is then, and with simply repeating
// the newest sample.
struct StrokeCase {
    std::string name;
    Trajectory trajectory;
    double maxMeanErrorPx;   // bound on the mean prediction error
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class SyntheticStroke : public testing::TestWithParam<StrokeCase> {
protected:
    void TearDown() override { EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), mLiveAtStart); }
    int mLiveAtStart = KelvoStandIn::LiveMotionEventCount();
};

double DistancePx(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

TEST_P(SyntheticStroke, PredictionsStayNearTheTrueContinuation) {
    const StrokeCase& c = GetParam();
    constexpr int kFullWindowSamples = 10;  // 11 real points with the down point
    constexpr int kHorizon = 8;
    Trajectory::Sampling sampling;
    sampling.transform.setScale(1.25f, 1.25f);
    sampling.transform.postTranslate(30.0f, 60.0f);

    KelvoTesting::LogCapture logs;
    PointBeautifier beautifier;
    double predictionError = 0.0;
    double holdError = 0.0;
    int predictions = 0;
    int samplesSeen = 0;
    for (auto& event : c.trajectory.Events(sampling)) {
        beautifier.OnTouch(*event);
        std::unique_ptr<MotionEvent> predicted = beautifier.GetResult();
        if (event->GetAction() != MotionEvent::ACTION_MOVE) continue;
        samplesSeen += event->GetHistorySize();
        if (samplesSeen < kFullWindowSamples) continue;
        ASSERT_NE(predicted, nullptr);
        const long long newest = event->GetEventTime();
        ASSERT_EQ(predicted->GetEventTime(), newest);
        // In the caller's space, where the events and the predictions are;
        // the view transform only moves the beautifier's working space.
        const TrajectoryPoint truth = c.trajectory.At(static_cast<double>(newest + kHorizon));
        const double truthX = truth.x;
        const double truthY = truth.y;
        predictionError += DistancePx(predicted->GetX(0), predicted->GetY(0), truthX, truthY);
        holdError += DistancePx(event->GetX(0), event->GetY(0), truthX, truthY);
        ++predictions;
    }
    ASSERT_GT(predictions, 20);
    predictionError /= predictions;
    holdError /= predictions;
    std::cout << "[ stroke   ] " << c.name << ": mean error " << predictionError
              << " px predicted, " << holdError << " px repeating the last point, over " << predictions
              << " predictions " << kHorizon << " ms ahead" << std::endl;
    RecordProperty("meanPredictionErrorPx", std::to_string(predictionError));
    RecordProperty("meanRepeatLastPointErrorPx", std::to_string(holdError));
    EXPECT_LT(predictionError, c.maxMeanErrorPx);
    EXPECT_LT(predictionError, 0.5 * holdError);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, SyntheticStroke,
    testing::Values(StrokeCase{"Line", Trajectory::Line({20, 30}, 0.9, 0.4), 0.01},
                    StrokeCase{"Circle", Trajectory::Circle({300, 300}, 150, 1.0 / 150), 3.0},
                    StrokeCase{"Accelerating", Trajectory::Accelerating({10, 400}, 0.3, -0.2, 0.004, 0.002), 3.0}),
    [](const testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Kelvo
