// The base of a pen's prediction drawable: draws the predicted continuation
// of a stroke into a canvas of its own, through its render-thread twin
// (PenPredictionDrawableRT).
//
// Canvas ownership: SetCanvas takes a reference to the new canvas and drops
// the old one's on the render thread (on the old canvas's queue, before the
// twin hears of the new one). destroy() ends the twin (OnDestroy, then its
// deletion) and the canvas reference, in that order, on the data manager's
// queue; the plug-in calls it once before deleting the drawable. The data
// manager (canvas pool) is not owned. [main thread]
//
// Virtual table: see IPenDrawableGL.h (IPenPredictionDrawableGL).
#pragma once

#include "drawable/IPenDrawableGL.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class PenDrawableRT;
class PenGLDataManager;

class KELVO_EXPORT PenPredictionDrawableGL : public IPenPredictionDrawableGL {
public:
    PenPredictionDrawableGL();
    // Does nothing to the twin or the canvas: call destroy() first.
    ~PenPredictionDrawableGL() override;

    PenPredictionDrawableGL(const PenPredictionDrawableGL&) = delete;
    PenPredictionDrawableGL& operator=(const PenPredictionDrawableGL&) = delete;

    bool SetCanvas(IKVPenCanvas* canvas) override;
    IKVPenCanvas* GetCanvas() override;
    // 1.
    int GetCanvasBitmapType() override;
    // Nothing in the base.
    void SetCanvasCleared() override;
    // Null in the base: a plug-in overrides them to offer a target.
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;

    // rect := (x, y, x, y) of the current sample, grown by every historical
    // sample.
    void CalculateUpdateRect(const MotionEvent* event, RectF* rect) override;

    // Drops one reference of canvas (the work of the canvas-release tasks).
    void UnrefCanvas(IKVPenCanvas* canvas);
    void destroy();

protected:
    PenDrawableRT* mDrawableRT;      // owned; ended by destroy()
    PenGLDataManager* mDataManager;  // not owned
    IKVPenCanvas* mCanvas;           // holds one reference while set
    bool mDerivedFlag;  // the deriving class's
};

}  // namespace Kelvo
