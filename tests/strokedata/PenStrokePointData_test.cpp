/*
 * Checks how PenStrokePointData compares a recorded inverse scale and how it frees what it holds.
 * A parameterised suite may record one scale, then asks hasSameInverseScale about another and
 * compares the answer with the expected one. Every bundle is made with new and released through
 * Unref, never delete.
 */
#include "strokedata/PenStrokePointData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace Kelvo {
namespace {

// One case: whether a scale is recorded first, the recorded and the asked scale, and the expected
// answer.
struct ScaleCase {
    const char* name;
    bool record;
    Vector2<float> recorded;
    Vector2<float> asked;
    bool same;
};

// gtest uses this hook to print a failing case by its name rather than as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class InverseScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(InverseScale, SameExactlyWithinTheStrictBound) {
    const ScaleCase& c = GetParam();
    PenStrokePointData* bundle = new PenStrokePointData();
    if (c.record) {
        EXPECT_TRUE(bundle->SetInverseScale(c.recorded));
    }
    EXPECT_EQ(bundle->hasSameInverseScale(c.asked), c.same);
    bundle->Unref();
}

// The largest float below 1e-6. With AtTheBound, this makes the cases expect each component to
// differ by strictly less than 1e-6.
const float kJustBelowBound = std::nextafter(1e-6f, 0.0f);

// Worked: 2.0000005 against 2 differs by about 5e-7 and matches, while 2.000002 differs by about
// 2e-6 and does not. NaN on either side never matches, and nothing recorded matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, InverseScale,
    ::testing::Values(ScaleCase{"NoneRecordedEvenForZero", false, {0, 0}, {0, 0}, false},
                      ScaleCase{"Equal", true, {2, 3}, {2, 3}, true},
                      ScaleCase{"WithinBound", true, {2, 3}, {2.0000005f, 3}, true},
                      ScaleCase{"BeyondBoundInX", true, {2, 3}, {2.000002f, 3}, false},
                      ScaleCase{"BeyondBoundInY", true, {2, 3}, {2, 2.999998f}, false},
                      ScaleCase{"AtTheBound", true, {0, 0}, {1e-6f, 0}, false},
                      ScaleCase{"JustInsideTheBound", true, {0, 0}, {0, -kJustBelowBound}, true},
                      ScaleCase{"AskedNotANumber", true, {2, 3}, {2, NAN}, false},
                      ScaleCase{"RecordedNotANumber", true, {NAN, 3}, {NAN, 3}, false}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// A second SetInverseScale overwrites the first; the old scale no longer matches.
TEST(PenStrokePointData, ARecordingReplacesTheOneBefore) {
    PenStrokePointData* bundle = new PenStrokePointData();
    EXPECT_TRUE(bundle->SetInverseScale({1, 1}));
    EXPECT_TRUE(bundle->SetInverseScale({0.5f, 0.25f}));
    EXPECT_FALSE(bundle->hasSameInverseScale({1, 1}));
    EXPECT_TRUE(bundle->hasSameInverseScale({0.5f, 0.25f}));
    bundle->Unref();
}

TEST(PenStrokePointData, StartsWithoutArraysAndFreesThoseItHolds) {
    PenStrokePointData* bundle = new PenStrokePointData();
    EXPECT_EQ(bundle->GetRefCount(), 1);
    // The array slots are read directly; a fresh bundle holds only null pointers.
    for (std::vector<float>* array : bundle->mPointArrays) EXPECT_EQ(array, nullptr);
    // Some arrays present, some not; the sanitizer run proves they are freed.
    bundle->mPointArrays[0] = new std::vector<float>(16, 1.0f);
    bundle->mPointArrays[3] = new std::vector<float>(4, 2.0f);
    // Dropping the only reference frees the bundle and the two vectors, while the null slots
    // between them must be passed over.
    bundle->Unref();
}

}  // namespace
}  // namespace Kelvo
