/*
 * Checks the PenUtil helpers: copying a String into a new[] buffer and into a std::string that
 * keeps the terminating NUL, what that copy does when allocations fail, the text of a pointer,
 * rotating a point about a centre, converting dp to pixels, and seeding rand.
 */
#include "util/PenUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/String.h"
#include "testing/AllocationFailure.h"

namespace Kelvo {
namespace {

// The 0x1 sentinel is only compared, never dereferenced. It shows that a null String leaves out
// untouched.
TEST(PenUtil, ConvertStringToCharacter) {
    char* out = reinterpret_cast<char*>(0x1);
    EXPECT_FALSE(PenUtil::ConvertStringToCharacter(nullptr, &out));
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1));

    String text;
    text.Construct("stroke\xC3\xA9");
    out = nullptr;
    // On success out points to a new[] buffer holding the UTF-8 bytes unchanged, and the caller
    // frees it with delete[].
    EXPECT_TRUE(PenUtil::ConvertStringToCharacter(&text, &out));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "stroke\xC3\xA9");
    delete[] out;
}

TEST(PenUtil, ConvertStringCarriesATrailingNul) {
    String abc;
    abc.Construct("abc");
    std::string converted = PenUtil::ConvertString(&abc);
    // The result holds the NUL terminator, so "abc" gives size 4.
    EXPECT_EQ(converted.size(), 4u);
    EXPECT_EQ(converted, std::string("abc\0", 4));

    String empty;
    empty.Construct();
    EXPECT_EQ(PenUtil::ConvertString(&empty), std::string("\0", 1));

    // A String never constructed gives the empty result, like nullptr. A constructed empty one
    // gives a single NUL.
    String shell;  // UTF-8 size 0
    EXPECT_TRUE(PenUtil::ConvertString(&shell).empty());
    EXPECT_TRUE(PenUtil::ConvertString(nullptr).empty());
}

// The result outgrows what a string holds in place, so it is allocated with
// the throwing allocator: running out gives the empty result, never an
// exception, and never a text cut short.
TEST(PenUtil, ConvertStringOutOfMemoryGivesTheEmptyResult) {
    const std::string text = "a canvas name longer than a string keeps in place";
    String string;
    ASSERT_TRUE(string.Construct(text.c_str()));
    int n = 1;
    // Each pass fails the nth throwing allocation inside the call. Once reached is false, the call
    // made fewer than n allocations and must return the whole text. Each earlier pass may give
    // only the empty result or the whole text.
    for (; n < 100; ++n) {
        std::string converted = "untouched";
        bool escaped = false;
        const bool reached = KelvoTesting::CallFailingNthThrowingAllocation(
            n, [&] { converted = PenUtil::ConvertString(&string); }, &escaped);
        EXPECT_FALSE(escaped) << n;
        EXPECT_TRUE(converted.empty() || converted == text + '\0') << n << ": " << converted;
        if (!reached) {
            EXPECT_EQ(converted, text + '\0');
            break;
        }
    }
    // n stays 1 only if the first pass already reached no allocation, which would mean nothing was
    // tested.
    EXPECT_GT(n, 1) << "no allocation was failed";
}

TEST(PenUtil, ConvertAddressToCharIsThePointerText) {
    int x = 0;
    for (const void* address : {static_cast<const void*>(&x), static_cast<const void*>(nullptr),
                                reinterpret_cast<const void*>(~std::uintptr_t{0})}) {
        std::ostringstream expected;
        expected << address;
        // The text matches operator<< for the same pointer, including null and all bits set.
        EXPECT_STREQ(PenUtil::ConvertAddressToChar(address), expected.str().c_str());
    }
}

TEST(PenUtil, GetRotatedPenPoint) {
    struct Case {
        const char* name;
        SmPoint point, centre;
        double angle;
        float x, y;
        float tolerance;
    };
    const Case cases[] = {
        {"NoAngle", {3.5f, -2.25f}, {1, 1}, 0.0, 3.5f, -2.25f, 0},
        {"QuarterTurn", {1, 0}, {0, 0}, M_PI / 2, 0, 1, 1e-7f},
        {"HalfTurnAboutACentre", {12, 10}, {10, 10}, M_PI, 8, 10, 1e-6f},
    };
    for (const Case& c : cases) {
        // Starting at NaN makes a missed write fail the comparison.
        Vector2<float> out{NAN, NAN};
        PenUtil::GetRotatedPenPoint(c.point, c.centre, c.angle, &out);
        EXPECT_NEAR(out.x, c.x, c.tolerance) << c.name;
        EXPECT_NEAR(out.y, c.y, c.tolerance) << c.name;
    }
    // The arithmetic is fixed: differences in float, rotation in double, the
    // sum back in float.
    SmPoint p{0.1f, 0.7f}, centre{0.3f, -0.2f};
    double s = std::sin(0.5), c = std::cos(0.5);
    double dx = static_cast<double>(p.x - centre.x), dy = static_cast<double>(p.y - centre.y);
    Vector2<float> out{};
    PenUtil::GetRotatedPenPoint(p, centre, 0.5, &out);
    // Exact equality holds only if the helper keeps this order of float and double steps.
    EXPECT_EQ(out.x, centre.x + static_cast<float>(c * dx - s * dy));
    EXPECT_EQ(out.y, centre.y + static_cast<float>(s * dx + c * dy));
}

TEST(PenUtil, ConvertDpToPixel) {
    // These values fit dp times density over 160, for example 160 dp at density 2 gives 2.
    EXPECT_EQ(PenUtil::ConvertDpToPixel(160, 2.0f), 2.0f);
    EXPECT_EQ(PenUtil::ConvertDpToPixel(1, 1.0f), 1.0f / 160.0f);
    EXPECT_EQ(PenUtil::ConvertDpToPixel(1, 1.0f), 0.00625f);
    EXPECT_EQ(PenUtil::ConvertDpToPixel(-320, 1.5f), -3.0f);
}

TEST(PenUtil, SetSrandSeedsRand) {
    // The same seed must give the same first value from std::rand.
    PenUtil::SetSrand(42);
    int first = std::rand();
    PenUtil::SetSrand(42);
    EXPECT_EQ(std::rand(), first);
}

}  // namespace
}  // namespace Kelvo
