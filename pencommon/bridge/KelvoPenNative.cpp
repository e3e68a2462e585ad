#include "bridge/KelvoPenNative.h"

#include <android/log.h>

#include <algorithm>
#include <cstring>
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

// Frees a pixel source on the render thread after every task posted before,
// its upload among them. A refusing queue may still hold that upload, so the
// pixels are then left alive rather than freed under it.
void FreeAfterUpload(Bitmap* pixels) { WorkerTask::PostDelete(RenderQueue(), pixels); }

IKVBitmap* Upload(const Bitmap& pixels, const char* label) {
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(RenderQueue(), pixels.GetWidth(), pixels.GetHeight(),
                                                        pixels.GetBuffer(), false, 1, false);
    bitmap->SetName(label);
    return bitmap;
}

// The reference and depth-map setters differ only in the target they ask for.
template <class Settable>
bool SetTargetBitmap(IPen* pen, KelvoPenNative::Drawable which, const Bitmap& pixels, const char* label,
                     const char* missingLog, Settable* (IPenDrawableGL::*target)(),
                     bool (Settable::*set)(IKVBitmap*)) {
    IPenDrawableGL* drawable = DrawableOf(pen, which);
    if (drawable == nullptr || (drawable->*target)() == nullptr) {
        Error::SetError(kNoTarget);
        if (drawable != nullptr && missingLog != nullptr) LOGE("%s", missingLog);
        return false;
    }
    // The caller's pixels are lent only for this call; the upload runs later.
    auto* copy = new (std::nothrow) Bitmap();
    // The task that frees the copy is made before anything is uploaded: made
    // afterwards and missing, it would leave the copy with no owner at all.
    auto* freeCopy = copy != nullptr ? new (std::nothrow) WorkerTask::Delete<Bitmap>(copy) : nullptr;
    if (freeCopy == nullptr || !copy->CopyFrom(pixels.GetBuffer(), pixels.GetWidth(), pixels.GetHeight())) {
        delete freeCopy;  // a task's destructor leaves its object alone
        delete copy;
        Error::SetError(kAllocationFailed);
        return false;
    }
    IKVBitmap* bitmap = Upload(*copy, label);
    Settable* settable = (drawable->*target)();
    bool result = false;
    if (settable != nullptr) {
        result = (settable->*set)(bitmap);
    } else {
        Error::SetError(kNoTarget);
    }
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    // After every task posted before it, the upload among them; refused, the
    // copy stays alive rather than freed under a queued upload.
    WorkerTask::Post(RenderQueue(), freeCopy);
    return result;
}

}  // namespace

KelvoPenNative::DrawOutcome KelvoPenNative::Draw(IPen* pen, DrawCall call, const MotionEvent& event, Bitmap* target,
                                                 RectF* update, const char* function) {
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
    if (copy && target != nullptr) {
        IKVPenCanvas* canvas = drawable->GetCanvas();
        if (canvas == nullptr) {
            if (call == DrawCall::kDraw) LOGE("KelvoPen %s canvas NULL", function);
            return DrawOutcome{false, false};
        }
        CopyCanvasInto(canvas->GetBitmap(), target);
    }
    return DrawOutcome{result, true};
}

bool KelvoPenNative::CopyCanvasInto(IKVBitmap* source, Bitmap* target) {
    if (source == nullptr || target == nullptr || target->GetBuffer() == nullptr) return false;
    const int width = target->GetWidth(), height = target->GetHeight();
    const Rect all{0, 0, width, height};
    // ReadPixels lays its output out in the GPU bitmap's own width.
    if (source->GetWidth() == width && source->GetHeight() == height) return source->ReadPixels(all, target->GetBuffer());
    const int sourceWidth = source->GetWidth(), sourceHeight = source->GetHeight();
    if (sourceWidth <= 0 || sourceHeight <= 0) return false;
    std::unique_ptr<uint32_t[]> whole(
        new (std::nothrow) uint32_t[static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight)]);
    if (!whole || !source->ReadPixels(all, whole.get())) return false;
    const int rowPixels = std::min(width, sourceWidth);
    auto* out = static_cast<uint32_t*>(target->GetBuffer());
    for (int y = 0; y < std::min(height, sourceHeight); ++y)
        std::memcpy(out + static_cast<size_t>(y) * width, whole.get() + static_cast<size_t>(y) * sourceWidth,
                    static_cast<size_t>(rowPixels) * sizeof(uint32_t));
    return true;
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
    IKVBitmap* bitmap = Upload(*pixels, label);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(RenderQueue(), bitmap, 1);
    const bool result = drawable->SetCanvas(canvas);
    drawable->SetCanvasCleared();
    // The drawable holds its own references.
    KVGraphicsFactory::ReleaseCanvas(canvas);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    FreeAfterUpload(pixels);
    return result;
}

bool KelvoPenNative::SetReferenceBitmap(IPen* pen, Drawable drawable, const Bitmap& pixels, const char* label,
                                        const char* missingLog) {
    return SetTargetBitmap(pen, drawable, pixels, label, missingLog, &IPenDrawableGL::GetReferenceBitmapSettable,
                           &IReferenceBitmapSettable::SetReferenceBitmap);
}

bool KelvoPenNative::SetDepthMapBitmap(IPen* pen, Drawable drawable, const Bitmap& pixels, const char* label,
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
