/*
 * Implements the outline drawable base. Adopting and giving up a canvas, and ending the twin, go
 * through the drawable_detail helpers shared with the other drawables, with this class's tag and
 * signature for their logs. Outline size and colour are plain stored fields. The base offers no
 * reference or depth-map target.
 */
#include "drawable/PenOutlineDrawableGL.h"

#include <android/log.h>

#include "drawable/DrawableCanvas.h"
#include "platform/Graphics.h"
#include "platform/MotionEvent.h"

namespace Kelvo {
namespace {
const char kTag[] = "PenOutlineDrawableGL";
const char kSetCanvas[] = "virtual bool Kelvo::PenOutlineDrawableGL::SetCanvas(Kelvo::IKVPenCanvas *)";
}  // namespace

PenOutlineDrawableGL::PenOutlineDrawableGL() : mDrawableRT(nullptr), mDataManager(nullptr), mCanvas(nullptr), mDerivedFlag(false), mOutlineSize(0.0f), mOutlineColor(0) {}

PenOutlineDrawableGL::~PenOutlineDrawableGL() = default;

bool PenOutlineDrawableGL::SetCanvas(IKVPenCanvas* canvas) {
    // Every call is logged at debug level under "kel_log", before the common SetCanvas runs.
    __android_log_print(ANDROID_LOG_DEBUG, "kel_log", "%s", kSetCanvas);
    return drawable_detail::SetCanvas(mCanvas, mDrawableRT, mDataManager, canvas, kTag, kSetCanvas);
}

IKVPenCanvas* PenOutlineDrawableGL::GetCanvas() { return mCanvas; }
int PenOutlineDrawableGL::GetCanvasBitmapType() { return 1; }
void PenOutlineDrawableGL::SetCanvasCleared() {}
IReferenceBitmapSettable* PenOutlineDrawableGL::GetReferenceBitmapSettable() { return nullptr; }
IDepthMapBitmapSettable* PenOutlineDrawableGL::GetDepthMapBitmapSettable() { return nullptr; }

bool PenOutlineDrawableGL::SetOutlineSize(float size) {
    mOutlineSize = size > 0.0f ? size : 0.0f;
    return true;
}

float PenOutlineDrawableGL::GetOutlineSize() { return mOutlineSize; }

bool PenOutlineDrawableGL::SetOutlineColor(int color) {
    mOutlineColor = color;
    return true;
}

int PenOutlineDrawableGL::GetOutlineColor() { return mOutlineColor; }

void PenOutlineDrawableGL::UnrefCanvas(IKVPenCanvas* canvas) {
    // A null canvas is ignored, so a release task built with no canvas does nothing.
    if (canvas != nullptr) canvas->Unref();
}

// Destroy nulls mDrawableRT and mCanvas through its reference parameters, so a second destroy()
// posts and frees nothing.
void PenOutlineDrawableGL::destroy() { drawable_detail::Destroy(mDrawableRT, mCanvas, mDataManager); }

}  // namespace Kelvo
