/*
 * Implements the stroke drawable's main-thread side. It keeps the twin, the canvas pool and the
 * current canvas, forwards canvas changes and teardown to the shared helpers, and stores the
 * copy-previous-stroke switch. RedrawPen and the canvas queries return fixed results.
 */
#include "drawable/PenStrokeDrawableGL.h"

#include <android/log.h>

#include "drawable/DrawableCanvas.h"
#include "platform/Graphics.h"
#include "platform/MotionEvent.h"

namespace Kelvo {
namespace {
const char kTag[] = "PenStrokeDrawableGL";
const char kSetCanvas[] = "virtual bool Kelvo::PenStrokeDrawableGL::SetCanvas(Kelvo::IKVPenCanvas *)";
}  // namespace

// The initial tolerance starts at 0, and nothing here changes it. GetInitialToloerance therefore
// returns 0 unless a deriving class writes mInitialTolerance.
PenStrokeDrawableGL::PenStrokeDrawableGL() : mDrawableRT(nullptr), mDataManager(nullptr), mCanvas(nullptr), mCopyPrevStroke(false), mInitialTolerance(0.0f), mDerivedFlag(false) {}

PenStrokeDrawableGL::~PenStrokeDrawableGL() = default;

bool PenStrokeDrawableGL::SetCanvas(IKVPenCanvas* canvas) {
    // Unlike the prediction and preview bases, this one logs nothing before delegating.
    return drawable_detail::SetCanvas(mCanvas, mDrawableRT, mDataManager, canvas, kTag, kSetCanvas);
}

IKVPenCanvas* PenStrokeDrawableGL::GetCanvas() { return mCanvas; }
int PenStrokeDrawableGL::GetCanvasBitmapType() { return 1; }
void PenStrokeDrawableGL::SetCanvasCleared() {}
IReferenceBitmapSettable* PenStrokeDrawableGL::GetReferenceBitmapSettable() { return nullptr; }
IDepthMapBitmapSettable* PenStrokeDrawableGL::GetDepthMapBitmapSettable() { return nullptr; }

bool PenStrokeDrawableGL::RedrawPen(const ObjectList*, RectF*) { return true; }
// The switch is only stored here; nothing in this class reads it back.
void PenStrokeDrawableGL::SetCopyPrevStroke(bool copy) { mCopyPrevStroke = copy; }
float PenStrokeDrawableGL::GetInitialToloerance() { return mInitialTolerance; }

// A null canvas is ignored; any other canvas loses exactly one reference.
void PenStrokeDrawableGL::UnrefCanvas(IKVPenCanvas* canvas) {
    if (canvas != nullptr) canvas->Unref();
}

void PenStrokeDrawableGL::destroy() { drawable_detail::Destroy(mDrawableRT, mCanvas, mDataManager); }

}  // namespace Kelvo
