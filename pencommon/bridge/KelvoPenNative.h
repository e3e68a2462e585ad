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
// GPU objects are made for the shared render thread's queue (made on first
// need, as createRT does). Pixels handed to the graphics library are uploaded
// by a task on that queue, so every pixel source given to it here is a heap
// copy that a Delete task posted after the upload frees on the render thread.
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

    // Draws event with the drawable of call. The canvas is copied into target
    // (lent pixels, may be null: no copy) after an up event for the Draw
    // forms and always for the Redraw forms; a drawable without a canvas then
    // fails, logging "KelvoPen <function> canvas NULL" for kDraw only.
    static DrawOutcome Draw(IPen* pen, DrawCall call, const MotionEvent& event, Bitmap* target, RectF* update,
                            const char* function);

    // Makes pixels (taken: freed on the render thread after their upload)
    // the drawable's canvas; the drawable's SetCanvas result. Null pixels
    // fail with error code 6 and leave the canvas as it was.
    static bool SetBitmap(IPen* pen, Drawable drawable, Bitmap* pixels, const char* label);
    // Uploads a copy of pixels (lent for the call) and hands it to the
    // drawable's reference or depth-map target. missingLog, when not null, is
    // logged when the drawable has no such target. False with error code 2,
    // nothing uploaded, when the copy or the task freeing it cannot be made.
    static bool SetReferenceBitmap(IPen* pen, Drawable drawable, const Bitmap& pixels, const char* label,
                                   const char* missingLog);
    static bool SetDepthMapBitmap(IPen* pen, Drawable drawable, const Bitmap& pixels, const char* label,
                                  const char* missingLog);

    // Without a morphing interface the setters accept (true) and the getters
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
    // when the padded copies cannot be made.
    static RectF GetStrokeRect(IPen* pen, const PointF* points, int count, const float* pressures,
                               int pressureCount, const int32_t* timestamps, int timestampCount, float size,
                               bool flag, const String* text);

    // Copies the GPU bitmap into target where both overlap, row by row in
    // target's own width, after the render work queued before.
    static bool CopyCanvasInto(IKVBitmap* source, Bitmap* target);
};

}  // namespace Kelvo
