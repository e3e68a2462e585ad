package com.orvane.android.sdk.pen.pen;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import android.graphics.Bitmap;
import android.graphics.PointF;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.testing.NativeHooks;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.Test;

/**
 * The Java conversions in a VM where none has run yet (this class runs alone
 * in its VM): nothing prepares them, and their first uses come from several
 * Java threads at once, each through a native method, and all work.
 */
public class ConversionsFirstUseTest {
    private static final String IDLE_PEN = "com.orvane.android.sdk.pen.pen.preload.ObliquePen";
    private static final int THREADS = 8;

    @Test(timeout = 60000)
    public void firstUsesRacingOnSeveralThreads() throws Exception {
        // A pen each: a pen is used from one thread at a time.
        long[] pens = new long[THREADS];
        for (int t = 0; t < THREADS; t++) {
            pens[t] = KelvoPenManager.native_createPen(IDLE_PEN);
            assertNotEquals(0, pens[t]);
        }
        CyclicBarrier start = new CyclicBarrier(THREADS);
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<Void>> uses = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                final int i = t;
                final long pen = pens[t];
                uses.add(pool.submit(() -> {
                    KelvoMotionEvent event =
                            KelvoMotionEvent.obtain(10, 14, KelvoMotionEvent.ACTION_MOVE, i, 2 * i, 0.5f);
                    Bitmap bitmap = Bitmap.createBitmap(2, 2, Bitmap.Config.ARGB_8888);
                    PointF[] points = {new PointF(10 + i, 20)};
                    start.await(10, TimeUnit.SECONDS);
                    // The event and the rectangle: a draw; the point and a new
                    // rectangle: a stroke rectangle; the bitmap: a lent write.
                    RectF update = new RectF(1, 2, 3, 4);
                    assertTrue(KelvoPen.native_draw(pen, event, update, bitmap));
                    assertEquals("the idle pen leaves the rectangle as it came", new RectF(0, 0, 0, 0), update);
                    RectF rect = KelvoPen.native_getStrokeRect(pen, points, null, null, 5, false, null);
                    assertNotNull(rect);
                    assertEquals(new RectF(5 + i, 15, 15 + i, 25), rect);
                    assertTrue(NativeHooks.writeFirstPixel(bitmap, false, 0xFF000000 | i));
                    assertEquals(0xFF000000 | i, bitmap.getPixel(0, 0));
                    double[] converted = NativeHooks.convertMotionEvent(event);
                    assertNotNull(converted);
                    assertEquals(i, converted[converted.length - 5], 0);
                    return null;
                }));
            }
            for (Future<Void> use : uses) use.get(30, TimeUnit.SECONDS);
        } finally {
            pool.shutdownNow();
            for (long pen : pens) KelvoPenManager.native_destroyPen(pen);
        }
    }
}
