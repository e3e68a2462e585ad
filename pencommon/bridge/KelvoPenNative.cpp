#include "bridge/KelvoPenNative.h"

#include <android/log.h>

#include <algorithm>
#include <memory>
#include <new>

#include "drawable/IBitmapSettable.h"
#include "drawable/IPenDrawableGL.h"
#include "drawable/WorkerTask.h"
#include "host/PenManagerST.h"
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

IPenDrawableGL* DrawableOf(IPen* pen, KelvoPenNative::Drawable drawable) {
    if (drawable == KelvoPenNative::Drawable::kStroke) return pen->GetStrokeDrawableGL();
    return pen->GetPreviewDrawableGL();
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
                     const char* missingLog, Settable* (IPenDrawableGL::*target)(),
                     bool (Settable::*set)(IKVBitmap*)) {
    IPenDrawableGL* drawable = pixels != nullptr ? DrawableOf(pen, which) : nullptr;
    if (drawable == nullptr || (drawable->*target)() == nullptr) {
        Error::SetError(kNoTarget);
        if (drawable != nullptr && missingLog != nullptr) LOGE("%s", missingLog);
        delete pixels;  // nothing was uploaded from it
        return false;
    }
    WorkerTask::Delete<Bitmap>* freePixels = FreeingTaskFor(pixels);
    if (freePixels == nullptr) return false;
    IKVBitmap* bitmap = Upload(*pixels, label);
    Settable* settable = (drawable->*target)();
    bool result = false;
    if (settable != nullptr) {
        result = (settable->*set)(bitmap);
    } else {
        Error::SetError(kNoTarget);
    }
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    FreeAfterUpload(freePixels);
    return result;
}

}  // namespace

KelvoPenNative::DrawOutcome KelvoPenNative::Draw(IPen* pen, DrawCall call, const MotionEvent& event,
                                                 CopyTarget* target, RectF* update, const char* function) {
    const bool preview = call == DrawCall::kPreviewDraw || call == DrawCall::kPreviewRedraw;
    const bool redraw = call == DrawCall::kRedraw || call == DrawCall::kPreviewRedraw;
    IPenDrawableGL* drawable = nullptr;
    bool result = false;
    if (preview) {
        IPenPreviewDrawableGL* previewDrawable = pen->GetPreviewDrawableGL();
        drawable = previewDrawable;
        if (previewDrawable != nullptr)
            result = redraw ? previewDrawable->Redraw(&event, update) : previewDrawable->Draw(&event, update);
    } else {
        IPenStrokeDrawableGL* strokeDrawable = pen->GetStrokeDrawableGL();
        drawable = strokeDrawable;
        if (strokeDrawable != nullptr)
            result = redraw ? strokeDrawable->Redraw(&event, update) : strokeDrawable->Draw(&event, update);
    }
    if (drawable == nullptr) {
        Error::SetError(kNoTarget);
        return DrawOutcome{false, false};
    }
    const bool copy = redraw || event.GetAction() == MotionEvent::ACTION_UP;
    Bitmap* pixels = copy && target != nullptr ? target->Lend() : nullptr;
    if (pixels != nullptr) {
        IKVPenCanvas* canvas = drawable->GetCanvas();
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
    const bool result = drawable->SetCanvas(canvas);
    drawable->SetCanvasCleared();
    // The drawable holds its own references.
    KVGraphicsFactory::ReleaseCanvas(canvas);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    FreeAfterUpload(freePixels);
    return result;
}

bool KelvoPenNative::SetReferenceBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label,
                                        const char* missingLog) {
    return SetTargetBitmap(pen, drawable, pixels, label, missingLog, &IPenDrawableGL::GetReferenceBitmapSettable,
                           &IReferenceBitmapSettable::SetReferenceBitmap);
}

bool KelvoPenNative::SetDepthMapBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label,
                                       const char* missingLog) {
    return SetTargetBitmap(pen, drawable, pixels, label, missingLog, &IPenDrawableGL::GetDepthMapBitmapSettable,
                           &IDepthMapBitmapSettable::SetDepthMapBitmap);
}

bool KelvoPenNative::SetCurveEnabled(IPen* pen, bool enabled) {
    IPenMorphable* morphable = pen->GetMorphable();
    return morphable == nullptr || morphable->SetCurveEnabled(enabled);
}

bool KelvoPenNative::IsCurveEnabled(IPen* pen) {
    IPenMorphable* morphable = pen->GetMorphable();
    return morphable != nullptr && morphable->IsCurveEnabled();
}

bool KelvoPenNative::SetFixedWidth(IPen* pen, float width) {
    IPenMorphable* morphable = pen->GetMorphable();
    return morphable == nullptr || morphable->SetFixedWidth(width);
}

float KelvoPenNative::GetFixedWidth(IPen* pen) {
    IPenMorphable* morphable = pen->GetMorphable();
    return morphable != nullptr ? morphable->GetFixedWidth() : 0.0f;
}

bool KelvoPenNative::SetFixedWidthEnabled(IPen* pen, bool enabled) {
    IPenMorphable* morphable = pen->GetMorphable();
    return morphable == nullptr || morphable->SetFixedWidthEnabled(enabled);
}

bool KelvoPenNative::IsFixedWidthEnabled(IPen* pen) {
    IPenMorphable* morphable = pen->GetMorphable();
    return morphable != nullptr && morphable->IsFixedWidthEnabled();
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
    return pen->GetStrokeRect(count > 0 ? points : nullptr, paddedPressures.get(), widenedTimestamps.get(), count,
                              size, flag, text);
}

}  // namespace Kelvo
