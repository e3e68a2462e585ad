/*
 * Implements the preview drawable's main-thread side the same way as the prediction base, but
 * without the update-rect calculation. It keeps the twin, the canvas pool and the current canvas,
 * and forwards canvas changes and teardown to the shared helpers.
 */
#include "drawable/PenPreviewDrawableGL.h"

#include <android/log.h>

#include "drawable/DrawableCanvas.h"
#include "platform/Graphics.h"
#include "platform/MotionEvent.h"

namespace Kelvo {
namespace {
const char kTag[] = "PenPreviewDrawableGL";
const char kSetCanvas[] = "virtual bool Kelvo::PenPreviewDrawableGL::SetCanvas(Kelvo::IKVPenCanvas *)";
}  // namespace

// The twin and the data manager start null. Until a deriving class sets them, SetCanvas and
// destroy hand null to the helpers for both.
PenPreviewDrawableGL::PenPreviewDrawableGL() : mDrawableRT(nullptr), mDataManager(nullptr), mCanvas(nullptr) {}

PenPreviewDrawableGL::~PenPreviewDrawableGL() = default;

bool PenPreviewDrawableGL::SetCanvas(IKVPenCanvas* canvas) {
    // Logs the signature and the canvas pointer before delegating, just as the prediction base
    // does.
    __android_log_print(ANDROID_LOG_DEBUG, "kel_log", "%s canvas %p", kSetCanvas, static_cast<void*>(canvas));
    return drawable_detail::SetCanvas(mCanvas, mDrawableRT, mDataManager, canvas, kTag, kSetCanvas);
}

IKVPenCanvas* PenPreviewDrawableGL::GetCanvas() { return mCanvas; }
int PenPreviewDrawableGL::GetCanvasBitmapType() { return 1; }
void PenPreviewDrawableGL::SetCanvasCleared() {}
IReferenceBitmapSettable* PenPreviewDrawableGL::GetReferenceBitmapSettable() { return nullptr; }
IDepthMapBitmapSettable* PenPreviewDrawableGL::GetDepthMapBitmapSettable() { return nullptr; }

// A null canvas is ignored; any other canvas loses exactly one reference.
void PenPreviewDrawableGL::UnrefCanvas(IKVPenCanvas* canvas) {
    if (canvas != nullptr) canvas->Unref();
}

void PenPreviewDrawableGL::destroy() { drawable_detail::Destroy(mDrawableRT, mCanvas, mDataManager); }

}  // namespace Kelvo
