package com.orvane.android.sdk.pen.tools.check;

import android.graphics.Bitmap;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;

/**
 * A pen made by name and given a Java bitmap, driven as the toolkit's Java
 * side drives one: native_draw per event into the bitmap, close to destroy.
 *
 * [main thread] Owns its pen; the bitmap is the caller's to read.
 */
final class PenUnderCheck implements AutoCloseable {
    static final int PAPER = 0xFFFFFFFF;

    private final KelvoPen pen;
    private Bitmap bitmap;
    private final java.util.List<RectF> updates = new java.util.ArrayList<>();

    PenUnderCheck(KelvoPen pen, Bitmap bitmap) {
        this.pen = pen;
        this.bitmap = bitmap;
    }

    KelvoPen pen() {
        return pen;
    }

    Bitmap bitmap() {
        return bitmap;
    }

    /** A new paper-white bitmap of that size, given to the pen. */
    void newBitmap(int width, int height) throws CheckFailure {
        Bitmap b = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        b.eraseColor(PAPER);
        if (!pen.setBitmap(b)) {
            throw new CheckFailure("native_setBitmap refused a " + width + "x" + height + " bitmap");
        }
        bitmap = b;
    }

    /** Offers the pen a new paper-white bitmap; whether it took it (it may refuse odd sizes). */
    boolean offerBitmap(int width, int height) {
        Bitmap b = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        b.eraseColor(PAPER);
        if (!pen.setBitmap(b)) return false;
        bitmap = b;
        return true;
    }

    /** Draws the stroke event by event; the union of the update rectangles (empty when none). */
    RectF draw(Stroke stroke) throws CheckFailure {
        RectF union = new RectF();
        updates.clear();
        KelvoMotionEvent[] events = stroke.events();
        try {
            for (int i = 0; i < events.length; i++) {
                RectF update = new RectF();
                if (!pen.draw(events[i], update, bitmap)) {
                    throw new CheckFailure("native_draw gave false at event " + (i + 1) + " of " + events.length
                            + " of " + stroke.name());
                }
                if (update.width() > 0 && update.height() > 0) {
                    updates.add(update);
                    if (union.width() > 0 && union.height() > 0) {
                        union.set(Math.min(union.left, update.left), Math.min(union.top, update.top),
                                Math.max(union.right, update.right), Math.max(union.bottom, update.bottom));
                    } else {
                        union.set(update.left, update.top, update.right, update.bottom);
                    }
                }
            }
        } finally {
            for (KelvoMotionEvent e : events) e.recycle();
        }
        return union;
    }

    /** The non-empty update rectangles of the last draw, one per event that reported one. */
    java.util.List<RectF> updates() {
        return updates;
    }

    int[] pixels() {
        int[] p = new int[bitmap.getWidth() * bitmap.getHeight()];
        bitmap.getPixels(p, 0, bitmap.getWidth(), 0, 0, bitmap.getWidth(), bitmap.getHeight());
        return p;
    }

    /** Destroys the pen and waits for the render work it left (its twins' ends, its library's close). */
    @Override
    public void close() {
        pen.close();
        PluginFiles.awaitRenderWork(10000);
    }
}
