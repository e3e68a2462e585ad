// The bridge with a plug-in that throws: every call the Java natives make
// into a pen or its drawables, made to throw in turn by the InkPen2 fixture
// (plugins/fixtures/ThrowingPen.cpp), gives that native's failure value,
// reports the plug-in once on the log and on stderr, and leaves the pen
// working and the registry as it was. The glue functions that need no Java
// environment are called as the VM calls them; the others through their
// native half (KelvoPenNative), as the glue does. tests/java runs them all on
// the VM.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "bridge/KelvoPenManagerNative.h"
#include "bridge/KelvoPenNative.h"
#include "bridge/LendingTarget.h"
#include "bridge/PenHandle.h"
#include "host/PenManagerST.h"
#include "pen/IPen.h"
#include "pen/IPenMorphable.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "testing/LogCapture.h"
#include "testing/MotionEventBuilder.h"
#include "testing/QueueSettle.h"

namespace {

using namespace Kelvo;
using KelvoTesting::LogCapture;
using KelvoTesting::MotionEventBuilder;

// The fixture plug-in's pen. MakeInkPen2 creates it, and every report checked below must name it,
// with its library, in the report's opening.
const char kInkPen2[] = "com.orvane.android.sdk.pen.pen.preload.InkPen2";

// Calls createRT first so that m_renderThread is set before its queue is read. MakeInkPen2,
// DrawUpInto and the teardown all reach the queue this way.
IGLMsgQueue* Queue() {
    createRT();
    return m_renderThread->GetMsgQueue();
}

// RTLD_NOLOAD makes dlopen give a handle only if the library is already in the process, without
// loading it. The extra reference that lookup takes is dropped by dlclose, so asking does not keep
// the library open.
bool IsLoaded(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// The pen library's registration entry, run here against this file's own JNI function table.
extern "C" bool KelvoPen_OnLoad(JNIEnv* env);

// The pen class's natives by Java name, as KelvoPen_OnLoad registers them
// with the VM (a stand-in environment that only takes the registration).
std::map<std::string, void*> gNatives;

// On first use, fills gNatives by calling KelvoPen_OnLoad with a JNIEnv whose table sets four
// entries and leaves the rest null. FindClass gives a non-null class, DeleteLocalRef does nothing
// and ExceptionCheck reports no exception. Later calls return the filled map as it is.
std::map<std::string, void*>& PenNatives() {
    std::map<std::string, void*>& natives = gNatives;
    if (natives.empty()) {
        JNINativeInterface_ table{};
        table.FindClass = [](JNIEnv*, const char*) { return reinterpret_cast<jclass>(uintptr_t{0x10}); };
        table.DeleteLocalRef = [](JNIEnv*, jobject) {};
        table.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
        // The lambdas must convert to plain function pointers, so they cannot capture.
        // RegisterNatives therefore writes each method's pointer into the global gNatives, keyed
        // by its Java name.
        table.RegisterNatives = [](JNIEnv*, jclass, const JNINativeMethod* methods, jint count) -> jint {
            for (jint i = 0; i < count; ++i) gNatives[methods[i].name] = methods[i].fnPtr;
            return 0;
        };
        JNIEnv env{};
        env.functions = &table;
        // If nothing gets registered, the map stays empty and the next call registers again.
        EXPECT_TRUE(KelvoPen_OnLoad(&env));
    }
    return natives;
}

// A native of the pen class that needs no Java environment, called as the VM
// calls it (without one).
template <class Result, class... Args>
Result CallNative(const char* name, jlong handle, Args... args) {
    using Function = Result (*)(JNIEnv*, jclass, jlong, Args...);
    // operator[] inserts a null entry for an unknown name, which the check below reports with that
    // name. The native is then not called and a value-initialized Result, zero or false, comes
    // back, so the case also fails on its value.
    auto function = reinterpret_cast<Function>(PenNatives()[name]);
    EXPECT_NE(function, nullptr) << name;
    return function ? function(nullptr, nullptr, handle, args...) : Result{};
}

constexpr jboolean kTrue = JNI_TRUE;

// Every outcome is compared as text, so booleans, floats, ints and rectangles all meet the table
// as strings. %g prints 7.0f as "7" and 2.0f as "2", which is how the table writes them.
std::string Text(bool value) { return value ? "true" : "false"; }
std::string Text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
std::string Text(int value) { return std::to_string(value); }
std::string Text(const RectF& r) {
    return "(" + Text(r.left) + ", " + Text(r.top) + ", " + Text(r.right) + ", " + Text(r.bottom) + ")";
}

// A heap copy of pixels for the setters, which take it.
Bitmap* Pixels(int side) {
    auto* bitmap = new Bitmap();
    // The teardown's LiveBitmapObjectCount check counts these heap copies, so each must be freed
    // by the setter it went to, whether or not that call threw.
    EXPECT_TRUE(KelvoStandIn::AllocateBitmap(bitmap, side, side));
    return bitmap;
}

// One down event, or an up event when asked, goes through the chosen draw call with no copy
// target. Only the call's boolean is returned.
std::string Draw(IPen* pen, KelvoPenNative::DrawCall call, int action) {
    auto event = action == MotionEvent::ACTION_UP ? MotionEventBuilder().up(0, 10, 10).build()
                                                  : MotionEventBuilder().down(0, 10, 10).build();
    RectF update{};
    return Text(KelvoPenNative::Draw(pen, call, *event, nullptr, &update, "fn").result);
}

// An up event whose copy is due into lent pixels: the canvas is asked for.
std::string DrawUpInto(IPen* pen) {
    // The 16 by 16 pixels live on this function's stack, so they must outlast any queued work that
    // reads them. Only Draw's result is returned, not what was copied.
    Bitmap pixels;
    EXPECT_TRUE(KelvoStandIn::AllocateBitmap(&pixels, 16, 16));
    KelvoTesting::LendingTarget target(&pixels);
    auto up = MotionEventBuilder().up(0, 10, 10).build();
    RectF update{};
    const std::string result =
        Text(KelvoPenNative::Draw(pen, KelvoPenNative::DrawCall::kDraw, *up, &target, &update, "fn").result);
    KelvoStandIn::WaitForIdle(Queue());  // the copy is read before the pixels go
    return result;
}

// One row per throwing operation. operation goes after "throw=" into the pen's advanced setting,
// and reported goes into the expected log text. call runs three times per test: before the throw,
// during it and after "none", with its text compared to normal, failure and normal again.
struct ThrowCase {
    const char* name;
    const char* operation;  // the InkPen2 operation that throws
    const char* reported;   // the operation as the report names it
    std::function<std::string(IPen* pen, jlong handle)> call;
    const char* normal;   // the call's result with nothing thrown
    const char* failure;  // its result when the plug-in throws
};

// Lets gtest print a case by its name instead of dumping the struct's bytes, which hold a
// std::function.
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

using Stroke = KelvoPenNative::Drawable;
using Call = KelvoPenNative::DrawCall;

// Several rows share one call but name a different operation, as draw and draw_GetStrokeDrawableGL
// do. That way the same native is checked for a throw at each step it passes through. The normal
// values are what MakeInkPen2 set: size 7, colour 0x1234 printed as 4660, density 3, particle size
// 2 and fixed width 3. The minimum 1 and maximum 72 come from the fixture, since nothing here sets
// them.
const ThrowCase kCases[] = {
    {"setSize", "SetSize", "IPen::SetSize",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setSize", h, 5.0f) != 0); }, "true", "false"},
    {"getSize", "GetSize", "IPen::GetSize",
     [](IPen*, jlong h) { return Text(CallNative<jfloat>("native_getSize", h)); }, "7", "0"},
    {"getMinSettingValue", "GetMinSettingValue", "IPen::GetMinSettingValue",
     [](IPen*, jlong h) { return Text(CallNative<jfloat>("native_getMinSettingValue", h)); }, "1", "0"},
    {"getMaxSettingValue", "GetMaxSettingValue", "IPen::GetMaxSettingValue",
     [](IPen*, jlong h) { return Text(CallNative<jfloat>("native_getMaxSettingValue", h)); }, "72", "0"},
    {"setColor", "SetColor", "IPen::SetColor",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setColor", h, 0x7F000000) != 0); }, "true",
     "false"},
    {"getColor", "GetColor", "IPen::GetColor",
     [](IPen*, jlong h) { return Text(static_cast<int>(CallNative<jint>("native_getColor", h))); }, "4660",
     "0"},
    {"setScreenResolution", "SetScreenResolution", "IPen::SetScreenResolution",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setScreenResolution", h, 100, 200) != 0); },
     "true", "false"},
    {"getPenAttribute", "GetPenAttribute", "IPen::GetPenAttribute",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_getPenAttribute", h, 2) != 0); }, "true",
     "false"},
    {"setParticleDensity", "SetParticleDensity", "IPen::SetParticleDensity",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setParticleDensity", h, 3) != 0); }, "true",
     "false"},
    {"getParticleDensity", "GetParticleDensity", "IPen::GetParticleDensity",
     [](IPen*, jlong h) { return Text(static_cast<int>(CallNative<jint>("native_getParticleDensity", h))); },
     "3", "0"},
    {"setParticleSize", "SetParticleSize", "IPen::SetParticleSize",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setParticleSize", h, 2.0f) != 0); }, "true",
     "false"},
    {"getParticleSize", "GetParticleSize", "IPen::GetParticleSize",
     [](IPen*, jlong h) { return Text(CallNative<jfloat>("native_getParticleSize", h)); }, "2", "0"},
    {"setCurveEnabled_GetMorphable", "GetMorphable", "IPen::GetMorphable",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setCurveEnabled", h, kTrue) != 0); },
     "true", "false"},
    {"setCurveEnabled", "SetCurveEnabled", "IPenMorphable::SetCurveEnabled",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setCurveEnabled", h, kTrue) != 0); },
     "true", "false"},
    {"isCurveEnabled", "IsCurveEnabled", "IPenMorphable::IsCurveEnabled",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_isCurveEnabled", h) != 0); }, "true", "false"},
    {"setFixedWidth", "SetFixedWidth", "IPenMorphable::SetFixedWidth",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setFixedWidth", h, 3.0f) != 0); }, "true",
     "false"},
    {"getFixedWidth", "GetFixedWidth", "IPenMorphable::GetFixedWidth",
     [](IPen*, jlong h) { return Text(CallNative<jfloat>("native_getFixedWidth", h)); }, "3", "0"},
    {"setFixedWidthEnabled", "SetFixedWidthEnabled", "IPenMorphable::SetFixedWidthEnabled",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_setFixedWidthEnabled", h, kTrue) != 0); },
     "true", "false"},
    {"isFixedWidthEnabled", "IsFixedWidthEnabled", "IPenMorphable::IsFixedWidthEnabled",
     [](IPen*, jlong h) { return Text(CallNative<jboolean>("native_isFixedWidthEnabled", h) != 0); }, "true",
     "false"},
    {"draw", "Draw", "IPenStrokeDrawable::Draw",
     [](IPen* pen, jlong) { return Draw(pen, Call::kDraw, MotionEvent::ACTION_DOWN); }, "true", "false"},
    {"draw_GetStrokeDrawableGL", "GetStrokeDrawableGL", "IPen::GetStrokeDrawableGL",
     [](IPen* pen, jlong) { return Draw(pen, Call::kDraw, MotionEvent::ACTION_DOWN); }, "true", "false"},
    {"draw_GetCanvas", "GetCanvas", "IPenStrokeDrawableGL::GetCanvas", [](IPen* pen, jlong) { return DrawUpInto(pen); },
     "true", "false"},
    {"redraw", "Redraw", "IPenStrokeDrawable::Redraw",
     [](IPen* pen, jlong) { return Draw(pen, Call::kRedraw, MotionEvent::ACTION_DOWN); }, "true", "false"},
    {"preview_draw", "Preview.Draw", "IPenPreviewDrawable::Draw",
     [](IPen* pen, jlong) { return Draw(pen, Call::kPreviewDraw, MotionEvent::ACTION_DOWN); }, "true", "false"},
    {"preview_draw_GetPreviewDrawableGL", "GetPreviewDrawableGL", "IPen::GetPreviewDrawableGL",
     [](IPen* pen, jlong) { return Draw(pen, Call::kPreviewDraw, MotionEvent::ACTION_DOWN); }, "true", "false"},
    {"preview_redraw", "Preview.Redraw", "IPenPreviewDrawable::Redraw",
     [](IPen* pen, jlong) { return Draw(pen, Call::kPreviewRedraw, MotionEvent::ACTION_DOWN); }, "true", "false"},
    {"setBitmap", "SetCanvas", "IPenStrokeDrawableGL::SetCanvas",
     [](IPen* pen, jlong) { return Text(KelvoPenNative::SetBitmap(pen, Stroke::kStroke, Pixels(24), "label")); },
     "true", "false"},
    // The canvas was adopted: the result is SetCanvas's.
    {"setBitmap_SetCanvasCleared", "SetCanvasCleared", "IPenStrokeDrawableGL::SetCanvasCleared",
     [](IPen* pen, jlong) { return Text(KelvoPenNative::SetBitmap(pen, Stroke::kStroke, Pixels(24), "label")); },
     "true", "true"},
    {"setBitmap_GetStrokeDrawableGL", "GetStrokeDrawableGL", "IPen::GetStrokeDrawableGL",
     [](IPen* pen, jlong) { return Text(KelvoPenNative::SetBitmap(pen, Stroke::kStroke, Pixels(24), "label")); },
     "true", "false"},
    {"preview_setBitmap", "Preview.SetCanvas", "IPenPreviewDrawableGL::SetCanvas",
     [](IPen* pen, jlong) { return Text(KelvoPenNative::SetBitmap(pen, Stroke::kPreview, Pixels(24), "label")); },
     "true", "false"},
    {"setReferenceBitmap_Target", "GetReferenceBitmapSettable", "IPenStrokeDrawableGL::GetReferenceBitmapSettable",
     [](IPen* pen, jlong) {
         return Text(KelvoPenNative::SetReferenceBitmap(pen, Stroke::kStroke, Pixels(8), "label", nullptr));
     },
     "true", "false"},
    {"setReferenceBitmap", "SetReferenceBitmap", "IReferenceBitmapSettable::SetReferenceBitmap",
     [](IPen* pen, jlong) {
         return Text(KelvoPenNative::SetReferenceBitmap(pen, Stroke::kStroke, Pixels(8), "label", nullptr));
     },
     "true", "false"},
    {"setDepthMapBitmap_Target", "GetDepthMapBitmapSettable", "IPenStrokeDrawableGL::GetDepthMapBitmapSettable",
     [](IPen* pen, jlong) {
         return Text(KelvoPenNative::SetDepthMapBitmap(pen, Stroke::kStroke, Pixels(8), "label", nullptr));
     },
     "true", "false"},
    {"setDepthMapBitmap", "SetDepthMapBitmap", "IDepthMapBitmapSettable::SetDepthMapBitmap",
     [](IPen* pen, jlong) {
         return Text(KelvoPenNative::SetDepthMapBitmap(pen, Stroke::kStroke, Pixels(8), "label", nullptr));
     },
     "true", "false"},
    {"getStrokeRect", "GetStrokeRect", "IPen::GetStrokeRect",
     [](IPen* pen, jlong) {
         // One point at (10, 20) with size 5 gives a rectangle 5 out on each side: (10 - 5, 20 -
         // 5, 10 + 5, 20 + 5) = (5, 15, 15, 25). A throw gives the all-zero rectangle.
         const PointF point{10.0f, 20.0f};
         return Text(KelvoPenNative::GetStrokeRect(pen, &point, 1, nullptr, 0, nullptr, 0, 5.0f, false, nullptr));
     },
     "(5, 15, 15, 25)", "(0, 0, 0, 0)"},
};

// The fixture is told which operation throws through the advanced setting "throw=<operation>", and
// "none" stops it. This gives false if the string cannot be built or the pen refuses the setting.
bool SetThrowing(IPen* pen, const std::string& operation) {
    String setting;
    return setting.Construct(("throw=" + operation).c_str()) && pen->SetAdvancedSetting(&setting);
}

// InkPen2 made as native_createPen makes it, nothing throwing yet, with a
// stroke and a preview canvas and the settings the getters read back.
jlong MakeInkPen2() {
    // The variable is set to none only around CreatePen, so creation itself never throws. The
    // creation test below sets it to an operation name instead.
    KelvoPenManagerNative::OnRegistered();
    setenv("KELVO_INKPEN2_THROW", "none", 1);
    String name;
    name.Construct(kInkPen2);
    const jlong handle = KelvoPenManagerNative::CreatePen(&name, "fn");
    unsetenv("KELVO_INKPEN2_THROW");
    IPen* pen = PenFromHandle(handle);
    // A failed creation returns 0; the test's assertion on PenFromHandle then catches it.
    if (pen == nullptr) return 0;
    // Called for its side effect: createRT runs before the first canvas is set.
    Queue();
    EXPECT_TRUE(KelvoPenNative::SetBitmap(pen, Stroke::kStroke, Pixels(32), "stroke"));
    EXPECT_TRUE(KelvoPenNative::SetBitmap(pen, Stroke::kPreview, Pixels(32), "preview"));
    // These are the values the getter rows read back as their normal results.
    pen->SetSize(7.0f);
    pen->SetColor(0x1234);
    pen->SetParticleDensity(3);
    pen->SetParticleSize(2.0f);
    pen->GetMorphable()->SetCurveEnabled(true);
    pen->GetMorphable()->SetFixedWidth(3.0f);
    pen->GetMorphable()->SetFixedWidthEnabled(true);
    return handle;
}

class PluginThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(PluginThrows, GivesTheFailureValueSaysWhoThrewAndThePenGoesOn) {
    const ThrowCase& c = GetParam();
    const jlong handle = MakeInkPen2();
    IPen* pen = PenFromHandle(handle);
    ASSERT_NE(pen, nullptr);
    // Counted after creation, so that the throw can be shown to leave the bridge's pen count as it
    // was.
    const int count = KelvoPenManagerNative::GetPenCount();

    EXPECT_EQ(c.call(pen, handle), c.normal) << "nothing thrown";

    // Log and stderr capture start only after the normal call, so just the throwing call's reports
    // are seen.
    ASSERT_TRUE(SetThrowing(pen, c.operation));
    LogCapture logs;
    ::testing::internal::CaptureStderr();
    const std::string failed = c.call(pen, handle);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, c.failure);

    // Only KelvoPlugin lines of priority 6 count. Exactly one is expected, so a plug-in reported
    // twice or not at all fails here with the whole log dumped.
    std::vector<std::string> reports;
    for (auto& line : logs.LinesWithTag("KelvoPlugin"))
        if (line.priority == 6) reports.push_back(line.text);
    ASSERT_EQ(reports.size(), 1u) << logs.Dump();
    const std::string expected = std::string("threw std::runtime_error from ") + c.reported +
                                 ": \"InkPen2 fixture: " + c.operation + " throws\"; the call failed.";
    // rfind at position 0 checks that the report starts with the plug-in opening followed by the
    // expected text, for setSize ending "from IPen::SetSize: \"InkPen2 fixture: SetSize throws\";
    // the call failed.". Anything after that is allowed.
    EXPECT_EQ(reports[0].rfind("plug-in InkPen2 (libKelvoInkPen2.so, pen " + std::string(kInkPen2) + ") " + expected, 0),
              0u)
        << reports[0];
    // The same report must reach stderr after the KelvoPenCommon prefix and end its line there.
    EXPECT_NE(err.find("KelvoPenCommon: " + reports[0] + "\n"), std::string::npos) << err;

    // Nothing changed in the registry; the pen works once it stops throwing.
    EXPECT_EQ(PenFromHandle(handle), pen);
    EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), count);
    ASSERT_TRUE(SetThrowing(pen, "none"));
    EXPECT_EQ(c.call(pen, handle), c.normal) << "after the throw";

    // After the pen is destroyed and the queue settles, the plug-in's library must be unloaded, so
    // no reference to it may survive the throw.
    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(handle));
    ASSERT_TRUE(KelvoTesting::WaitForQueueToSettle(Queue()));
    EXPECT_FALSE(IsLoaded("libKelvoInkPen2.so"));
    // Every pixel copy handed to a setter was freed, also where a call threw.
    EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), 0);
}

// Each row's name becomes its test name, so a failure names the operation that threw.
INSTANTIATE_TEST_SUITE_P(Calls, PluginThrows, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

class PluginThrowsAtCreation : public ::testing::TestWithParam<const char*> {};

// native_createPen with a pen that throws while the registry or the bridge
// sets it up: no handle, nothing counted or kept, the library closed.
TEST_P(PluginThrowsAtCreation, GivesNoHandleAndKeepsNothing) {
    KelvoPenManagerNative::OnRegistered();
    // The fixture reads this variable while being created, so the named operation throws during
    // setup rather than on a later call.
    setenv("KELVO_INKPEN2_THROW", GetParam(), 1);
    String name;
    name.Construct(kInkPen2);
    LogCapture logs;
    ::testing::internal::CaptureStderr();
    // Creation must give 0 and keep nothing. Neither the bridge's count nor the manager's live
    // pens may grow, and the library must be closed again.
    const jlong handle = KelvoPenManagerNative::CreatePen(&name, "fn");
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("KELVO_INKPEN2_THROW");
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), 0);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoInkPen2.so"));
    // Besides the plug-in report, the manager logs its own failure line under kel_log.
    EXPECT_TRUE(logs.Contains(6, "kel_log", "KelvoPenManager can not createPen fn")) << logs.Dump();
    const auto reports = logs.LinesWithTag("KelvoPlugin");
    ASSERT_EQ(reports.size(), 1u) << logs.Dump();
    EXPECT_EQ(reports[0].priority, 6);
    const std::string thrown = "threw std::runtime_error from IPen::" + std::string(GetParam());
    EXPECT_NE(reports[0].text.find(thrown), std::string::npos) << reports[0].text;
    // Unlike the call cases, this check does not require the stderr line to end after the report.
    EXPECT_NE(err.find("KelvoPenCommon: " + reports[0].text), std::string::npos) << err;
}

// Each value is also the operation expected in the report after "IPen::", spelled as written here.
INSTANTIATE_TEST_SUITE_P(Operations, PluginThrowsAtCreation,
                         ::testing::Values("SetEnhancedAntiAlias", "setPenDataManager"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
