// The native half of the Java pen's methods (KelvoPenGlue converts, this does
// the work): drawing with a pen's stroke or preview drawable and copying the
// result into the caller's pixels, giving the drawables their canvas,
// reference and depth-map bitmaps, the curve and fixed-width settings, and the
// stroke rectangle. Tested without a Java VM.
//
// The pen passed in is a live one (PenFromHandle). A pen without the drawable
// a call needs, or a drawable without the target a setter needs, fails with
// error code 6.
//
// Every call into the pen and its drawables goes through CallPlugin
// (host/PluginCall.h): what the plug-in throws is reported, naming the
// plug-in, and taken as that call failing (a Draw that throws has drawn
// nothing: false; a getter that throws answers null, so the drawable or
// target is missing; the morphing and stroke-rectangle calls give their
// failure values below). No exception leaves these functions.
//
// GPU objects are made for the shared render thread's queue (made on first
// need, as createRT does). Pixels handed to the graphics library are uploaded
// by a task on that queue, so every pixel source given to it here is a heap
// copy (a Bitmap the base library filled with its own copy) that a Delete
// task posted after the upload frees on the render thread. That task is made
// before the upload: a copy is never uploaded without its way to be freed.
//
// [main thread]
#pragma once

#include <cstdint>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class Bitmap;
class IKVBitmap;
class IPen;
class MotionEvent;
class String;

class KELVO_EXPORT KelvoPenNative {
public:
    enum class Drawable { kStroke, kPreview };
    enum class DrawCall { kDraw, kRedraw, kPreviewDraw, kPreviewRedraw };

    struct DrawOutcome {
        bool result;      // for Java
        bool rectFilled;  // whether update is to be written back
    };

    // The pixels a draw call copies the finished canvas into. Draw asks for
    // them only once the drawing is done and a copy is due, so pixels lent by
    // the caller are lent for the copy alone; the caller ends the lend after
    // Draw returns. Null: nothing to copy into, the copy is skipped.
    class CopyTarget {
    public:
        virtual Bitmap* Lend() = 0;

    protected:
        ~CopyTarget() = default;
    };

    // Draws event with the drawable of call. The canvas is copied into target
    // (may be null: no copy) after an up event for the Draw forms and always
    // for the Redraw forms; when target lends pixels and the drawable has no
    // canvas the call fails, logging "KelvoPen <function> canvas NULL" for
    // kDraw only. A copy that fails (the canvas could not be read) fails the
    // call too, logging "KelvoPen <function> copying the canvas into the
    // bitmap failed"; the update rectangle is still written back.
    static DrawOutcome Draw(IPen* pen, DrawCall call, const MotionEvent& event, CopyTarget* target, RectF* update,
                            const char* function);

    // Makes pixels the drawable's canvas; the drawable's SetCanvas result.
    // pixels is taken, and freed on the render thread after its upload. Null
    // pixels fail with error code 6 and leave the canvas as it was. False
    // with error code 2, nothing uploaded, when the task freeing the pixels
    // cannot be made, and when pixels of a non-zero size get no GPU bitmap of
    // that size (too large for the graphics library): the canvas then stays
    // as it was. Pixels of 0 x 0 make an empty canvas, adopted as any.
    static bool SetBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label);
    // Uploads pixels and hands them to the drawable's reference or depth-map
    // target. pixels is taken as SetBitmap takes it. missingLog, when not
    // null, is logged when the drawable has no such target (error code 6).
    // False with error code 2, nothing uploaded, when the task freeing the
    // pixels cannot be made.
    static bool SetReferenceBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label,
                                   const char* missingLog);
    static bool SetDepthMapBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label,
                                  const char* missingLog);

    // Without a morphing interface the setters accept (true) and the getters
    // answer false or 0; when the pen or its interface throws, all of them
    // answer false or 0.
    static bool SetCurveEnabled(IPen* pen, bool enabled);
    static bool IsCurveEnabled(IPen* pen);
    static bool SetFixedWidth(IPen* pen, float width);
    static float GetFixedWidth(IPen* pen);
    static bool SetFixedWidthEnabled(IPen* pen, bool enabled);
    static bool IsFixedWidthEnabled(IPen* pen);

    // The pen's stroke rectangle of count points. The pen reads count
    // pressures and timestamps, so shorter arrays are padded with zeros (and
    // longer ones cut); null arrays stay null. (0, 0, 0, 0) and error code 2
    // when the padded copies cannot be made; (0, 0, 0, 0) when the pen throws.
    static RectF GetStrokeRect(IPen* pen, const PointF* points, int count, const float* pressures,
                               int pressureCount, const int32_t* timestamps, int timestampCount, float size,
                               bool flag, const String* text);

    // Reads the GPU bitmap straight into target's pixels, laid out in
    // target's own width, after the render work queued before; where target
    // is larger its other pixels keep what they held.
    static bool CopyCanvasInto(IKVBitmap* source, Bitmap* target);
};

}  // namespace Kelvo
