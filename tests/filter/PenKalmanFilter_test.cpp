/*
 * Tests PenKalmanFilter's event transform: a down resets the position handler to its oldest sample
 * with identity covariance, and every later sample gets one prediction and one correction, oldest
 * first. Times, pointer properties and inactive channels are copied through unchanged.
 * ScalarReference replays the handler's arithmetic one sample at a time as the oracle, and
 * SameHandler compares handler bytes so any drift in state or covariance shows. Further tests
 * cover noise per channel, the active mask, getFilteredValue, building events from sample vectors,
 * long batches and allocation failures. The fixture checks that every MotionEvent made is
 * released.
 */
#include "filter/PenKalmanFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/BaseTestHooks.h"
#include "testing/AllocationFailure.h"
#include "testing/MotionEventBuilder.h"

namespace Kelvo {
namespace {

using KelvoTesting::MotionEventBuilder;

// Lets a test switch on the channels that the library itself never enables.
class AllChannelsFilter : public PenKalmanFilter {
public:
    // mActiveChannels is a bit mask; setting all four bits makes transformPenEvent also run
    // pressure, tilt and orientation through their handlers.
    AllChannelsFilter() { mActiveChannels = mPositionBit | mOrientationBit | mTiltBit | mPressureBit; }
};

// Compares the whole handler byte for byte, so state, covariance and noise must be bit-identical
// with no float tolerance.
bool SameHandler(const PenKalmanFilterHandler& a, const PenKalmanFilterHandler& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The filter's own arithmetic, one sample at a time, as the oracle for how
// the event's samples are routed through it.
struct ScalarReference {
    PenKalmanFilterHandler h;
    // Matches the owner's reset: the state becomes the measurement and P returns to the identity,
    // with Q and R kept from the handler it was copied from.
    void Reset(Vector4<float> z) {
        h.mState = z;
        h.mErrorCovariance.identitySelf();
    }
    // One prediction and then one correction, the order applied to each sample; the corrected
    // state is returned.
    Vector4<float> Step(Vector4<float> z) {
        h.timeUpdateStep();
        h.measurementUpdateStep(z);
        return h.mState;
    }
};

Vector4<float> Position(double x, double y) {
    return Vector4<float>{static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f};
}
Vector4<float> Scalar(float v) { return Vector4<float>{v, 0.0f, 0.0f, 0.0f}; }

class PenKalmanFilterTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(KelvoStandIn::LiveMotionEventCount(), mLiveAtStart); }
    // The count is taken when the fixture is built and checked in TearDown, which is why each
    // output is held in a unique_ptr or deleted at once.
    int mLiveAtStart = KelvoStandIn::LiveMotionEventCount();
};

TEST_F(PenKalmanFilterTest, HandlersCarryTheNoiseOfTheirChannel) {
    PenKalmanFilter filter;
    struct {
        const PenKalmanFilterHandler* handler;
        float q;
        float r;
    } channels[] = {{filter.GetPositionFilter(), 0.000006f, 0.00020000001f},
                    {filter.GetOrientationFilter(), 0.0000005f, 0.0001f},
                    {filter.GetTiltFilter(), 0.0000005f, 0.0001f},
                    {filter.GetPressureFilter(), 0.000002f, 0.00015f}};
    // Q is read at (2, 2) and R at (3, 3) to show the noise also fills the diagonal of components
    // a channel does not use.
    for (const auto& c : channels) {
        ASSERT_NE(c.handler, nullptr);
        EXPECT_EQ(c.handler->mProcessNoise(2, 2), c.q);
        EXPECT_EQ(c.handler->mMeasurementNoise(3, 3), c.r);
    }
    // One unit in the last place above the float nearest to 0.0002.
    EXPECT_EQ(filter.GetPositionFilter()->mMeasurementNoise(0, 0), std::nextafter(0.0002f, 1.0f));
    // True here with all four handlers made, and false in the test where the position handler's
    // allocation fails.
    EXPECT_TRUE(filter.isComplete());
}

TEST_F(PenKalmanFilterTest, OnlyPositionIsActive) {
    PenKalmanFilter filter;
    // Masks 1 and 15 share the default active bit and report active; 2, 4, 8 and 0 do not.
    EXPECT_TRUE(filter.isActivated(1));
    EXPECT_FALSE(filter.isActivated(2));
    EXPECT_FALSE(filter.isActivated(4));
    EXPECT_FALSE(filter.isActivated(8));
    EXPECT_TRUE(filter.isActivated(15));
    EXPECT_FALSE(filter.isActivated(0));
}

TEST_F(PenKalmanFilterTest, DownWithoutHistoryKeepsTheInputAndCarriesItsProperties) {
    PenKalmanFilter filter;
    auto down = MotionEventBuilder()
                    .downTime(7000)
                    .pointer(6, 2)
                    .buttonState(3)
                    .source(0x4002)
                    .flags(8)
                    .down(0, 10.3, 20.7, 0.6f, 0.2f, 1.1f)
                    .build();
    // A down with no history only resets: position is stored as float, the other channels pass
    // through, and the event's pointer, button, source, flags and times are copied.
    std::unique_ptr<MotionEvent> out(filter.transformPenEvent(down.get()));
    ASSERT_NE(out, nullptr);
    // The filter works in single precision, so 10.3 comes back as the nearest float,
    // 10.300000190734863.
    EXPECT_EQ(out->GetX(0), static_cast<double>(static_cast<float>(10.3)));
    EXPECT_EQ(out->GetY(0), static_cast<double>(static_cast<float>(20.7)));
    EXPECT_EQ(out->GetPressure(0), 0.6f);
    EXPECT_EQ(out->GetTilt(0), 0.2f);
    EXPECT_EQ(out->GetOrientation(0), 1.1f);
    EXPECT_EQ(out->GetHistorySize(), 0);
    EXPECT_EQ(out->GetPointerCount(), 1);
    EXPECT_EQ(out->GetPointerId(0), 6);
    EXPECT_EQ(out->GetToolType(0), 2);
    EXPECT_EQ(out->GetAction(), MotionEvent::ACTION_DOWN);
    EXPECT_EQ(out->GetDownTime(), 7000);
    EXPECT_EQ(out->GetEventTime(), 0);
    EXPECT_EQ(out->GetButtonState(), 3);
    EXPECT_EQ(out->GetSource(), 0x4002);
    EXPECT_EQ(out->GetFlags(), 8);

    const PenKalmanFilterHandler* position = filter.GetPositionFilter();
    EXPECT_EQ(position->mState.x, static_cast<float>(10.3));
    EXPECT_EQ(position->mState.y, static_cast<float>(20.7));
    // The reset leaves P at the identity.
    EXPECT_TRUE(position->mErrorCovariance == Matrix4<float>());
}

// Every sample after the reset is one prediction and one correction, in
// time order; times and the other channels come through unchanged.
TEST_F(PenKalmanFilterTest, MoveFiltersEverySampleInTimeOrder) {
    PenKalmanFilter filter;
    auto down = MotionEventBuilder().down(0, 1.0, 2.0).build();
    // Only the reset side effect is needed; deleting the output at once keeps the live-event count
    // balanced.
    delete filter.transformPenEvent(down.get());
    // The untouched filter supplies handlers with their starting Q and R, for the reference and
    // for the inactive-channel check.
    const PenKalmanFilter untouched;

    auto move = MotionEventBuilder()
                    .pointer(3, 1)
                    .buttonState(1)
                    .move(16, 9.5, 12.25, 0.9f, 0.4f, 2.5f)
                    .history(4, 3.0, 4.5, 0.3f, 0.1f, 1.0f)
                    .history(8, 5.25, 7.0, 0.5f, 0.2f, 1.5f)
                    .history(12, 7.0, 9.75, 0.7f, 0.3f, 2.0f)
                    .build();
    std::unique_ptr<MotionEvent> out(filter.transformPenEvent(move.get()));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetHistorySize(), 3);
    EXPECT_EQ(out->GetAction(), MotionEvent::ACTION_MOVE);
    EXPECT_EQ(out->GetPointerId(0), 3);
    EXPECT_EQ(out->GetToolType(0), 1);
    EXPECT_EQ(out->GetButtonState(), 1);
    EXPECT_EQ(out->GetEventTime(), 16);

    // Aggregate initialisation copies the untouched position handler, so the reference starts with
    // the same Q and R.
    ScalarReference ref{*untouched.GetPositionFilter()};
    ref.Reset(Position(1.0, 2.0));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // History samples are stepped in index order, oldest first, and each must match the output
        // exactly once widened from float to double.
        const Vector4<float> expected = ref.Step(Position(move->GetHistoricalX(i), move->GetHistoricalY(i)));
        EXPECT_EQ(out->GetHistoricalX(i), static_cast<double>(expected.x));
        EXPECT_EQ(out->GetHistoricalY(i), static_cast<double>(expected.y));
        EXPECT_EQ(out->GetHistoricalEventTime(i), move->GetHistoricalEventTime(i));
        EXPECT_EQ(out->GetHistoricalPressure(i), move->GetHistoricalPressure(i));
        EXPECT_EQ(out->GetHistoricalTilt(i), move->GetHistoricalTilt(i));
        EXPECT_EQ(out->GetHistoricalOrientation(i), move->GetHistoricalOrientation(i));
    }
    const Vector4<float> current = ref.Step(Position(9.5, 12.25));
    EXPECT_EQ(out->GetX(0), static_cast<double>(current.x));
    EXPECT_EQ(out->GetY(0), static_cast<double>(current.y));
    EXPECT_EQ(out->GetPressure(0), 0.9f);
    EXPECT_EQ(out->GetTilt(0), 0.4f);
    EXPECT_EQ(out->GetOrientation(0), 2.5f);
    // After four steps the filter's handler must equal the reference byte for byte, so no step was
    // added or skipped.
    EXPECT_TRUE(SameHandler(*filter.GetPositionFilter(), ref.h));
    // Smoothing pulls the filtered path behind the raw one.
    EXPECT_LT(out->GetX(0), 9.5);

    // Inactive channels never touch their handlers.
    EXPECT_TRUE(SameHandler(*filter.GetPressureFilter(), *untouched.GetPressureFilter()));
    // Pressure, tilt and orientation change in every sample, yet those handlers must still match a
    // new filter's.
    EXPECT_TRUE(SameHandler(*filter.GetTiltFilter(), *untouched.GetTiltFilter()));
    EXPECT_TRUE(SameHandler(*filter.GetOrientationFilter(), *untouched.GetOrientationFilter()));
}

TEST_F(PenKalmanFilterTest, DownWithHistoryRestartsAtItsOldestSample) {
    PenKalmanFilter filter;
    // Leaves the position handler in a state far from the coming stroke, so the checks below show
    // that the down discards it.
    auto earlier = MotionEventBuilder().move(30, 500.0, 500.0).history(20, 400.0, 450.0).build();
    delete filter.transformPenEvent(earlier.get());
    const PenKalmanFilter fresh;

    auto down = MotionEventBuilder().down(8, 14.0, 24.5).history(0, 10.1, 20.2).history(4, 12.0, 22.0).build();
    std::unique_ptr<MotionEvent> out(filter.transformPenEvent(down.get()));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetHistorySize(), 2);
    EXPECT_EQ(out->GetAction(), MotionEvent::ACTION_DOWN);
    // The oldest sample is the reset point and comes out unfiltered, only rounded to float; the
    // later history sample and the current sample are each stepped once.
    EXPECT_EQ(out->GetHistoricalX(0), static_cast<double>(static_cast<float>(10.1)));
    EXPECT_EQ(out->GetHistoricalY(0), static_cast<double>(static_cast<float>(20.2)));

    ScalarReference ref{*fresh.GetPositionFilter()};
    ref.Reset(Position(10.1, 20.2));
    const Vector4<float> second = ref.Step(Position(12.0, 22.0));
    const Vector4<float> current = ref.Step(Position(14.0, 24.5));
    EXPECT_EQ(out->GetHistoricalX(1), static_cast<double>(second.x));
    EXPECT_EQ(out->GetHistoricalY(1), static_cast<double>(second.y));
    EXPECT_EQ(out->GetX(0), static_cast<double>(current.x));
    EXPECT_EQ(out->GetY(0), static_cast<double>(current.y));
    EXPECT_EQ(out->GetEventTime(), 8);
    // Times are not reordered: history index 1 keeps time 4 and the current sample keeps time 8.
    EXPECT_EQ(out->GetHistoricalEventTime(1), 4);
}

// With every channel on, each channel's reading goes through its own handler
// into its own slot.
TEST_F(PenKalmanFilterTest, ActiveChannelsUseTheirOwnHandlerAndSlot) {
    AllChannelsFilter filter;
    const PenKalmanFilter fresh;
    auto down = MotionEventBuilder().down(0, 1.0, 1.0, 0.2f, 0.1f, 1.0f).build();
    auto move = MotionEventBuilder().move(8, 3.0, 3.0, 0.8f, 0.7f, 2.0f).history(4, 2.0, 2.0, 0.4f, 0.3f, 1.5f).build();
    delete filter.transformPenEvent(down.get());
    std::unique_ptr<MotionEvent> out(filter.transformPenEvent(move.get()));
    ASSERT_NE(out, nullptr);

    ScalarReference pressure{*fresh.GetPressureFilter()};
    ScalarReference tilt{*fresh.GetTiltFilter()};
    ScalarReference orientation{*fresh.GetOrientationFilter()};
    pressure.Reset(Scalar(0.2f));
    tilt.Reset(Scalar(0.1f));
    orientation.Reset(Scalar(1.0f));
    // Each scalar reference steps history 0 and then the current sample, and the channel's value
    // is read from component x.
    EXPECT_EQ(out->GetHistoricalPressure(0), pressure.Step(Scalar(0.4f)).x);
    EXPECT_EQ(out->GetHistoricalTilt(0), tilt.Step(Scalar(0.3f)).x);
    EXPECT_EQ(out->GetHistoricalOrientation(0), orientation.Step(Scalar(1.5f)).x);
    EXPECT_EQ(out->GetPressure(0), pressure.Step(Scalar(0.8f)).x);
    EXPECT_EQ(out->GetTilt(0), tilt.Step(Scalar(0.7f)).x);
    EXPECT_EQ(out->GetOrientation(0), orientation.Step(Scalar(2.0f)).x);
    EXPECT_TRUE(SameHandler(*filter.GetPressureFilter(), pressure.h));
    EXPECT_TRUE(SameHandler(*filter.GetTiltFilter(), tilt.h));
    EXPECT_TRUE(SameHandler(*filter.GetOrientationFilter(), orientation.h));
}

TEST_F(PenKalmanFilterTest, GetFilteredValueReturnsTheMeasurementForInactiveChannels) {
    PenKalmanFilter filter;
    PenKalmanFilterHandler handler(0.000002f, 0.00015f);
    const Vector4<float> z{0.5f, 0.0f, 0.0f, 0.0f};
    // The result is a reference. With the channel inactive (mask 8) or no handler, z itself comes
    // back, checked by address. Only an active channel with a handler gives the handler's state,
    // which a down resets to z, so x becomes 0.5.
    EXPECT_EQ(&filter.getFilteredValue(MotionEvent::ACTION_MOVE, 8, &handler, z), &z);
    EXPECT_EQ(&filter.getFilteredValue(MotionEvent::ACTION_DOWN, 8, &handler, z), &z);
    EXPECT_EQ(&filter.getFilteredValue(MotionEvent::ACTION_MOVE, 1, nullptr, z), &z);
    EXPECT_EQ(&filter.getFilteredValue(MotionEvent::ACTION_DOWN, 1, &handler, z), &handler.mState);
    EXPECT_EQ(handler.mState.x, 0.5f);
}

TEST_F(PenKalmanFilterTest, CreateTransformedPenEventBuildsFromTheCollection) {
    auto source = MotionEventBuilder()
                      .downTime(2000)
                      .pointer(4, 2)
                      .flags(2)
                      .move(10, 0.0, 0.0)
                      .history(3, 0.0, 0.0)
                      .build();
    // One vector set per sample, oldest first, each holding position, then pressure, tilt and
    // orientation in component x; the last set is the current sample.
    const std::vector<std::vector<Vector4<float>>> samples = {
        {{1.5f, 2.5f, 0, 0}, {0.25f, 0, 0, 0}, {0.5f, 0, 0, 0}, {0.75f, 0, 0, 0}},
        {{3.5f, 4.5f, 0, 0}, {0.3f, 0, 0, 0}, {0.6f, 0, 0, 0}, {0.9f, 0, 0, 0}},
    };
    // Down time, times, flags and pointer properties come from source, while every value comes
    // from the collection.
    std::unique_ptr<MotionEvent> out(createTransformedPenEvent(source.get(), samples));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetDownTime(), 2000);
    EXPECT_EQ(out->GetEventTime(), 10);
    EXPECT_EQ(out->GetFlags(), 2);
    EXPECT_EQ(out->GetPointerId(0), 4);
    EXPECT_EQ(out->GetX(0), 3.5);
    EXPECT_EQ(out->GetY(0), 4.5);
    EXPECT_EQ(out->GetPressure(0), 0.3f);
    EXPECT_EQ(out->GetTilt(0), 0.6f);
    EXPECT_EQ(out->GetOrientation(0), 0.9f);
    ASSERT_EQ(out->GetHistorySize(), 1);
    EXPECT_EQ(out->GetHistoricalEventTime(0), 3);
    EXPECT_EQ(out->GetHistoricalX(0), 1.5);
    EXPECT_EQ(out->GetHistoricalY(0), 2.5);
    EXPECT_EQ(out->GetHistoricalPressure(0), 0.25f);
    EXPECT_EQ(out->GetHistoricalTilt(0), 0.5f);
    EXPECT_EQ(out->GetHistoricalOrientation(0), 0.75f);

    // What cannot be built is refused instead of read out of range.
    EXPECT_EQ(createTransformedPenEvent(source.get(), {}), nullptr);
    // A single sample with only two vectors, against a source with two samples, is refused.
    EXPECT_EQ(createTransformedPenEvent(source.get(), {{{1, 2, 0, 0}, {0.5f, 0, 0, 0}}}), nullptr);
    EXPECT_EQ(createTransformedPenEvent(nullptr, samples), nullptr);
    PenKalmanFilter filter;
    // transformPenEvent also returns null for a null event.
    EXPECT_EQ(filter.transformPenEvent(nullptr), nullptr);
}

// Batches longer than the filter's inline room take the heap path; the
// result must be the same sample for sample.
TEST_F(PenKalmanFilterTest, LongBatchesAreFilteredLikeShortOnes) {
    PenKalmanFilter batched;
    PenKalmanFilter oneByOne;
    auto down = MotionEventBuilder().down(0, 0.0, 0.0).build();
    delete batched.transformPenEvent(down.get());
    // Both filters reset at (0, 0), so their handlers start equal.
    delete oneByOne.transformPenEvent(down.get());
    MotionEventBuilder builder;
    // Forty history samples at times 1 to 40 with x = 1.5 i and y = -0.75 i, plus the current
    // sample at time 41 and (61.5, -30.75).
    for (int i = 1; i <= 40; ++i) builder.history(i, i * 1.5, i * -0.75);
    builder.move(41, 61.5, -30.75);
    auto move = builder.build();
    std::unique_ptr<MotionEvent> out(batched.transformPenEvent(move.get()));
    ASSERT_EQ(out->GetHistorySize(), 40);
    for (int i = 0; i <= 40; ++i) {
        SCOPED_TRACE(i);
        const bool current = i == 40;
        auto single = MotionEventBuilder()
                          .move(i + 1, current ? move->GetX(0) : move->GetHistoricalX(i),
                                current ? move->GetY(0) : move->GetHistoricalY(i))
                          .build();
        // oneByOne receives each sample as a history-free move in the same order, so its handler
        // takes exactly the same steps and its output must match bit for bit.
        std::unique_ptr<MotionEvent> expected(oneByOne.transformPenEvent(single.get()));
        EXPECT_EQ(current ? out->GetX(0) : out->GetHistoricalX(i), expected->GetX(0));
        EXPECT_EQ(current ? out->GetY(0) : out->GetHistoricalY(i), expected->GetY(0));
    }
}

TEST_F(PenKalmanFilterTest, AHandlerThatCannotBeMadePassesItsChannelThrough) {
    // The next line's 0 turns the failure injection off again before any event is built.
    KelvoTesting::FailNthNothrowAllocation(1);  // the position handler
    PenKalmanFilter filter;
    KelvoTesting::FailNthNothrowAllocation(0);
    EXPECT_EQ(filter.GetPositionFilter(), nullptr);
    EXPECT_FALSE(filter.isComplete());
    auto down = MotionEventBuilder().down(0, 1.0, 2.0).build();
    delete filter.transformPenEvent(down.get());
    auto move = MotionEventBuilder().move(4, 5.0, 6.0).build();
    std::unique_ptr<MotionEvent> out(filter.transformPenEvent(move.get()));
    ASSERT_NE(out, nullptr);
    // With no position handler, the move's coordinates come out exactly as given.
    EXPECT_EQ(out->GetX(0), 5.0);
    EXPECT_EQ(out->GetY(0), 6.0);
}

// A plug-in's Draw calls the filter under the Java bridge, so running out of
// memory must give null, not an exception through them; the handlers keep
// what they reached, so the next event filters on as if nothing happened.
TEST_F(PenKalmanFilterTest, OutOfMemoryGivesNullAndTheStrokeFiltersOn) {
    for (const int history : {3, 40}) {  // on the stack, and spilled to the heap
        SCOPED_TRACE(history);
        // n selects which throwing allocation inside transformPenEvent fails, rising from the
        // first until a call completes without reaching the nth.
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            PenKalmanFilter filter;
            PenKalmanFilter reference;
            auto down = MotionEventBuilder().down(0, 0.0, 0.0).build();
            delete filter.transformPenEvent(down.get());
            delete reference.transformPenEvent(down.get());
            MotionEventBuilder builder;
            for (int i = 1; i <= history; ++i) builder.history(i, i * 1.5, i * -0.75);
            auto move = builder.move(history + 1, 70.0, -31.0).build();
            MotionEvent* out = nullptr;
            bool escaped = false;
            // reached reports whether the nth allocation happened and was failed; escaped reports
            // an exception leaving the call, which must never happen.
            const bool reached = KelvoTesting::CallFailingNthThrowingAllocation(
                n, [&] { out = filter.transformPenEvent(move.get()); }, &escaped);
            std::unique_ptr<MotionEvent> owned(out);
            EXPECT_FALSE(escaped);
            // Once n exceeds the number of allocations, the call succeeds and the sweep for this
            // history length ends.
            if (!reached) {
                ASSERT_NE(out, nullptr);
                break;
            }
            EXPECT_EQ(out, nullptr);
            // Only a buffer that could not be made leaves the handler where it
            // was; otherwise it took every sample.
            std::unique_ptr<MotionEvent> skipped(reference.transformPenEvent(move.get()));
            // A handler that differs from the reference must equal one that was only reset by the
            // down, so no part of the move was half applied.
            if (!SameHandler(*filter.GetPositionFilter(), *reference.GetPositionFilter())) {
                PenKalmanFilter fresh;
                delete fresh.transformPenEvent(down.get());
                EXPECT_TRUE(SameHandler(*filter.GetPositionFilter(), *fresh.GetPositionFilter()));
                continue;
            }
            // With both filters in the same state, the next sample must give identical output.
            auto next = MotionEventBuilder().move(history + 2, 72.0, -33.0).build();
            std::unique_ptr<MotionEvent> a(filter.transformPenEvent(next.get()));
            std::unique_ptr<MotionEvent> b(reference.transformPenEvent(next.get()));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->GetX(0), b->GetX(0));
            EXPECT_EQ(a->GetY(0), b->GetY(0));
        }
        // n above 1 shows that at least one allocation was actually failed during the sweep.
        EXPECT_GT(n, 1) << "no allocation was failed";
    }
    std::vector<std::vector<Vector4<float>>> samples(2, std::vector<Vector4<float>>(4));
    auto source = MotionEventBuilder().move(5, 1.0, 2.0).build();
    bool escaped = false;
    MotionEvent* built = nullptr;
    // With the first allocation failing, the call must be reached, let no exception escape, and
    // return null.
    EXPECT_TRUE(KelvoTesting::CallFailingNthThrowingAllocation(
        1, [&] { built = createTransformedPenEvent(source.get(), samples); }, &escaped));
    EXPECT_FALSE(escaped);
    EXPECT_EQ(built, nullptr);
    delete built;
}

}  // namespace
}  // namespace Kelvo
