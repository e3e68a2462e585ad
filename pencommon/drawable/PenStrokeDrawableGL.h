// The base of a pen's stroke drawable: owns the stroke's canvas (with a
// reference) and hands all GPU work to its render-thread twin
// (PenStrokeDrawableRT). The plug-in derives from it, makes the twin, sets
// mDrawableRT and mDataManager, and implements Draw and Redraw.
//
// Canvas ownership: SetCanvas takes a reference to the new canvas and drops
// the old one's on the render thread (on the old canvas's queue, before the
// twin hears of the new one). destroy() ends the twin (OnDestroy, then its
// deletion) and the canvas reference, in that order, on the data manager's
// queue; the plug-in calls it once before deleting the drawable. The data
// manager (canvas pool) is not owned; without one SetCanvas refuses every
// canvas, in all five drawable classes. [main thread]
//
// The plug-in's library stays mapped until the tasks destroy() posts have
// run, with what the twin posts from them (PenDrawableRT::OnDestroy), even
// for a pen that reports no queue (IPen::GetMsgQueue).
//
// Virtual table: see IPenDrawableGL.h (IPenStrokeDrawableGL).
#pragma once

#include "drawable/IPenDrawableGL.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class PenDrawableRT;
class PenGLDataManager;

class KELVO_EXPORT PenStrokeDrawableGL : public IPenStrokeDrawableGL {
public:
    PenStrokeDrawableGL();
    // Does nothing to the twin or the canvas: call destroy() first.
    ~PenStrokeDrawableGL() override;

    PenStrokeDrawableGL(const PenStrokeDrawableGL&) = delete;
    PenStrokeDrawableGL& operator=(const PenStrokeDrawableGL&) = delete;

    bool SetCanvas(IKVPenCanvas* canvas) override;
    IKVPenCanvas* GetCanvas() override;
    // 1.
    int GetCanvasBitmapType() override;
    // Nothing in the base.
    void SetCanvasCleared() override;
    // Null in the base: a plug-in overrides them to offer a target.
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;

    // Does nothing; true.
    bool RedrawPen(const ObjectList* objects, RectF* updateRect) override;
    void SetCopyPrevStroke(bool copy) override;
    float GetInitialToloerance() override;

    // Drops one reference of canvas (the work of the canvas-release tasks).
    void UnrefCanvas(IKVPenCanvas* canvas);
    void destroy();

protected:
    PenDrawableRT* mDrawableRT;      // owned; ended by destroy()
    PenGLDataManager* mDataManager;  // not owned
    IKVPenCanvas* mCanvas;           // holds one reference while set
    bool mCopyPrevStroke;
    float mInitialTolerance;
    bool mDerivedFlag;  // the deriving class's
};

}  // namespace Kelvo
