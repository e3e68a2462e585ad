/*
 * Tests PenManager, which gives out one PenData record and one pen per style name, with a fallback
 * when a style cannot be created, and removes them again. Every test calls Construct() before
 * GetPenData; an unconstructed manager hands out nothing, and a second Construct fails. The
 * process-wide PenManagerST singleton counts every live pen, so the exact counts below hold only
 * because each earlier test's managers have already removed their pens when they went out of
 * scope. Tests that need a render thread call createRT and reach the canvas pool through the
 * manager's PenGLDataManager.
 */
#include "host/PenManager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/BaseTestHooks.h"
#include "canvas/PenGLDataManager.h"
#include "graphics/GraphicsTestHooks.h"
#include "host/PenManagerST.h"
#include "pen/IPen.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"
#include "testing/LogCapture.h"

namespace Kelvo {
namespace {

// A constructed String in one line.
struct Name : String {
    // The bool from Construct is dropped, so a failed construction shows up only in a later
    // comparison.
    explicit Name(const char* text) { Construct(text); }
};

// Converts to std::string so that EXPECT_EQ compares text, not String objects.
std::string Text(const String& s) { return KelvoStandIn::Utf8Text(s); }

// Counts pens across all managers in the process, not only the one under test.
int LivePens() { return PenManagerST::GetInstance()->GetLivePenCount(); }

TEST(PenManager, CatalogueNamesShareThePrefix) {
    // KELVO_MAGIC_NAME and KELVO_COLORED_PENCIL_NAME are left out of this array and checked in
    // full below instead.
    const char* names[] = {PenManager::KELVO_INKPEN_NAME, PenManager::KELVO_BEAUTIFY2_NAME,
                           PenManager::KELVO_STRAIGHT_MARKER, PenManager::KELVO_STRAIGHT_HIGHLIGHTER,
                           PenManager::KELVO_VERANDEL_CALLIGRAPHY_NAME};
    for (const char* name : names)
        EXPECT_EQ(std::string(name).rfind("com.orvane.android.sdk.pen.pen.preload.", 0), 0u) << name;
    EXPECT_STREQ(PenManager::KELVO_STRAIGHT_MARKER, "com.orvane.android.sdk.pen.pen.preload.StraightMarker");
    EXPECT_STREQ(PenManager::KELVO_MAGIC_NAME, "com.orvane.android.sdk.pen.pen.preload.MagicPen");
    EXPECT_STREQ(PenManager::KELVO_COLORED_PENCIL_NAME, "com.orvane.android.sdk.pen.pen.preload.ColoredPencil");
}

// RTLD_NOLOAD returns a handle only for a library that is already loaded and never loads one.
// Because the handle raises the library's reference count, dlclose is needed so that the check
// itself does not keep it loaded.
bool IsLoaded(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// A style whose createPenInst throws cannot be created: the fallback stands
// in, as for any style that cannot be made (with no InkPen record yet, the
// default pen's).
TEST(PenManager, StyleWhosePluginThrowsFallsBackAsAnUncreatableOne) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    Name fountain("com.orvane.android.sdk.pen.pen.preload.FountainPen");
    ::testing::internal::CaptureStderr();
    PenData* record = manager.GetPenData(&fountain);
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->name), "com.orvane.android.sdk.pen.pen.preload.DefaultPen");
    // A count of 1 means the failed style added nothing beyond the fallback record.
    EXPECT_EQ(manager.GetPenDataCount(), 1);
    EXPECT_EQ(LivePens(), 1);
    EXPECT_FALSE(IsLoaded("libKelvoFountainPen.so"));
    // Removes the fallback pen so that the live count is back to 0 for the tests that follow.
    manager.RemovePenData(record);
}

// A pen that throws while it is given the manager's pool is given back: no
// record, no pen, its library closed.
TEST(PenManager, PenThatThrowsWhenGivenItsPoolIsGivenBack) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    Name inkPen2("com.orvane.android.sdk.pen.pen.preload.InkPen2");
    // The variable names the IPen call in which the InkPen2 plug-in throws, as the captured
    // message below shows.
    setenv("KELVO_INKPEN2_THROW", "setPenDataManager", 1);
    KelvoTesting::LogCapture logs;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(manager.GetPenData(&inkPen2), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Unset before the assertions, so that the ASSERT_EQ below cannot leave it set for later
    // tests.
    unsetenv("KELVO_INKPEN2_THROW");
    EXPECT_EQ(manager.GetPenDataCount(), 0);
    EXPECT_EQ(LivePens(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoInkPen2.so"));
    // Exactly one line under the plug-in tag: the failure is reported once, not once per cleanup
    // step.
    ASSERT_EQ(logs.LinesWithTag("KelvoPlugin").size(), 1u) << logs.Dump();
    EXPECT_NE(err.find("from IPen::setPenDataManager: \"InkPen2 fixture: setPenDataManager throws\""),
              std::string::npos)
        << err;
}

TEST(PenManager, UnconstructedManagerHandsOutNothing) {
    PenManager manager;
    Name ink(PenManager::KELVO_INKPEN_NAME);
    EXPECT_EQ(manager.GetPenData(&ink), nullptr);
    // A null record is accepted on an unconstructed manager and creates or frees no pen.
    manager.RemovePenData(nullptr);
    EXPECT_EQ(LivePens(), 0);
}

TEST(PenManager, SecondConstructFailsWithErrorFour) {
    PenManager manager;
    EXPECT_TRUE(manager.Construct());
    EXPECT_NE(manager.GetPenDataManager(), nullptr);
    EXPECT_FALSE(manager.Construct());
    // The error code is the process-wide last error, set by the failing second Construct.
    EXPECT_EQ(Error::GetError(), 4u);
}

TEST(PenManager, NullNameGivesTheInkPenRecordWithThePool) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    // A null name means the InkPen style; its record starts with color 0.
    PenData* record = manager.GetPenData(nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->name), PenManager::KELVO_INKPEN_NAME);
    ASSERT_NE(record->pen, nullptr);
    EXPECT_EQ(record->color, 0u);
    // The sample pens report their pool's queue: proof that the pen got it.
    createRT();
    // The queue is set on the pool only after the pen exists. The pen still reports it, so the pen
    // reads from the pool it was given.
    IGLMsgQueue* queue = m_renderThread->GetMsgQueue();
    manager.GetPenDataManager()->SetMsgQueue(queue);
    EXPECT_EQ(record->pen->GetMsgQueue(), queue);
}

TEST(PenManager, OneRecordAndOnePenPerName) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    Name marker(PenManager::KELVO_STRAIGHT_MARKER);
    PenData* first = manager.GetPenData(&marker);
    PenData* second = manager.GetPenData(&marker);
    ASSERT_NE(first, nullptr);
    // Both calls return the same address: the second lookup finds the record made by the first.
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager.GetPenDataCount(), 1);
    EXPECT_EQ(LivePens(), 1);

    // Another manager keeps its own records and pens.
    PenManager other;
    ASSERT_TRUE(other.Construct());
    PenData* theirs = other.GetPenData(&marker);
    ASSERT_NE(theirs, nullptr);
    // Each manager makes its own pen for the same name, which is why the live count is 2.
    EXPECT_NE(theirs->pen, first->pen);
    EXPECT_EQ(LivePens(), 2);
}

TEST(PenManager, UncreatableStyleFallsBackToTheInkPenRecord) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    PenData* ink = manager.GetPenData(nullptr);
    ASSERT_NE(ink, nullptr);
    Name beautify2(PenManager::KELVO_BEAUTIFY2_NAME);
    // The existing InkPen record is returned itself, so no new record or pen is made.
    EXPECT_EQ(manager.GetPenData(&beautify2), ink);
    EXPECT_EQ(manager.GetPenDataCount(), 1);
    EXPECT_EQ(LivePens(), 1);
}

TEST(PenManager, UncreatableStyleOnAnEmptyListAddsADefaultPen) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    KelvoTesting::LogCapture logs;
    Name oil(PenManager::KELVO_OILBRUSH2_NAME);
    PenData* record = manager.GetPenData(&oil);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->name), PenManager::KELVO_DEFAULTPEN_NAME);
    ASSERT_NE(record->pen, nullptr);
    // 96 bytes holds the fixed message text plus a pointer printed with %p. The text must match
    // the manager's log format exactly.
    char expected[96];
    std::snprintf(expected, sizeof expected, "PenManager default pen is added. handle = %p",
                  static_cast<void*>(record->pen));
    // Priority 4 and tag "PenManager" are the values this log line is expected to carry.
    EXPECT_TRUE(logs.Contains(4, "PenManager", expected)) << logs.Dump();
    // Asked again, the unknown style gets the same default record: one record
    // per name, and no further pen.
    EXPECT_EQ(manager.GetPenData(&oil), record);
    EXPECT_EQ(manager.GetPenDataCount(), 1);
    EXPECT_EQ(LivePens(), 1);
    // A count of 1 shows that the second lookup found the record and did not log or make another
    // default pen.
    EXPECT_EQ(logs.Count(4, "PenManager", expected), 1);
}

TEST(PenManager, RemovePenDataRemovesItsPenAndKeepsTheOrder) {
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    Name ink(PenManager::KELVO_INKPEN_NAME);
    Name def(PenManager::KELVO_DEFAULTPEN_NAME);
    Name marker(PenManager::KELVO_STRAIGHT_MARKER);
    PenData* a = manager.GetPenData(&ink);
    PenData* b = manager.GetPenData(&def);
    PenData* c = manager.GetPenData(&marker);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(LivePens(), 3);
    // Removing the middle record leaves the others found at their old addresses.
    manager.RemovePenData(b);
    EXPECT_EQ(LivePens(), 2);
    EXPECT_EQ(manager.GetPenDataCount(), 2);
    EXPECT_EQ(manager.GetPenData(&ink), a);
    EXPECT_EQ(manager.GetPenData(&marker), c);
}

TEST(PenManager, ForeignRecordIsDestroyedAndItsPenKept) {
    PenManager mine, theirs;
    ASSERT_TRUE(mine.Construct());
    ASSERT_TRUE(theirs.Construct());
    Name ink(PenManager::KELVO_INKPEN_NAME);
    PenData* foreign = theirs.GetPenData(&ink);
    ASSERT_NE(foreign, nullptr);
    IPen* pen = foreign->pen;
    // A copy stands for "a record this manager does not hold"; the original
    // stays with its manager, which removes its pen when it ends.
    auto* copy = new PenData();
    copy->name.Construct(&foreign->name);
    copy->pen = pen;
    mine.RemovePenData(copy);
    // The pen belongs to the other manager's record, so removing a record that this manager does
    // not hold must not free it.
    EXPECT_TRUE(PenManagerST::GetInstance()->IsLivePen(pen));
}

TEST(PenManager, DestructorRemovesThePensAndEndsThePoolOnTheRenderThread) {
    createRT();
    IGLMsgQueue* queue = m_renderThread->GetMsgQueue();
    {
        PenManager manager;
        ASSERT_TRUE(manager.Construct());
        // A null name gives the InkPen record, and the marker adds a second one, hence two live
        // pens below.
        ASSERT_NE(manager.GetPenData(nullptr), nullptr);
        Name marker(PenManager::KELVO_STRAIGHT_MARKER);
        ASSERT_NE(manager.GetPenData(&marker), nullptr);
        Name canvasName("stroke");
        // Takes a 64 by 32 canvas from the manager's pool on the render queue, so that the pool
        // has something to give back when it ends.
        IKVPenCanvas* canvas = manager.GetPenDataManager()->GetPenCanvas(queue, &canvasName, 64, 32, 0, false);
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 1);
        EXPECT_EQ(LivePens(), 2);
    }
    // Pens are gone as soon as the destructor returns, but the pool's end is only queued. Canvas
    // and bitmap counts are therefore read after the queue drains.
    EXPECT_EQ(LivePens(), 0);
    // Waits until the render thread has run everything posted to it, including the pool's
    // teardown.
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(queue));
    // The pool's end, posted to its queue, gave its canvas back.
    EXPECT_EQ(KelvoStandIn::LiveCanvasCount(), 0);
    EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), 0);
}

}  // namespace
}  // namespace Kelvo
