// The base of a pen's outline drawable: a stroke with an outline of its own
// size and colour, drawn through its render-thread twin (PenOutlineDrawableRT).
//
// Canvas ownership: SetCanvas takes a reference to the new canvas and drops
// the old one's on the render thread (on the old canvas's queue, before the
// twin hears of the new one). destroy() ends the twin (OnDestroy, then its
// deletion) and the canvas reference, in that order, on the data manager's
// queue; the plug-in calls it once before deleting the drawable. The data
// manager (canvas pool) is not owned. [main thread]
//
// Virtual table: see IPenDrawableGL.h (IPenOutlineDrawableGL).
#pragma once

#include "drawable/IPenDrawableGL.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class PenDrawableRT;
class PenGLDataManager;

class KELVO_EXPORT PenOutlineDrawableGL : public IPenOutlineDrawableGL {
public:
    PenOutlineDrawableGL();
    // Does nothing to the twin or the canvas: call destroy() first.
    ~PenOutlineDrawableGL() override;

    PenOutlineDrawableGL(const PenOutlineDrawableGL&) = delete;
    PenOutlineDrawableGL& operator=(const PenOutlineDrawableGL&) = delete;

    bool SetCanvas(IKVPenCanvas* canvas) override;
    IKVPenCanvas* GetCanvas() override;
    // 1.
    int GetCanvasBitmapType() override;
    // Nothing in the base.
    void SetCanvasCleared() override;
    // Null in the base: a plug-in overrides them to offer a target.
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override;
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override;

    // Negative sizes and NaN store 0 (and -0 stores +0).
    bool SetOutlineSize(float size) override;
    float GetOutlineSize() override;
    bool SetOutlineColor(int color) override;
    int GetOutlineColor() override;

    // Drops one reference of canvas (the work of the canvas-release tasks).
    void UnrefCanvas(IKVPenCanvas* canvas);
    void destroy();

protected:
    PenDrawableRT* mDrawableRT;      // owned; ended by destroy()
    PenGLDataManager* mDataManager;  // not owned
    IKVPenCanvas* mCanvas;           // holds one reference while set
    bool mDerivedFlag;  // the deriving class's
    float mOutlineSize;
    int mOutlineColor;
};

}  // namespace Kelvo
