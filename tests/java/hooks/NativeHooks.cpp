// Test-only natives of com.orvane.android.sdk.pen.testing.NativeHooks: what
// a Java test needs to see inside the process (log lines, the last error
// code, live object counts, the drawables' canvases) and direct calls of the
// base library's Java conversions.
#include <jni.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "LogShim.h"
#include "base/BaseTestHooks.h"
#include "bridge/KelvoPenManagerNative.h"
#include "bridge/PenHandle.h"
#include "canvas/PenGLDataManager.h"
#include "drawable/IPenDrawableGL.h"
#include "drawable/WorkerTask.h"
#include "graphics/GraphicsTestHooks.h"
#include "host/PenManagerST.h"
#include "pen/IPen.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "platform/Jni.h"
#include "platform/MotionEvent.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"

#define HOOK(type, name) extern "C" JNIEXPORT type JNICALL Java_com_orvane_android_sdk_pen_testing_NativeHooks_##name

namespace {

Kelvo::IPenDrawableGL* DrawableOf(jlong handle, jboolean preview) {
    // Looked up without touching the error code the test is about to read.
    const unsigned long error = Kelvo::Error::GetError();
    Kelvo::IPen* pen = Kelvo::PenFromHandle(handle);
    Kelvo::Error::SetError(error);
    if (pen == nullptr) return nullptr;
    if (preview) return pen->GetPreviewDrawableGL();
    return pen->GetStrokeDrawableGL();
}

// The render thread held by a task until the test lets it go, so that work
// posted meanwhile (and a ReadPixels waiting for it) stays pending.
struct RenderHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
};
RenderHold gHold;

class HoldTask final : public Kelvo::ITask {
public:
    void run() override {
        std::unique_lock<std::mutex> lock(gHold.mutex);
        // Bounded: a test that never lets go fails instead of hanging.
        gHold.changed.wait_for(lock, std::chrono::seconds(30), [] { return !gHold.held; });
    }
};

}  // namespace

HOOK(jobjectArray, logLines)(JNIEnv* env, jclass, jboolean sinceClear) {
    const std::vector<KelvoJavaTest::LogLine> lines = KelvoJavaTest::Lines(sinceClear != 0);
    jclass stringClass = env->FindClass("java/lang/String");
    if (env->ExceptionCheck()) return nullptr;
    jobjectArray result = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    if (env->ExceptionCheck()) return nullptr;
    env->DeleteLocalRef(stringClass);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string text = std::to_string(lines[i].priority) + "/" + lines[i].tag + ": " + lines[i].text;
        jstring line = env->NewStringUTF(text.c_str());
        if (env->ExceptionCheck()) return nullptr;
        env->SetObjectArrayElement(result, static_cast<jsize>(i), line);
        if (env->ExceptionCheck()) return nullptr;
        env->DeleteLocalRef(line);
    }
    return result;
}

HOOK(void, clearLog)(JNIEnv*, jclass) { KelvoJavaTest::Clear(); }

HOOK(jlong, lastError)(JNIEnv*, jclass) { return static_cast<jlong>(Kelvo::Error::GetError()); }
HOOK(void, clearError)(JNIEnv*, jclass) { Kelvo::Error::SetError(0); }

HOOK(jint, liveGpuBitmaps)(JNIEnv*, jclass) { return KelvoStandIn::LiveBitmapCount(); }
HOOK(jint, liveCanvases)(JNIEnv*, jclass) { return KelvoStandIn::LiveCanvasCount(); }
HOOK(jint, liveMotionEvents)(JNIEnv*, jclass) { return KelvoStandIn::LiveMotionEventCount(); }
HOOK(jint, liveBitmapObjects)(JNIEnv*, jclass) { return KelvoStandIn::LiveBitmapObjectCount(); }
HOOK(jint, livePens)(JNIEnv*, jclass) { return Kelvo::PenManagerST::GetInstance()->GetLivePenCount(); }

// A call into the bridge's canvas pool that changes nothing: the pool gives
// back, at any call, the canvases it held back for threads that have ended.
HOOK(void, settleCanvasPool)(JNIEnv*, jclass) {
    Kelvo::String none;
    if (Kelvo::mPenDataManager != nullptr && none.Construct("")) Kelvo::mPenDataManager->ReleasePenCanvas(&none);
}

HOOK(jboolean, hasRenderThread)(JNIEnv*, jclass) { return Kelvo::m_renderThread != nullptr; }

HOOK(jint, lentJavaBuffers)(JNIEnv*, jclass) { return KelvoStandIn::LentJavaBufferCount(); }
HOOK(jint, readersWaiting)(JNIEnv*, jclass) { return KelvoStandIn::ReadersWaitingCount(); }

HOOK(jboolean, holdRenderThread)(JNIEnv*, jclass) {
    if (Kelvo::m_renderThread == nullptr) return JNI_FALSE;
    {
        std::lock_guard<std::mutex> lock(gHold.mutex);
        gHold.held = true;
    }
    return Kelvo::WorkerTask::Post(Kelvo::m_renderThread->GetMsgQueue(), new HoldTask()) ? JNI_TRUE : JNI_FALSE;
}

HOOK(void, releaseRenderThread)(JNIEnv*, jclass) {
    std::lock_guard<std::mutex> lock(gHold.mutex);
    gHold.held = false;
    gHold.changed.notify_all();
}

HOOK(jboolean, waitForRenderIdle)(JNIEnv*, jclass) {
    return Kelvo::m_renderThread == nullptr || KelvoStandIn::WaitForIdle(Kelvo::m_renderThread->GetMsgQueue());
}

// The pointer value of the drawable's canvas, 0 for none.
HOOK(jlong, canvasOf)(JNIEnv*, jclass, jlong handle, jboolean preview) {
    Kelvo::IPenDrawableGL* drawable = DrawableOf(handle, preview);
    return drawable ? static_cast<jlong>(reinterpret_cast<intptr_t>(drawable->GetCanvas())) : 0;
}

HOOK(jstring, canvasBitmapName)(JNIEnv* env, jclass, jlong handle, jboolean preview) {
    Kelvo::IPenDrawableGL* drawable = DrawableOf(handle, preview);
    if (drawable == nullptr || drawable->GetCanvas() == nullptr) return nullptr;
    return env->NewStringUTF(drawable->GetCanvas()->GetBitmap()->GetName());
}

// {downTime, action, toolType, historySize, pointerCount, then per sample,
// historical first: time offset, x, y, pressure, tilt, orientation}; null
// when the event cannot be converted.
HOOK(jdoubleArray, convertMotionEvent)(JNIEnv* env, jclass, jobject jevent) {
    std::unique_ptr<Kelvo::MotionEvent> event(Kelvo::ConvertMotionEvent(env, jevent));
    if (!event) return nullptr;
    std::vector<double> values = {static_cast<double>(event->GetDownTime()), static_cast<double>(event->GetAction()),
                                  static_cast<double>(event->GetToolType(0)),
                                  static_cast<double>(event->GetHistorySize()),
                                  static_cast<double>(event->GetPointerCount())};
    for (int i = 0; i < event->GetHistorySize(); ++i) {
        values.insert(values.end(), {static_cast<double>(event->GetHistoricalEventTime(i)), event->GetHistoricalX(i),
                                     event->GetHistoricalY(i), event->GetHistoricalPressure(i),
                                     event->GetHistoricalTilt(i), event->GetHistoricalOrientation(i)});
    }
    values.insert(values.end(), {static_cast<double>(event->GetEventTime()), event->GetX(0), event->GetY(0),
                                 event->GetPressure(0), event->GetTilt(0), event->GetOrientation(0)});
    jdoubleArray result = env->NewDoubleArray(static_cast<jsize>(values.size()));
    if (env->ExceptionCheck()) return nullptr;
    env->SetDoubleArrayRegion(result, 0, static_cast<jsize>(values.size()), values.data());
    return result;
}

// Java text through a String and back; null when it cannot be converted.
HOOK(jstring, roundTripString)(JNIEnv* env, jclass, jstring text) {
    Kelvo::JNI_String converted(env);
    if (!converted.Construct(text)) return nullptr;
    return Kelvo::JNI_String::ConvertToJString(env, &converted);
}

// Converts the Java bitmap (lent or copied) and writes color into its first
// pixel; false when it cannot be converted.
HOOK(jboolean, writeFirstPixel)(JNIEnv* env, jclass, jobject jbitmap, jboolean copy, jint color) {
    Kelvo::Bitmap bitmap;
    if (!Kelvo::JNI_ConvertJavaToBitmap(env, jbitmap, &bitmap, copy != 0)) return JNI_FALSE;
    static_cast<uint32_t*>(bitmap.GetBuffer())[0] = static_cast<uint32_t>(color);
    return JNI_TRUE;
}
