/*
 * Exercises the stroke and list types from the model header. An ObjectStroke is built with
 * Construct, given pen settings and texts through setters, and read back through getters; the
 * texts must survive the caller clearing its own strings. Points added with AddPoint keep their
 * order, and reads outside the added range give zeros. ObjectList only holds the stroke pointers
 * it is given and never deletes them.
 */
#include "platform/Model.h"

#include <gtest/gtest.h>

#include "base/BaseTestHooks.h"

namespace Kelvo {
namespace {

TEST(ObjectStrokeTest, KeepsSettingsAndCopiesItsTexts) {
    String name, setting;
    ASSERT_TRUE(name.Construct("InkPen"));
    ASSERT_TRUE(setting.Construct("3;"));

    ObjectStroke stroke;
    ASSERT_TRUE(stroke.Construct(&name));
    stroke.SetPenSize(12.5f);
    stroke.SetParticleDensity(7);
    stroke.SetParticleSize(0.75f);
    stroke.SetRenderingLevel(2);
    stroke.SetColor(0xFF102030u);
    stroke.SetToolType(0);
    stroke.SetAdvancedPenSetting(&setting);
    // Clearing both source strings after handing them over is what proves the stroke took its own
    // copies; reading "InkPen" and "3;" back afterwards would fail if it kept the pointers.
    name.Clear();
    setting.Clear();

    EXPECT_EQ(KelvoStandIn::Utf8Text(*stroke.GetPenName()), "InkPen");
    EXPECT_EQ(KelvoStandIn::Utf8Text(*stroke.GetAdvancedPenSetting()), "3;");
    EXPECT_EQ(stroke.GetPenSize(), 12.5f);
    EXPECT_EQ(stroke.GetParticleDensity(), 7);
    EXPECT_EQ(stroke.GetParticleSize(), 0.75f);
    EXPECT_EQ(stroke.GetRenderingLevel(), 2);
    EXPECT_EQ(stroke.GetColor(), 0xFF102030u);
    EXPECT_EQ(stroke.GetToolType(), 0);

    stroke.SetAdvancedPenSetting(nullptr);
    // The test treats a UTF-8 size of 1 as the empty text, both here and for a missing pen name.
    EXPECT_EQ(stroke.GetAdvancedPenSetting()->GetUTF8Size(), 1) << "null gives an empty setting";
}

TEST(ObjectStrokeTest, MissingNameIsEmpty) {
    const String shell;
    // Covers both ways of giving no name: a null pointer and a default-constructed String.
    // Construct must still succeed for each.
    const String* const names[] = {nullptr, &shell};
    for (const String* name : names) {
        ObjectStroke stroke;
        EXPECT_TRUE(stroke.Construct(name));
        EXPECT_EQ(stroke.GetPenName()->GetUTF8Size(), 1);
    }
}

TEST(ObjectStrokeTest, PointsInOrderAndZeroOutOfRange) {
    ObjectStroke stroke;
    ASSERT_TRUE(stroke.Construct(nullptr));
    stroke.AddPoint(PointF{1.0f, 2.0f}, 0.5f, 10);
    stroke.AddPoint(PointF{3.0f, 4.0f}, 0.0f, 0);
    ASSERT_EQ(stroke.GetPointCount(), 2);
    EXPECT_EQ(stroke.GetPoint(0).x, 1.0f);
    EXPECT_EQ(stroke.GetPoint(1).y, 4.0f);
    EXPECT_EQ(stroke.GetPressure(0), 0.5f);
    EXPECT_EQ(stroke.GetTimestamp(0), 10);
    // -1 and 2 sit just outside the two added points on either side, so every getter must
    // bound-check both ends and answer 0 instead of reading past the stored arrays.
    for (int i : {-1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stroke.GetPoint(i).x, 0.0f);
        EXPECT_EQ(stroke.GetPoint(i).y, 0.0f);
        EXPECT_EQ(stroke.GetPressure(i), 0.0f);
        EXPECT_EQ(stroke.GetTimestamp(i), 0);
    }
}

TEST(ObjectListTest, HoldsStrokesWithoutOwningThem) {
    ObjectStroke stroke;
    {
        ObjectList list;
        list.Add(&stroke);
        EXPECT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.Get(0), &stroke);
        // Get guards both ends too, giving nullptr for index 1 (one past the single entry) and for
        // -1.
        EXPECT_EQ(list.Get(1), nullptr);
        EXPECT_EQ(list.Get(-1), nullptr);
    }
    // The sanitizer build would report a delete of this stack object.
    EXPECT_EQ(stroke.GetPointCount(), 0);
}

}  // namespace
}  // namespace Kelvo
