#include "bridge/KelvoPenNative.h"

#include <android/log.h>

#include <algorithm>
#include <memory>
#include <new>

#include "drawable/IBitmapSettable.h"
#include "drawable/IPenDrawableGL.h"
#include "drawable/WorkerTask.h"
#include "host/PenManagerST.h"
#include "host/PluginCall.h"
#include "pen/IPen.h"
#include "pen/IPenMorphable.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "platform/MotionEvent.h"
#include "platform/Renderer.h"

#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, "PenGlue", __VA_ARGS__)

namespace Kelvo {

namespace {

constexpr unsigned long kAllocationFailed = 2;
constexpr unsigned long kNoTarget = 6;

// Every call into the pen or its drawables goes through CallPlugin: what a
// plug-in throws is reported and taken as that call failing. The reports
// name a drawable's operations after its combined interface
// ("IPenStrokeDrawableGL::SetCanvas"), so that they say which drawable threw.
const char* OperationOf(KelvoPenNative::Drawable drawable, const char* stroke, const char* preview) {
    return drawable == KelvoPenNative::Drawable::kStroke ? stroke : preview;
}

IPenDrawableGL* DrawableOf(IPen* pen, KelvoPenNative::Drawable drawable) {
    if (drawable == KelvoPenNative::Drawable::kStroke)
        return CallPlugin(PluginOf(pen), "IPen::GetStrokeDrawableGL", static_cast<IPenDrawableGL*>(nullptr),
                          [&]() -> IPenDrawableGL* { return pen->GetStrokeDrawableGL(); });
    return CallPlugin(PluginOf(pen), "IPen::GetPreviewDrawableGL", static_cast<IPenDrawableGL*>(nullptr),
                      [&]() -> IPenDrawableGL* { return pen->GetPreviewDrawableGL(); });
}

// Asked for anew before each use: the render thread's queue.
IGLMsgQueue* RenderQueue() {
    createRT();
    return m_renderThread->GetMsgQueue();
}

// The task that frees a pixel source on the render thread after every task
// posted before it, its upload among them; made before the upload, so that
// pixels are uploaded only when they can be freed afterwards. Null (error
// code 2, pixels freed at once, nothing uploaded) when it cannot be made.
WorkerTask::Delete<Bitmap>* FreeingTaskFor(Bitmap* pixels) {
    auto* task = new (std::nothrow) WorkerTask::Delete<Bitmap>(pixels);
    if (task == nullptr) {
        delete pixels;
        Error::SetError(kAllocationFailed);
    }
    return task;
}

// A refusing queue may still hold the upload, so the pixels are then left
// alive rather than freed under it.
void FreeAfterUpload(WorkerTask::Delete<Bitmap>* task) { WorkerTask::Post(RenderQueue(), task); }

IKVBitmap* Upload(const Bitmap& pixels, const char* label) {
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(RenderQueue(), pixels.GetWidth(), pixels.GetHeight(),
                                                        pixels.GetBuffer(), false, 1, false);
    bitmap->SetName(label);
    return bitmap;
}

// The reference and depth-map setters differ only in the target they ask for.
template <class Settable>
bool SetTargetBitmap(IPen* pen, KelvoPenNative::Drawable which, Bitmap* pixels, const char* label,
                     const char* missingLog, Settable* (IPenDrawableGL::*target)(), const char* targetName,
                     bool (Settable::*set)(IKVBitmap*), const char* setName) {
    IPenDrawableGL* drawable = pixels != nullptr ? DrawableOf(pen, which) : nullptr;
    auto targetOf = [&] {
        return CallPlugin(PluginOf(pen), targetName, static_cast<Settable*>(nullptr),
                          [&] { return (drawable->*target)(); });
    };
    if (drawable == nullptr || targetOf() == nullptr) {
        Error::SetError(kNoTarget);
        if (drawable != nullptr && missingLog != nullptr) LOGE("%s", missingLog);
        delete pixels;  // nothing was uploaded from it
        return false;
    }
    WorkerTask::Delete<Bitmap>* freePixels = FreeingTaskFor(pixels);
    if (freePixels == nullptr) return false;
    IKVBitmap* bitmap = Upload(*pixels, label);
    Settable* settable = targetOf();
    bool result = false;
    if (settable != nullptr) {
        result = CallPlugin(PluginOf(pen), setName, false, [&] { return (settable->*set)(bitmap); });
    } else {
        Error::SetError(kNoTarget);
    }
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    FreeAfterUpload(freePixels);
    return result;
}

// call on the pen's morphing interface; without one, none; when the pen or
// the interface throws, failure.
template <class Result, class Call>
Result WithMorphable(IPen* pen, const char* operation, Result none, Result failure, Call&& call) {
    IPenMorphable* morphable = nullptr;
    if (!CallPlugin(PluginOf(pen), "IPen::GetMorphable", [&] { morphable = pen->GetMorphable(); })) return failure;
    if (morphable == nullptr) return none;
    return CallPlugin(PluginOf(pen), operation, failure, [&] { return call(morphable); });
}

}  // namespace

KelvoPenNative::DrawOutcome KelvoPenNative::Draw(IPen* pen, DrawCall call, const MotionEvent& event,
                                                 CopyTarget* target, RectF* update, const char* function) {
    const bool preview = call == DrawCall::kPreviewDraw || call == DrawCall::kPreviewRedraw;
    const bool redraw = call == DrawCall::kRedraw || call == DrawCall::kPreviewRedraw;
    IPenDrawableGL* drawable = nullptr;
    bool result = false;
    // A drawable that throws has failed to draw: false, as if it said so.
    auto drawWith = [&](auto* typed, const char* drawName, const char* redrawName) {
        drawable = typed;
        if (typed == nullptr) return;
        result = CallPlugin(PluginOf(pen), redraw ? redrawName : drawName, false,
                            [&] { return redraw ? typed->Redraw(&event, update) : typed->Draw(&event, update); });
    };
    if (preview) {
        drawWith(CallPlugin(PluginOf(pen), "IPen::GetPreviewDrawableGL", static_cast<IPenPreviewDrawableGL*>(nullptr),
                            [&] { return pen->GetPreviewDrawableGL(); }),
                 "IPenPreviewDrawable::Draw", "IPenPreviewDrawable::Redraw");
    } else {
        drawWith(CallPlugin(PluginOf(pen), "IPen::GetStrokeDrawableGL", static_cast<IPenStrokeDrawableGL*>(nullptr),
                            [&] { return pen->GetStrokeDrawableGL(); }),
                 "IPenStrokeDrawable::Draw", "IPenStrokeDrawable::Redraw");
    }
    if (drawable == nullptr) {
        Error::SetError(kNoTarget);
        return DrawOutcome{false, false};
    }
    const bool copy = redraw || event.GetAction() == MotionEvent::ACTION_UP;
    Bitmap* pixels = copy && target != nullptr ? target->Lend() : nullptr;
    if (pixels != nullptr) {
        IKVPenCanvas* canvas =
            CallPlugin(PluginOf(pen),
                       OperationOf(preview ? Drawable::kPreview : Drawable::kStroke, "IPenStrokeDrawableGL::GetCanvas",
                                   "IPenPreviewDrawableGL::GetCanvas"),
                       static_cast<IKVPenCanvas*>(nullptr), [&] { return drawable->GetCanvas(); });
        if (canvas == nullptr) {
            if (call == DrawCall::kDraw) LOGE("KelvoPen %s canvas NULL", function);
            return DrawOutcome{false, false};
        }
        // A stroke that did not reach the caller's pixels is no success.
        if (!CopyCanvasInto(canvas->GetBitmap(), pixels)) {
            LOGE("KelvoPen %s copying the canvas into the bitmap failed", function);
            return DrawOutcome{false, true};
        }
    }
    return DrawOutcome{result, true};
}

bool KelvoPenNative::CopyCanvasInto(IKVBitmap* source, Bitmap* target) {
    if (source == nullptr || target == nullptr || target->GetBuffer() == nullptr) return false;
    return source->ReadPixels(Rect{0, 0, target->GetWidth(), target->GetHeight()}, target->GetBuffer());
}

bool KelvoPenNative::SetBitmap(IPen* pen, Drawable which, Bitmap* pixels, const char* label) {
    if (pixels == nullptr) {
        // Nothing to make a canvas of: refused like pixels that could not be
        // converted, and the drawable keeps the canvas it has.
        Error::SetError(kNoTarget);
        return false;
    }
    IPenDrawableGL* drawable = DrawableOf(pen, which);
    if (drawable == nullptr) {
        Error::SetError(kNoTarget);
        delete pixels;  // nothing was uploaded from it
        return false;
    }
    WorkerTask::Delete<Bitmap>* freePixels = FreeingTaskFor(pixels);
    if (freePixels == nullptr) return false;
    IKVBitmap* bitmap = Upload(*pixels, label);
    // A Java bitmap the graphics library could not make a GPU bitmap of (too
    // large for it): the pen would draw nothing into it and report success.
    if ((pixels->GetWidth() != 0 || pixels->GetHeight() != 0) &&
        (bitmap->GetWidth() != pixels->GetWidth() || bitmap->GetHeight() != pixels->GetHeight())) {
        LOGE("%s: no GPU bitmap of %d x %d could be made; the canvas stays as it was", label,
             pixels->GetWidth(), pixels->GetHeight());
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        FreeAfterUpload(freePixels);
        Error::SetError(kAllocationFailed);
        return false;
    }
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(RenderQueue(), bitmap, 1);
    const char* setCanvas = OperationOf(which, "IPenStrokeDrawableGL::SetCanvas", "IPenPreviewDrawableGL::SetCanvas");
    const bool result = CallPlugin(PluginOf(pen), setCanvas, false, [&] { return drawable->SetCanvas(canvas); });
    CallPlugin(PluginOf(pen),
               OperationOf(which, "IPenStrokeDrawableGL::SetCanvasCleared", "IPenPreviewDrawableGL::SetCanvasCleared"),
               [&] { drawable->SetCanvasCleared(); });
    // The drawable holds its own references.
    KVGraphicsFactory::ReleaseCanvas(canvas);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    FreeAfterUpload(freePixels);
    return result;
}

bool KelvoPenNative::SetReferenceBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label,
                                        const char* missingLog) {
    return SetTargetBitmap(pen, drawable, pixels, label, missingLog, &IPenDrawableGL::GetReferenceBitmapSettable,
                           OperationOf(drawable, "IPenStrokeDrawableGL::GetReferenceBitmapSettable",
                                       "IPenPreviewDrawableGL::GetReferenceBitmapSettable"),
                           &IReferenceBitmapSettable::SetReferenceBitmap,
                           "IReferenceBitmapSettable::SetReferenceBitmap");
}

bool KelvoPenNative::SetDepthMapBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label,
                                       const char* missingLog) {
    return SetTargetBitmap(pen, drawable, pixels, label, missingLog, &IPenDrawableGL::GetDepthMapBitmapSettable,
                           OperationOf(drawable, "IPenStrokeDrawableGL::GetDepthMapBitmapSettable",
                                       "IPenPreviewDrawableGL::GetDepthMapBitmapSettable"),
                           &IDepthMapBitmapSettable::SetDepthMapBitmap,
                           "IDepthMapBitmapSettable::SetDepthMapBitmap");
}

bool KelvoPenNative::SetCurveEnabled(IPen* pen, bool enabled) {
    return WithMorphable(pen, "IPenMorphable::SetCurveEnabled", true, false,
                         [&](IPenMorphable* m) { return m->SetCurveEnabled(enabled); });
}

bool KelvoPenNative::IsCurveEnabled(IPen* pen) {
    return WithMorphable(pen, "IPenMorphable::IsCurveEnabled", false, false,
                         [&](IPenMorphable* m) { return m->IsCurveEnabled(); });
}

bool KelvoPenNative::SetFixedWidth(IPen* pen, float width) {
    return WithMorphable(pen, "IPenMorphable::SetFixedWidth", true, false,
                         [&](IPenMorphable* m) { return m->SetFixedWidth(width); });
}

float KelvoPenNative::GetFixedWidth(IPen* pen) {
    return WithMorphable(pen, "IPenMorphable::GetFixedWidth", 0.0f, 0.0f,
                         [&](IPenMorphable* m) { return m->GetFixedWidth(); });
}

bool KelvoPenNative::SetFixedWidthEnabled(IPen* pen, bool enabled) {
    return WithMorphable(pen, "IPenMorphable::SetFixedWidthEnabled", true, false,
                         [&](IPenMorphable* m) { return m->SetFixedWidthEnabled(enabled); });
}

bool KelvoPenNative::IsFixedWidthEnabled(IPen* pen) {
    return WithMorphable(pen, "IPenMorphable::IsFixedWidthEnabled", false, false,
                         [&](IPenMorphable* m) { return m->IsFixedWidthEnabled(); });
}

RectF KelvoPenNative::GetStrokeRect(IPen* pen, const PointF* points, int count, const float* pressures,
                                    int pressureCount, const int32_t* timestamps, int timestampCount, float size,
                                    bool flag, const String* text) {
    const RectF none{0.0f, 0.0f, 0.0f, 0.0f};
    count = std::max(count, 0);
    if (points == nullptr) count = 0;
    const size_t n = static_cast<size_t>(count);
    std::unique_ptr<float[]> paddedPressures;
    std::unique_ptr<long[]> widenedTimestamps;
    if (pressures != nullptr) {
        paddedPressures.reset(new (std::nothrow) float[n + 1]());  // + 1: a valid buffer for no points
        if (!paddedPressures) {
            Error::SetError(kAllocationFailed);
            return none;
        }
        std::copy(pressures, pressures + std::min(count, std::max(pressureCount, 0)), paddedPressures.get());
    }
    if (timestamps != nullptr) {
        widenedTimestamps.reset(new (std::nothrow) long[n + 1]());
        if (!widenedTimestamps) {
            Error::SetError(kAllocationFailed);
            return none;
        }
        std::copy(timestamps, timestamps + std::min(count, std::max(timestampCount, 0)), widenedTimestamps.get());
    }
    return CallPlugin(PluginOf(pen), "IPen::GetStrokeRect", none, [&] {
        return pen->GetStrokeRect(count > 0 ? points : nullptr, paddedPressures.get(), widenedTimestamps.get(), count,
                                  size, flag, text);
    });
}

}  // namespace Kelvo
