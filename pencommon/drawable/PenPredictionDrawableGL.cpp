/*
 * Implements the prediction drawable's main-thread side. It holds its twin, the canvas pool and
 * the current canvas, and forwards canvas changes and teardown to the shared helpers that the
 * stroke and preview bases use too. CalculateUpdateRect bounds the samples of a motion event, and
 * the remaining overrides return fixed values.
 */
#include "drawable/PenPredictionDrawableGL.h"

#include <android/log.h>

#include "drawable/DrawableCanvas.h"
#include "platform/Graphics.h"
#include "platform/MotionEvent.h"

namespace Kelvo {
namespace {
const char kTag[] = "PenPredictionDrawableGL";
const char kSetCanvas[] = "virtual bool Kelvo::PenPredictionDrawableGL::SetCanvas(Kelvo::IKVPenCanvas *)";
}  // namespace

// mDerivedFlag starts true here, unlike the stroke base, which starts it false.
PenPredictionDrawableGL::PenPredictionDrawableGL() : mDrawableRT(nullptr), mDataManager(nullptr), mCanvas(nullptr), mDerivedFlag(true) {}

PenPredictionDrawableGL::~PenPredictionDrawableGL() = default;

bool PenPredictionDrawableGL::SetCanvas(IKVPenCanvas* canvas) {
    // Logs the signature and the canvas pointer before delegating, including when the canvas is
    // null.
    __android_log_print(ANDROID_LOG_DEBUG, "kel_log", "%s canvas %p", kSetCanvas, static_cast<void*>(canvas));
    return drawable_detail::SetCanvas(mCanvas, mDrawableRT, mDataManager, canvas, kTag, kSetCanvas);
}

IKVPenCanvas* PenPredictionDrawableGL::GetCanvas() { return mCanvas; }
int PenPredictionDrawableGL::GetCanvasBitmapType() { return 1; }
void PenPredictionDrawableGL::SetCanvasCleared() {}
IReferenceBitmapSettable* PenPredictionDrawableGL::GetReferenceBitmapSettable() { return nullptr; }
IDepthMapBitmapSettable* PenPredictionDrawableGL::GetDepthMapBitmapSettable() { return nullptr; }

void PenPredictionDrawableGL::CalculateUpdateRect(const MotionEvent* event, RectF* rect) {
    // A null event or rect leaves rect unchanged.
    if (event == nullptr || rect == nullptr) return;
    const float x = static_cast<float>(event->GetX(0));
    const float y = static_cast<float>(event->GetY(0));
    // Only pointer 0 is read. The rect starts with zero size at the current sample, so an event
    // with no history gives a single point.
    rect->Set(x, y, x, y);
    for (int i = 0; i < event->GetHistorySize(); ++i)
        rect->MakeRect(static_cast<float>(event->GetHistoricalX(i)), static_cast<float>(event->GetHistoricalY(i)));
}

// A null canvas is ignored.
void PenPredictionDrawableGL::UnrefCanvas(IKVPenCanvas* canvas) {
    if (canvas != nullptr) canvas->Unref();
}

void PenPredictionDrawableGL::destroy() { drawable_detail::Destroy(mDrawableRT, mCanvas, mDataManager); }

}  // namespace Kelvo
