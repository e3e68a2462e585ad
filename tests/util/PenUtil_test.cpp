#include "util/PenUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/String.h"

namespace Kelvo {
namespace {

TEST(PenUtil, ConvertStringToCharacter) {
    char* out = reinterpret_cast<char*>(0x1);
    EXPECT_FALSE(PenUtil::ConvertStringToCharacter(nullptr, &out));
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1));

    String text;
    text.Construct("stroke\xC3\xA9");
    out = nullptr;
    EXPECT_TRUE(PenUtil::ConvertStringToCharacter(&text, &out));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "stroke\xC3\xA9");
    delete[] out;
}

TEST(PenUtil, ConvertStringCarriesATrailingNul) {
    String abc;
    abc.Construct("abc");
    std::string converted = PenUtil::ConvertString(&abc);
    EXPECT_EQ(converted.size(), 4u);
    EXPECT_EQ(converted, std::string("abc\0", 4));

    String empty;
    empty.Construct();
    EXPECT_EQ(PenUtil::ConvertString(&empty), std::string("\0", 1));

    String shell;  // UTF-8 size 0
    EXPECT_TRUE(PenUtil::ConvertString(&shell).empty());
    EXPECT_TRUE(PenUtil::ConvertString(nullptr).empty());
}

TEST(PenUtil, ConvertAddressToCharIsThePointerText) {
    int x = 0;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&x));
    EXPECT_STREQ(PenUtil::ConvertAddressToChar(&x), expected);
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
    EXPECT_EQ(out.x, centre.x + static_cast<float>(c * dx - s * dy));
    EXPECT_EQ(out.y, centre.y + static_cast<float>(s * dx + c * dy));
}

TEST(PenUtil, ConvertDpToPixel) {
    EXPECT_EQ(PenUtil::ConvertDpToPixel(160, 2.0f), 2.0f);
    EXPECT_EQ(PenUtil::ConvertDpToPixel(1, 1.0f), 1.0f / 160.0f);
    EXPECT_EQ(PenUtil::ConvertDpToPixel(1, 1.0f), 0.00625f);
    EXPECT_EQ(PenUtil::ConvertDpToPixel(-320, 1.5f), -3.0f);
}

TEST(PenUtil, SetSrandSeedsRand) {
    PenUtil::SetSrand(42);
    int first = std::rand();
    PenUtil::SetSrand(42);
    EXPECT_EQ(std::rand(), first);
}

}  // namespace
}  // namespace Kelvo
