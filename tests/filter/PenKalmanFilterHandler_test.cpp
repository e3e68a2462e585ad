/*
 * Tests PenKalmanFilterHandler's arithmetic directly by setting and reading its mState,
 * mErrorCovariance and noise matrices. A new handler starts at the zero state with identity
 * covariance and diagonal noise. timeUpdateStep keeps the state and adds Q to P, and
 * measurementUpdateStep moves the state toward the measurement by a gain of P / (P + R) while
 * shrinking P. The last suite copies each channel's handler out of a PenKalmanFilter and replays
 * the owner's reset, predict and correct sequence, reading the gain off each correction and
 * comparing it with that channel's table.
 */
#include "filter/PenKalmanFilterHandler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "filter/PenKalmanFilter.h"

namespace Kelvo {
namespace {

// Every off-diagonal entry must be exactly 0, meaning the four components never couple.
void ExpectDiagonal(const Matrix4<float>& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != c) {
                EXPECT_EQ(m(r, c), 0.0f) << "P(" << r << ", " << c << ")";
            }
}

TEST(PenKalmanFilterHandler, StartsAtZeroWithIdentityCovarianceAndDiagonalNoise) {
    // Q and R differ, so the loop below would fail if the two noise matrices were swapped.
    PenKalmanFilterHandler h(0.25f, 0.5f);
    EXPECT_EQ(h.mState.x, 0.0f);
    EXPECT_EQ(h.mState.y, 0.0f);
    EXPECT_EQ(h.mState.z, 0.0f);
    EXPECT_EQ(h.mState.w, 0.0f);
    // Matrix4<float>() is the identity, so this checks that P starts at I.
    EXPECT_TRUE(h.mErrorCovariance == Matrix4<float>());
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(h.mProcessNoise(r, c), r == c ? 0.25f : 0.0f);
            EXPECT_EQ(h.mMeasurementNoise(r, c), r == c ? 0.5f : 0.0f);
        }
    }
}

// Without a prediction first, P = I and the gain is 1 / (1 + R).
TEST(PenKalmanFilterHandler, FirstCorrectionOfANewHandlerUsesGainOneOverOnePlusR) {
    // This is the position channel's R, one ulp above 0.0002.
    const float r = 0.00020000001f;
    PenKalmanFilterHandler h(0.000006f, r);
    const Vector4<float> z{12.5f, -3.25f, 0.0f, 0.0f};
    h.measurementUpdateStep(z);
    // The gain is computed with the same float operations as the handler, so EXPECT_EQ can compare
    // exactly. With r ≈ 0.0002 the gain is about 0.9998, which gives x ≈ 12.4975, within 0.01 of
    // 12.5.
    const float gain = 1.0f * (1.0f / (1.0f + r));
    EXPECT_EQ(h.mState.x, gain * z.x);
    EXPECT_EQ(h.mState.y, gain * z.y);
    EXPECT_EQ(h.mErrorCovariance(0, 0), (1.0f - gain) * 1.0f);
    EXPECT_NEAR(h.mState.x, 12.5f, 0.01f);
    ExpectDiagonal(h.mErrorCovariance);
}

TEST(PenKalmanFilterHandler, PredictionAddsProcessNoiseOnly) {
    PenKalmanFilterHandler h(0.125f, 0.5f);
    h.mState = Vector4<float>{1, 2, 3, 4};
    // There is no motion model, so x and w stay put, while each diagonal entry of P grows from 1
    // to 1 + 0.125 = 1.125 and the off-diagonal entries stay 0.
    h.timeUpdateStep();
    EXPECT_EQ(h.mState.x, 1.0f);
    EXPECT_EQ(h.mState.w, 4.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(h.mErrorCovariance(r, c), r == c ? 1.125f : 0.0f);
}

// Since z equals x, the innovation is 0 and the state must not move even by rounding, yet each
// correction must still bring P(0, 0) below its predicted value.
TEST(PenKalmanFilterHandler, MeasurementEqualToTheStateKeepsItButShrinksP) {
    PenKalmanFilterHandler h(0.000006f, 0.00020000001f);
    h.mState = Vector4<float>{3.75f, -8.5f, 0.0f, 0.0f};
    for (int step = 0; step < 5; ++step) {
        h.timeUpdateStep();
        const float before = h.mErrorCovariance(0, 0);
        h.measurementUpdateStep(Vector4<float>{3.75f, -8.5f, 0.0f, 0.0f});
        EXPECT_EQ(h.mState.x, 3.75f);
        EXPECT_EQ(h.mState.y, -8.5f);
        EXPECT_LT(h.mErrorCovariance(0, 0), before);
    }
}

// A position channel uses components 0 and 1; the others are fed 0 and must
// stay exactly 0, and P must never couple the components.
TEST(PenKalmanFilterHandler, UnusedComponentsStayZeroAndPStaysDiagonal) {
    PenKalmanFilterHandler h(0.000006f, 0.00020000001f);
    h.mState = Vector4<float>{10.0f, 20.0f, 0.0f, 0.0f};
    for (int step = 0; step < 200; ++step) {
        h.timeUpdateStep();
        // Components 2 and 3 start at 0 and are fed 0, so any leak through P or the gain would
        // make them non-zero.
        h.measurementUpdateStep(Vector4<float>{10.0f + 0.37f * step, 20.0f - 1.3f * step, 0.0f, 0.0f});
        ASSERT_EQ(h.mState.z, 0.0f) << "step " << step;
        ASSERT_EQ(h.mState.w, 0.0f) << "step " << step;
    }
    ExpectDiagonal(h.mErrorCovariance);
    // After 200 cycles P must still be positive, because each prediction adds Q back.
    EXPECT_GT(h.mErrorCovariance(0, 0), 0.0f);
}

struct GainCase {
    std::string name;
    // Pointer to the PenKalmanFilter getter for the channel whose Q and R this row tests.
    const PenKalmanFilterHandler* (PenKalmanFilter::*channel)() const;
    // Gain of the 1st, 2nd, 3rd, 10th and settled (100th) correction.
    double gains[5];
};

void PrintTo(const GainCase& c, std::ostream* os) { *os << c.name; }

class GainTable : public testing::TestWithParam<GainCase> {};

// The owner's sequence: reset (x := z, P := I), then one prediction and one
// correction per sample. The gain is read off the correction itself: from
// x = 0 towards z = 1, x moves by exactly K(i, i).
TEST_P(GainTable, MatchesTheTableToFourDigits) {
    PenKalmanFilter filter;
    // The handler is copied, so only Q and R are taken from the filter and the filter itself is
    // left alone.
    PenKalmanFilterHandler h = *(filter.*GetParam().channel)();
    h.mState = Vector4<float>{5, 5, 5, 5};
    h.mErrorCovariance.identitySelf();
    const int checkpoints[5] = {1, 2, 3, 10, 100};
    float gainAt100 = 0.0f;
    int next = 0;
    for (int n = 1; n <= 200; ++n) {
        h.timeUpdateStep();
        // Zeroing x before correcting toward z = 1 makes the new x equal K(i, i), while P evolves
        // as in a real stroke. For example, the first position correction, with P = 1 + Q and R ≈
        // 0.0002, gives about 0.9998.
        h.mState = Vector4<float>{0, 0, 0, 0};
        h.measurementUpdateStep(Vector4<float>{1, 1, 1, 1});
        const float gain = h.mState.x;
        // All four components follow the same scalar recurrence, so their gains must be equal.
        EXPECT_EQ(h.mState.y, gain);
        EXPECT_EQ(h.mState.z, gain);
        EXPECT_EQ(h.mState.w, gain);
        if (next < 5 && n == checkpoints[next]) {
            EXPECT_NEAR(gain, GetParam().gains[next], 0.00005) << "correction " << n;
            ++next;
        }
        if (n == 100) gainAt100 = gain;
        // The gain at 200 must match the gain at 100 within the tolerance, showing P has reached
        // its steady state.
        if (n == 200) {
            EXPECT_NEAR(gain, gainAt100, 0.00005) << "not settled by the 100th correction";
        }
    }
}

// Orientation and tilt share the same Q and R, so their rows are identical.
INSTANTIATE_TEST_SUITE_P(
    Channels, GainTable,
    testing::Values(GainCase{"Position", &PenKalmanFilter::GetPositionFilter, {0.9998, 0.5074, 0.3495, 0.1701, 0.1589}},
                    GainCase{"Orientation", &PenKalmanFilter::GetOrientationFilter,
                             {0.9999, 0.5013, 0.3361, 0.1137, 0.0683}},
                    GainCase{"Tilt", &PenKalmanFilter::GetTiltFilter, {0.9999, 0.5013, 0.3361, 0.1137, 0.0683}},
                    GainCase{"Pressure", &PenKalmanFilter::GetPressureFilter,
                             {0.9999, 0.5033, 0.3406, 0.1345, 0.1090}}),
    [](const testing::TestParamInfo<GainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Kelvo
