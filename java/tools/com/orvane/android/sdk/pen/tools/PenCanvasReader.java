package com.orvane.android.sdk.pen.tools;

import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;

/**
 * A pen's GPU canvases as a view on a device shows them while the pen
 * draws: the prediction canvas over the stroke canvas over the paper. On a
 * device the Java bitmap gets the stroke only at the up event; this is what
 * the screen shows before that. The natives are in libKelvoTraceTools and use
 * only what libKelvoPenCommon exports (the pen's drawables, their canvases,
 * the bitmaps' ReadPixels).
 *
 * <pre>
 * int[] area = new int[w * h];
 * if (PenCanvasReader.read(pen, left, top, left + w, top + h, 0xFFFFFFFF, area)) show(area);
 * </pre>
 *
 * Call it on the thread that draws with the pen, between its draw calls: the
 * pixels are those of every event drawn before the call.
 */
public final class PenCanvasReader {
    static {
        // The natives call into libKelvoPenCommon, which loading the pen
        // manager loads; libKelvoTraceTools registers them when it loads
        // (once per class loader, whichever tool class comes first).
        KelvoPenManager.getPenCount();
        System.loadLibrary("KelvoTraceTools");
    }

    private PenCanvasReader() {}

    /**
     * Reads [left, right) x [top, bottom) of the pen's canvases into out
     * (0xAARRGGBB, row after row, opaque: paper where the canvases are
     * transparent or the area leaves them). False, out untouched, for a closed
     * pen, a pen without a stroke canvas, an empty area or a short array.
     */
    public static boolean read(KelvoPen pen, int left, int top, int right, int bottom, int paper, int[] out) {
        return native_read(pen.getHandle(), left, top, right, bottom, paper, out);
    }

    private static native boolean native_read(long handle, int left, int top, int right, int bottom, int paper,
            int[] out);
}
