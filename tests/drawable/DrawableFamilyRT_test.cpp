// The five render-thread twin bases: their own table slots, their settings
// and the buffer slots their recording operations write.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "DrawableFixtures.h"
#include "testing/VtableSlot.h"

namespace Kelvo {
namespace {

using KelvoTesting::TestOutlineTwin;
using KelvoTesting::TestPredictionTwin;
using KelvoTesting::TestPreviewTwin;
using KelvoTesting::TestStrokeTwin;
using KelvoTesting::TestTestTwin;
using KelvoTesting::VirtualSlot;
using Buffer = std::vector<float>;

// Overloads need their type spelled out before their slot can be read.
template <class C>
using One = void (C::*)(Buffer*);
template <class C>
using Two = void (C::*)(Buffer*, Buffer*);
// Only the outline twin has a two-vector form, so only its checks use this alias.
template <class C>
using Three = void (C::*)(Buffer*, Buffer*, Buffer*);

// Each twin's own virtual operations are expected to start at slot 16, after the slots of the base
// table, and to follow in declaration order. The stroke twin's one-vector forms take 16 to 18 and
// its three-vector forms 19 to 21. Adding, removing or reordering a virtual in the base or a twin
// shifts these numbers.
TEST(DrawableFamilyRTVtable, OwnOperationsFollowTheBaseTable) {
    using S = PenStrokeDrawableRT;
    EXPECT_EQ(VirtualSlot(static_cast<One<S>>(&S::SetBuffer)), 16);
    EXPECT_EQ(VirtualSlot(static_cast<One<S>>(&S::SendDataToGPU)), 17);
    EXPECT_EQ(VirtualSlot(static_cast<One<S>>(&S::SetCacheBuffer)), 18);
    EXPECT_EQ(VirtualSlot(static_cast<Three<S>>(&S::SetBuffer)), 19);
    EXPECT_EQ(VirtualSlot(static_cast<Three<S>>(&S::SendDataToGPU)), 20);
    EXPECT_EQ(VirtualSlot(static_cast<Three<S>>(&S::SetCacheBuffer)), 21);

    using P = PenPredictionDrawableRT;
    // No cast is needed here: the prediction twin's SetBuffer and SendDataToGPU have a single
    // form, so taking their address is not ambiguous.
    EXPECT_EQ(VirtualSlot(&P::SetBuffer), 16);
    EXPECT_EQ(VirtualSlot(&P::SendDataToGPU), 17);
    EXPECT_EQ(VirtualSlot(&P::SetOpacity), 18);

    using O = PenOutlineDrawableRT;
    // The outline twin puts its size and colour accessors first (16 to 19). Then come the one-,
    // two- and three-vector forms (20 to 25), then its outline-only writers (26, 27). It has no
    // cache-buffer slots.
    EXPECT_EQ(VirtualSlot(&O::SetOutlineSize), 16);
    EXPECT_EQ(VirtualSlot(&O::GetOutlineSize), 17);
    EXPECT_EQ(VirtualSlot(&O::SetOutlineColor), 18);
    EXPECT_EQ(VirtualSlot(&O::GetOutlineColor), 19);
    EXPECT_EQ(VirtualSlot(static_cast<One<O>>(&O::SetBuffer)), 20);
    EXPECT_EQ(VirtualSlot(static_cast<One<O>>(&O::SendDataToGPU)), 21);
    EXPECT_EQ(VirtualSlot(static_cast<Two<O>>(&O::SetBuffer)), 22);
    EXPECT_EQ(VirtualSlot(static_cast<Two<O>>(&O::SendDataToGPU)), 23);
    EXPECT_EQ(VirtualSlot(static_cast<Three<O>>(&O::SetBuffer)), 24);
    EXPECT_EQ(VirtualSlot(static_cast<Three<O>>(&O::SendDataToGPU)), 25);
    EXPECT_EQ(VirtualSlot(&O::SetOutlineBuffer), 26);
    EXPECT_EQ(VirtualSlot(&O::SendOutlineDataToGPU), 27);

    EXPECT_EQ(VirtualSlot(&PenPreviewDrawableRT::SetBuffer), 16);
    EXPECT_EQ(VirtualSlot(&PenPreviewDrawableRT::SendDataToGPU), 17);
    EXPECT_EQ(VirtualSlot(&PenTestDrawableRT::SetBuffer), 16);
    EXPECT_EQ(VirtualSlot(&PenTestDrawableRT::SendDataToGPU), 17);
}

template <class Twin>
class FamilyMemberTest : public ::testing::Test {};

using FamilyTwins = ::testing::Types<TestStrokeTwin, TestPredictionTwin, TestOutlineTwin, TestPreviewTwin, TestTestTwin>;
// The same base-table checks run once for each of the five twins.
TYPED_TEST_SUITE(FamilyMemberTest, FamilyTwins);

// Called through the base pointer, every twin here reports no depth-map or reference bitmap
// target. ClearPenCanvas must return on a twin built from null.
TYPED_TEST(FamilyMemberTest, OffersNoBitmapTargetsThroughTheBaseTable) {
    TypeParam twin(nullptr);
    PenDrawableRT* base = &twin;
    EXPECT_EQ(base->GetDepthMapBitmapSettable(), nullptr);
    EXPECT_EQ(base->GetReferenceBitmapSettable(), nullptr);
    base->ClearPenCanvas();
}

// The stroke twin has three kinds of slot, three of each, and all nine start out null.
TEST(PenStrokeDrawableRT, StartsWithEverySlotEmpty) {
    TestStrokeTwin twin(nullptr);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(twin.GetBuffer(slot), nullptr) << slot;
        EXPECT_EQ(twin.GetGPUData(slot), nullptr) << slot;
        EXPECT_EQ(twin.GetCacheBuffer(slot), nullptr) << slot;
    }
}

// One kind of stroke slot: its two recording operations and its reader.
struct StrokeSlots {
    // Used only to name the case in test output.
    const char* name;
    One<PenStrokeDrawableRT> setOne;
    Three<PenStrokeDrawableRT> setThree;
    // A const reader taking a slot index from 0 to 2.
    Buffer* (PenStrokeDrawableRT::*get)(int) const;
};

void PrintTo(const StrokeSlots& s, std::ostream* os) { *os << s.name; }

class StrokeSlotsTest : public ::testing::TestWithParam<StrokeSlots> {};

// The three-vector form fills slots 0 to 2 of one kind, and the one-vector form then overwrites
// only slot 0.
TEST_P(StrokeSlotsTest, OneVectorRewritesOnlyTheFirstSlotOfItsKind) {
    const StrokeSlots& s = GetParam();
    TestStrokeTwin twin(nullptr);
    Buffer a, x, y, z;
    (twin.*s.setThree)(&x, &y, &z);
    EXPECT_EQ((twin.*s.get)(0), &x);
    EXPECT_EQ((twin.*s.get)(1), &y);
    EXPECT_EQ((twin.*s.get)(2), &z);
    (twin.*s.setOne)(&a);
    EXPECT_EQ((twin.*s.get)(0), &a);
    EXPECT_EQ((twin.*s.get)(1), &y);
    EXPECT_EQ((twin.*s.get)(2), &z);
    // Stored unchanged, null included.
    (twin.*s.setOne)(nullptr);
    EXPECT_EQ((twin.*s.get)(0), nullptr);

    // The other two kinds are untouched.
    int written = 0;
    // This counts the non-null slots across all three kinds. Slot 0 was just set to null, and
    // slots 1 and 2 still hold y and z, so the count is 2. A write that strayed into another kind
    // would raise it.
    for (int slot = 0; slot < 3; ++slot)
        written += (twin.GetBuffer(slot) != nullptr) + (twin.GetGPUData(slot) != nullptr) +
                   (twin.GetCacheBuffer(slot) != nullptr);
    EXPECT_EQ(written, 2);
}

// Each case names the same member twice. The field types, One and Three, pick which overload each
// pointer binds to.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StrokeSlotsTest,
    ::testing::Values(StrokeSlots{"Buffer", &PenStrokeDrawableRT::SetBuffer, &PenStrokeDrawableRT::SetBuffer,
                                  &PenStrokeDrawableRT::GetBuffer},
                      StrokeSlots{"GPUData", &PenStrokeDrawableRT::SendDataToGPU,
                                  &PenStrokeDrawableRT::SendDataToGPU, &PenStrokeDrawableRT::GetGPUData},
                      StrokeSlots{"CacheBuffer", &PenStrokeDrawableRT::SetCacheBuffer,
                                  &PenStrokeDrawableRT::SetCacheBuffer, &PenStrokeDrawableRT::GetCacheBuffer}),
    [](const ::testing::TestParamInfo<StrokeSlots>& info) { return std::string(info.param.name); });

// The outline twin starts with size 2.0, an all-zero colour, and all twelve slots of its four
// kinds empty.
TEST(PenOutlineDrawableRT, StartsWithSizeTwoNoColourAndEmptySlots) {
    TestOutlineTwin twin(nullptr);
    EXPECT_EQ(twin.GetOutlineSize(), 2.0f);
    const RGBAColor c = twin.GetOutlineColor();
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 0.0f);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(twin.GetBuffer(slot), nullptr);
        EXPECT_EQ(twin.GetGPUData(slot), nullptr);
        EXPECT_EQ(twin.GetOutlineBuffer(slot), nullptr);
        EXPECT_EQ(twin.GetOutlineGPUData(slot), nullptr);
    }
}

struct OutlineSizeCase {
    const char* name;
    float size;
    float stored;
};

void PrintTo(const OutlineSizeCase& c, std::ostream* os) { *os << c.name; }

// The outline size of both the twin and the main-thread drawable.
class OutlineSizeTest : public ::testing::TestWithParam<OutlineSizeCase> {};

// Checking signbit is needed because -0.0f compares equal to 0.0f, so EXPECT_EQ alone would let a
// stored negative zero pass. A stored NaN would fail the equality check, since NaN equals nothing.
TEST_P(OutlineSizeTest, NeverBelowPositiveZero) {
    const OutlineSizeCase& c = GetParam();
    TestOutlineTwin twin(nullptr);
    EXPECT_TRUE(twin.SetOutlineSize(c.size));
    EXPECT_EQ(twin.GetOutlineSize(), c.stored);
    EXPECT_FALSE(std::signbit(twin.GetOutlineSize()));

    // The main-thread drawable must clamp the same way as its twin.
    KelvoTesting::TestOutlineDrawable drawable(nullptr, nullptr);
    EXPECT_TRUE(drawable.SetOutlineSize(c.size));
    EXPECT_EQ(drawable.GetOutlineSize(), c.stored);
    EXPECT_FALSE(std::signbit(drawable.GetOutlineSize()));
}

// The clamp maps every negative input, NaN and minus infinity to +0.0, and keeps a positive size
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OutlineSizeTest,
    ::testing::Values(OutlineSizeCase{"Positive", 3.5f, 3.5f}, OutlineSizeCase{"MinusOne", -1.0f, 0.0f},
                      OutlineSizeCase{"MinusTwo", -2.0f, 0.0f}, OutlineSizeCase{"NegativeZero", -0.0f, 0.0f},
                      OutlineSizeCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
                      OutlineSizeCase{"MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0f}),
    [](const ::testing::TestParamInfo<OutlineSizeCase>& info) { return std::string(info.param.name); });

TEST(PenOutlineDrawableRT, OutlineColourIsConvertedToFloats) {
    TestOutlineTwin twin(nullptr);
    EXPECT_TRUE(twin.SetOutlineColor(0xFFFFFFFFu));
    RGBAColor c = twin.GetOutlineColor();
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 1.0f);

    // The colour's bytes run alpha, red, green, blue from high to low. For 0x80FF4000 that gives a
    // = 0x80 = 128, r = 0xFF, g = 0x40, b = 0. Each byte is divided by 255, so r = 1.0 and a =
    // 128/255.
    EXPECT_TRUE(twin.SetOutlineColor(0x80FF4000u));
    c = twin.GetOutlineColor();
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0x40 / 255.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 128.0f / 255.0f);
    // The pen colour is a separate setting.
    EXPECT_EQ(twin.GetColor().a, 0.0f);
}

TEST(PenOutlineDrawableRT, EachFormWritesOnlyTheSlotsItNames) {
    TestOutlineTwin twin(nullptr);
    Buffer b1, b2, b3, g1, g2, g3, o1, o2, o3, d1, d2, d3;
    twin.SetBuffer(&b1, &b2, &b3);
    twin.SendDataToGPU(&g1, &g2, &g3);
    twin.SetOutlineBuffer(&o1, &o2, &o3);
    twin.SendOutlineDataToGPU(&d1, &d2, &d3);
    // The order matches slots(): stroke buffers fill indices 0 to 2, stroke GPU data 3 to 5,
    // outline buffers 6 to 8 and outline GPU data 9 to 11.
    const std::vector<Buffer*> all{&b1, &b2, &b3, &g1, &g2, &g3, &o1, &o2, &o3, &d1, &d2, &d3};
    auto slots = [&twin] {
        std::vector<Buffer*> s;
        for (int i = 0; i < 3; ++i) s.push_back(twin.GetBuffer(i));
        for (int i = 0; i < 3; ++i) s.push_back(twin.GetGPUData(i));
        for (int i = 0; i < 3; ++i) s.push_back(twin.GetOutlineBuffer(i));
        for (int i = 0; i < 3; ++i) s.push_back(twin.GetOutlineGPUData(i));
        return s;
    };
    EXPECT_EQ(slots(), all);

    Buffer a, b;
    // From here each step changes only the entries its form names, and every other entry must stay
    // equal to the earlier value.
    std::vector<Buffer*> expected = all;
    twin.SetBuffer(&a);
    expected[0] = &a;
    EXPECT_EQ(slots(), expected);
    twin.SendDataToGPU(&b);
    expected[3] = &b;
    EXPECT_EQ(slots(), expected);

    // The two-vector forms: the stroke's first slot and the outline's first.
    Buffer s, o;
    // The two-vector form writes the first slot of its stroke kind and the first of the matching
    // outline kind, so indices 0 and 6 for buffers, or 3 and 9 for GPU data.
    twin.SetBuffer(&s, &o);
    expected[0] = &s;
    expected[6] = &o;
    EXPECT_EQ(slots(), expected);
    Buffer sg, og;
    twin.SendDataToGPU(&sg, &og);
    expected[3] = &sg;
    expected[9] = &og;
    EXPECT_EQ(slots(), expected);

    // Null pairs are stored as given, like null in the one-vector forms.
    twin.SetBuffer(nullptr, nullptr);
    expected[0] = nullptr;
    expected[6] = nullptr;
    EXPECT_EQ(slots(), expected);
}

// The opacity starts at 1.0 and is stored unclamped, so 2.5 reads back as 2.5.
TEST(PenPredictionDrawableRT, StartsOpaqueAndStoresOpacityUnchanged) {
    TestPredictionTwin twin(nullptr);
    EXPECT_EQ(twin.GetOpacity(), 1.0f);
    twin.SetOpacity(0.3f);
    EXPECT_EQ(twin.GetOpacity(), 0.3f);
    twin.SetOpacity(2.5f);
    EXPECT_EQ(twin.GetOpacity(), 2.5f);
}

// The suffix is appended with no separator, and a null base name gives the same result as an empty
// one.
TEST(PenPredictionDrawableRT, MakePredNameAppendsPredictionDirectly) {
    EXPECT_EQ(PenPredictionDrawableRT::MakePredName(""), "prediction");
    EXPECT_EQ(PenPredictionDrawableRT::MakePredName("InkPen;0;"), "InkPen;0;prediction");
    EXPECT_EQ(PenPredictionDrawableRT::MakePredName(nullptr), "prediction");
}

// The one-slot members keep working data and GPU data apart.
template <class Twin>
class OneSlotMemberTest : public ::testing::Test {};

using OneSlotTwins = ::testing::Types<TestPredictionTwin, TestPreviewTwin, TestTestTwin>;
TYPED_TEST_SUITE(OneSlotMemberTest, OneSlotTwins);

// For the one-slot twins, SetBuffer and SendDataToGPU must land in separate slots: each reads back
// its own vector rather than the last one written.
TYPED_TEST(OneSlotMemberTest, BufferAndGPUDataHaveTheirOwnSlot) {
    TypeParam twin(nullptr);
    EXPECT_EQ(twin.RecordedBuffer(), nullptr);
    EXPECT_EQ(twin.RecordedGPUData(), nullptr);
    Buffer a, b;
    twin.SetBuffer(&a);
    twin.SendDataToGPU(&b);
    EXPECT_EQ(twin.RecordedBuffer(), &a);
    EXPECT_EQ(twin.RecordedGPUData(), &b);
}

}  // namespace
}  // namespace Kelvo
