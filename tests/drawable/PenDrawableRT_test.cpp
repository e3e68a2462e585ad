/*
 * Tests the state and helpers that PenDrawableRT itself provides. BareTwin fills every pure
 * operation with nothing, so only the base's own code runs. The tests pin the virtual-slot order
 * and the zeroed starting state. They check how a packed ARGB colour becomes float channels
 * divided by 255, how a float pen size is truncated and saturated into an unsigned int, and that
 * SetPenSettingData copies its record. They also check the vertex layout MakeQuad appends, and
 * that blend and depth-stencil state objects are made per twin, applied on every call and
 * destroyed with it, counted through the renderer test hooks.
 */
#include "drawable/PenDrawableRT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "pen/PenSettingData.h"
#include "renderer/RendererTestHooks.h"
#include "testing/VtableSlot.h"

namespace Kelvo {
namespace {

using KelvoTesting::VirtualSlot;

// The base alone, with every pure operation filled by nothing.
class BareTwin final : public PenDrawableRT {
public:
    void OnInitialize() override {}
    void OnDestroy() override {}
    void OnDraw() override {}
    void OnSetCanvas(int, int, IGLMsgQueue*) override {}
    void ClearPenCanvas() override {}
    void OnRedraw() override {}
    void OnClear() override {}
    void OnFinishStroke() override {}
    // The bitmap getters return nullptr because none of these tests reach them.
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override { return nullptr; }
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override { return nullptr; }
};

// Exact equality is deliberate: each conversion must give the same float bits as the expected
// quotient, not merely a close value.
void ExpectColor(const RGBAColor& c, float r, float g, float b, float a) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

// VirtualSlot reports a function's index in the vtable. Adding, removing or reordering a virtual
// before these in PenDrawableRT shifts the numbers and fails here.
TEST(PenDrawableRTVtable, SlotsAreInTheFixedOrder) {
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnRelease), 2);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnRestore), 3);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::ReleaseGLObject), 4);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::RestoreGLObject), 5);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnInitialize), 6);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnDestroy), 7);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnDraw), 8);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnSetCanvas), 9);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::ClearPenCanvas), 10);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnRedraw), 11);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnClear), 12);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::OnFinishStroke), 13);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::GetDepthMapBitmapSettable), 14);
    EXPECT_EQ(VirtualSlot(&PenDrawableRT::GetReferenceBitmapSettable), 15);
}

// A newly built twin has a zero rect, transparent black colour, zero sizes, and both flags off.
TEST(PenDrawableRT, StartsEmpty) {
    BareTwin twin;
    EXPECT_FALSE(twin.GetRedrawState());
    EXPECT_EQ(twin.GetRect().left, 0.0f);
    EXPECT_EQ(twin.GetRect().top, 0.0f);
    EXPECT_EQ(twin.GetRect().right, 0.0f);
    EXPECT_EQ(twin.GetRect().bottom, 0.0f);
    ExpectColor(twin.GetColor(), 0, 0, 0, 0);
    EXPECT_EQ(twin.GetPenSize(), 0u);
    EXPECT_EQ(twin.GetParticleSize(), 0.0f);
    EXPECT_FALSE(twin.GetEnhancedAntiAlias());
}

struct ColorCase {
    const char* name;
    unsigned int color;
    float r, g, b, a;
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class ConvertToRGBATest : public ::testing::TestWithParam<ColorCase> {};

// The packed colour is read as alpha in the top byte, then red, green and blue. For example,
// 0x11223344 gives a = 0x11/255, r = 0x22/255, g = 0x33/255 and b = 0x44/255.
TEST_P(ConvertToRGBATest, ChannelsComeOutInOrderDividedBy255) {
    const ColorCase& c = GetParam();
    BareTwin twin;
    ExpectColor(twin.ConvertToRGBA(c.color), c.r, c.g, c.b, c.a);
    // The pen's colour arrives as an int: a high alpha must not turn negative.
    twin.SetPenData(1.0f, static_cast<int>(c.color));
    // 0x80FF0000 cast to int is negative, yet alpha must still come out as 128/255. So SetPenData
    // has to use the bits unsigned.
    ExpectColor(twin.GetColor(), c.r, c.g, c.b, c.a);
}

INSTANTIATE_TEST_SUITE_P(
    Colors, ConvertToRGBATest,
    ::testing::Values(ColorCase{"HalfAlphaRed", 0x80FF0000u, 1.0f, 0.0f, 0.0f, 128.0f / 255.0f},
                      ColorCase{"DistinctChannels", 0x11223344u, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f,
                                0x11 / 255.0f},
                      ColorCase{"OpaqueWhite", 0xFFFFFFFFu, 1.0f, 1.0f, 1.0f, 1.0f},
                      ColorCase{"TransparentBlack", 0x00000000u, 0.0f, 0.0f, 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

TEST(PenDrawableRT, EveryChannelValueIsTheSinglePrecisionQuotient) {
    BareTwin twin;
    for (unsigned int v = 0; v < 256; ++v) {
        // v is unsigned, so 255 << 24 does not overflow.
        const RGBAColor c = twin.ConvertToRGBA(v << 24 | v << 16 | v << 8 | v);
        const float expected = static_cast<float>(v) / 255.0f;
        ASSERT_EQ(c.r, expected) << v;
        ASSERT_EQ(c.g, expected) << v;
        ASSERT_EQ(c.b, expected) << v;
        ASSERT_EQ(c.a, expected) << v;
    }
}

struct SizeCase {
    const char* name;
    float size;
    uint32_t stored;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PenSizeTest : public ::testing::TestWithParam<SizeCase> {};

// SetPenData and SetPenSettingData must store the same size for the same float.
TEST_P(PenSizeTest, TruncatesTowardZeroAndSaturates) {
    const SizeCase& c = GetParam();
    BareTwin twin;
    // 0xFF000080 is opaque blue at 128/255. Checking it alongside the size shows the size
    // conversion leaves the colour intact.
    twin.SetPenData(c.size, static_cast<int>(0xFF000080u));
    EXPECT_EQ(twin.GetPenSize(), c.stored);
    ExpectColor(twin.GetColor(), 0.0f, 0.0f, 128.0f / 255.0f, 1.0f);

    PenSettingData data;
    data.mSize = c.size;
    twin.SetPenSettingData(&data);
    EXPECT_EQ(twin.GetPenSize(), c.stored);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A plain float-to-uint32_t cast is undefined for NaN, for values at or below -1 and for values at
// or above 2^32, hence these cases. For example, 12.9 truncates to 12, while negatives, -0.0 and
// NaN give 0. 4294967040 is the largest float below 2^32 and is kept exactly; 2^32, 5e9 and
// infinity saturate to 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PenSizeTest,
    ::testing::Values(SizeCase{"Fraction", 12.9f, 12u}, SizeCase{"BelowOne", 0.999f, 0u},
                      SizeCase{"Negative", -3.0f, 0u}, SizeCase{"NegativeFraction", -0.5f, 0u},
                      SizeCase{"NegativeZero", -0.0f, 0u},
                      SizeCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0u},
                      SizeCase{"LargestBelow2To32", 4294967040.0f, 4294967040u},
                      SizeCase{"Exactly2To32", 4294967296.0f, 4294967295u},
                      SizeCase{"FiveBillion", 5e9f, 4294967295u}, SizeCase{"Infinity", kInfinity, 4294967295u},
                      SizeCase{"MinusInfinity", -kInfinity, 0u}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The screen, density and rendering-level fields are set but never read back. Redraw state and
// rect are set beforehand to show the call leaves them alone.
TEST(PenDrawableRT, SetPenSettingDataReadsSizeColorParticleSizeAndAntiAlias) {
    BareTwin twin;
    twin.SetRedrawState(true);
    twin.SetRect(RectF{1, 2, 3, 4});

    // Every field distinct, so a mix-up of neighbours shows.
    PenSettingData data;
    data.mSize = 7.75f;
    // Alpha is 0x40, red 0x10, green 0x20 and blue 0x30.
    data.mColor = 0x40102030u;
    data.mScreenWidth = 11;
    data.mScreenHeight = 13;
    data.mParticleDensity = 17;
    data.mParticleSize = 3.25f;
    data.mRenderingLevel = 19;
    data.mEnhancedAntiAlias = true;
    twin.SetPenSettingData(&data);

    // 7.75 truncates to 7.
    EXPECT_EQ(twin.GetPenSize(), 7u);
    ExpectColor(twin.GetColor(), 0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f);
    EXPECT_EQ(twin.GetParticleSize(), 3.25f);
    EXPECT_TRUE(twin.GetEnhancedAntiAlias());
    EXPECT_TRUE(twin.GetRedrawState());
    EXPECT_EQ(twin.GetRect().right, 3.0f);

    // Copied, not kept: a later change of the record does not reach the twin.
    data.mEnhancedAntiAlias = false;
    data.mParticleSize = 9.0f;
    EXPECT_TRUE(twin.GetEnhancedAntiAlias());
    EXPECT_EQ(twin.GetParticleSize(), 3.25f);
    twin.SetPenSettingData(&data);
    EXPECT_FALSE(twin.GetEnhancedAntiAlias());
    EXPECT_EQ(twin.GetParticleSize(), 9.0f);
}

// Alpha 0x80 becomes 0.25 while red, green and blue keep their bytes.
TEST(PenDrawableRT, SetAlphaReplacesOnlyAlpha) {
    BareTwin twin;
    twin.SetPenData(5.0f, static_cast<int>(0x80336699u));
    twin.SetAlpha(0.25f);
    ExpectColor(twin.GetColor(), 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0.25f);
}

TEST(PenDrawableRT, MakeQuadAppendsTwoTrianglesWithoutExtras) {
    BareTwin twin;
    std::vector<float> out{99.0f};
    // Halves exact in binary, so the corners are exact.
    twin.MakeQuad(out, 10.0f, 20.0f, 1.5f, 2.25f, {});
    const std::vector<float> expected{99.0f,                                    //
                                      8.5f,  17.75f, 0, 1, 8.5f,  22.25f, 0, 0,  //
                                      11.5f, 17.75f, 1, 1, 11.5f, 17.75f, 1, 1,  //
                                      8.5f,  22.25f, 0, 0, 11.5f, 22.25f, 1, 0};
    EXPECT_EQ(out, expected);
}

TEST(PenDrawableRT, MakeQuadEndsEveryVertexWithTheSameExtras) {
    BareTwin twin;
    std::vector<float> out{99.0f};
    // With three extras each vertex has 7 floats, so 6 × 7 = 42 are added.
    twin.MakeQuad(out, 0.0f, 0.0f, 4.0f, 0.5f, {0.25f, -7.0f, 3.0f});
    const std::vector<float> expected{99.0f,                                 //
                                      -4, -0.5f, 0, 1, 0.25f, -7, 3,  //
                                      -4, 0.5f,  0, 0, 0.25f, -7, 3,  //
                                      4,  -0.5f, 1, 1, 0.25f, -7, 3,  //
                                      4,  -0.5f, 1, 1, 0.25f, -7, 3,  //
                                      -4, 0.5f,  0, 0, 0.25f, -7, 3,  //
                                      4,  0.5f,  1, 0, 0.25f, -7, 3};
    EXPECT_EQ(out.size(), 1u + 42u);
    EXPECT_EQ(out, expected);
}

TEST(PenDrawableRT, StateObjectsAreMadeOncePerTwinAppliedEveryCallAndDestroyedWithIt) {
    // The counters are global, so they are zeroed before any twin exists.
    KelvoStandIn::ResetStateCounters();
    {
        BareTwin first;
        BareTwin second;
        first.DisableBlending();
        first.DisableBlending();
        first.DisableDepthStencil();
        first.DisableDepthStencil();
        first.DisableDepthStencil();
        second.DisableBlending();
        const KelvoStandIn::StateCounters c = KelvoStandIn::GetStateCounters();
        // Two blends were made, one per twin. The depth-stencil count is 1 because second never
        // disabled depth-stencil, so state objects are made on first use, not at construction.
        // Every call applies its object again.
        EXPECT_EQ(c.blendCreated, 2);
        EXPECT_EQ(c.blendApplied, 3);
        EXPECT_EQ(c.depthStencilCreated, 1);
        EXPECT_EQ(c.depthStencilApplied, 3);
        EXPECT_EQ(c.blendDestroyed, 0);
        EXPECT_EQ(c.depthStencilDestroyed, 0);
    }
    const KelvoStandIn::StateCounters c = KelvoStandIn::GetStateCounters();
    // Leaving the scope destroys each twin's objects: two blends and one depth-stencil.
    EXPECT_EQ(c.blendDestroyed, 2);
    EXPECT_EQ(c.depthStencilDestroyed, 1);
}

}  // namespace
}  // namespace Kelvo
