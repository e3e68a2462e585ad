// The interfaces of a pen's main-thread drawables.
//
// A pen offers up to five drawables (stroke, prediction, outline, preview,
// test). Each is reached as one of the five combined interfaces below, which
// have two bases: first IPenDrawableGL (canvas handling), then the drawing
// interface of that purpose. An operation reached through either base acts on
// the same object. The pen owns its drawables; callers never delete them.
// [main thread]
//
// Virtual tables (index k is the k-th pointer; 0-1 are the destructors):
//   IPenDrawableGL:         2 SetCanvas, 3 GetCanvas, 4 GetCanvasBitmapType,
//                           5 SetCanvasCleared, 6 GetReferenceBitmapSettable,
//                           7 GetDepthMapBitmapSettable
//   IPenStrokeDrawable:     2 Draw, 3 Redraw, 4 EndStroke, 5 ClearStroke,
//                           6 RedrawPen, 7 SetCopyPrevStroke,
//                           8 GetInitialToloerance
//   IPenPredictionDrawable: 2 DrawPrediction, 3 CalculateUpdateRect,
//                           4 ClearPrediction
//   IPenOutlineDrawable:    2 DrawOutline, 3 RedrawOutline, 4 SetOutlineSize,
//                           5 GetOutlineSize, 6 SetOutlineColor,
//                           7 GetOutlineColor
//   IPenPreviewDrawable:    2 Draw, 3 Redraw, 4 DrawPreview
//   IPenTestDrawable:       2 DrawTest
// The operations named here after their purpose (EndStroke, ClearStroke,
// DrawPrediction, ClearPrediction, DrawOutline, RedrawOutline, DrawPreview,
// DrawTest) are for plug-ins; the library never calls them.
#pragma once

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class IKVPenCanvas;
class IDepthMapBitmapSettable;
class IReferenceBitmapSettable;
class MotionEvent;
class ObjectList;

class KELVO_EXPORT IPenDrawableGL {
public:
    virtual ~IPenDrawableGL() {}
    // Adopts canvas (taking a reference) and lets go of the previous one on
    // the render thread. False, keeping no canvas, when the canvas has no
    // queue or the drawable has no canvas pool to end its twin through.
    virtual bool SetCanvas(IKVPenCanvas* canvas) = 0;
    // Lent; the drawable keeps its reference.
    virtual IKVPenCanvas* GetCanvas() = 0;
    virtual int GetCanvasBitmapType() = 0;
    virtual void SetCanvasCleared() = 0;
    virtual IReferenceBitmapSettable* GetReferenceBitmapSettable() = 0;
    virtual IDepthMapBitmapSettable* GetDepthMapBitmapSettable() = 0;
};

class KELVO_EXPORT IPenStrokeDrawable {
public:
    virtual ~IPenStrokeDrawable() {}
    // Draws the event's samples (historical first, then the current one) and
    // fills updateRect with the area touched. After an up event the whole
    // stroke is in the drawable's canvas. The event is lent for the call.
    virtual bool Draw(const MotionEvent* event, RectF* updateRect) = 0;
    virtual bool Redraw(const MotionEvent* event, RectF* updateRect) = 0;
    virtual bool EndStroke(RectF* updateRect) = 0;
    virtual void ClearStroke() = 0;
    virtual bool RedrawPen(const ObjectList* objects, RectF* updateRect) = 0;
    virtual void SetCopyPrevStroke(bool copy) = 0;
    virtual float GetInitialToloerance() = 0;
};

class KELVO_EXPORT IPenPredictionDrawable {
public:
    virtual ~IPenPredictionDrawable() {}
    // Draws a predicted continuation (an event made by the predictor).
    virtual bool DrawPrediction(const MotionEvent* predicted, RectF* updateRect) = 0;
    // rect := the bounding box of the event's samples.
    virtual void CalculateUpdateRect(const MotionEvent* event, RectF* rect) = 0;
    virtual bool ClearPrediction(RectF* updateRect) = 0;
};

class KELVO_EXPORT IPenOutlineDrawable {
public:
    virtual ~IPenOutlineDrawable() {}
    virtual bool DrawOutline(const MotionEvent* event, RectF* updateRect) = 0;
    virtual bool RedrawOutline(const MotionEvent* event, RectF* updateRect) = 0;
    virtual bool SetOutlineSize(float size) = 0;
    virtual float GetOutlineSize() = 0;
    virtual bool SetOutlineColor(int color) = 0;
    virtual int GetOutlineColor() = 0;
};

class KELVO_EXPORT IPenPreviewDrawable {
public:
    virtual ~IPenPreviewDrawable() {}
    virtual bool Draw(const MotionEvent* event, RectF* updateRect) = 0;
    virtual bool Redraw(const MotionEvent* event, RectF* updateRect) = 0;
    virtual bool DrawPreview(RectF* updateRect) = 0;
};

class KELVO_EXPORT IPenTestDrawable {
public:
    virtual ~IPenTestDrawable() {}
    virtual bool DrawTest(RectF* updateRect) = 0;
};

class KELVO_EXPORT IPenStrokeDrawableGL : public IPenDrawableGL, public IPenStrokeDrawable {};
class KELVO_EXPORT IPenPredictionDrawableGL : public IPenDrawableGL, public IPenPredictionDrawable {};
class KELVO_EXPORT IPenOutlineDrawableGL : public IPenDrawableGL, public IPenOutlineDrawable {};
class KELVO_EXPORT IPenPreviewDrawableGL : public IPenDrawableGL, public IPenPreviewDrawable {};
class KELVO_EXPORT IPenTestDrawableGL : public IPenDrawableGL, public IPenTestDrawable {};

}  // namespace Kelvo
