package com.orvane.android.sdk.pen.pen;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.graphics.Bitmap;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.Test;

/**
 * Views on several Java threads, each with its own pen: every round gives the
 * pen a bitmap of another size and draws a stroke into it, while the other
 * pens do the same. All of them share the bridge's canvas pool and the render
 * thread. Each stroke must reach its bitmap; the VM must survive.
 */
public class KelvoPenThreadsTest {
    private static final int PAPER = 0xFFFFFFFF;
    private static final int INK = 0xFF1E4FC8;
    private static final int MAX_ROUNDS = 1000;
    private static final int MIN_ROUNDS = 20;
    private static final long SECONDS = 8;

    /** One view's thread; the rounds drawn, or the first that failed. */
    private static Callable<String> view(int thread, long deadlineNanos) {
        return () -> {
            long pen = KelvoPenManager.native_createPen(KelvoPenManagerTest.INK_PEN);
            if (pen == 0) return "no pen";
            try {
                KelvoPen.native_setColor(pen, INK);
                KelvoPen.native_setSize(pen, 4.0f);
                int rounds = 0;
                for (int i = 0; i < MAX_ROUNDS && System.nanoTime() < deadlineNanos; i++) {
                    int width = 40 + (i + thread) % 7, height = 30 + (i + 2 * thread) % 5;
                    Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
                    bitmap.eraseColor(PAPER);
                    if (!KelvoPen.native_setBitmap(pen, bitmap)) return "setBitmap failed at round " + i;
                    float y = height / 2f;
                    long down = 1000 + i * 100L;
                    KelvoMotionEvent[] stroke = {
                        KelvoMotionEvent.obtain(down, down, KelvoMotionEvent.ACTION_DOWN, 6, y, 1.0f),
                        KelvoMotionEvent.obtain(down, down + 12, KelvoMotionEvent.ACTION_MOVE, 10, y, 1.0f),
                        KelvoMotionEvent.obtain(down, down + 16, KelvoMotionEvent.ACTION_UP, 30, y, 1.0f),
                    };
                    stroke[1].addBatch(down + 14, 22, y, 1.0f);
                    for (KelvoMotionEvent event : stroke) {
                        boolean drawn = KelvoPen.native_draw(pen, event, new RectF(), bitmap);
                        event.recycle();
                        if (!drawn) return "draw failed at round " + i;
                    }
                    if (bitmap.getPixel(18, (int) y) != INK) return "no ink at round " + i;
                    rounds++;
                }
                return rounds >= MIN_ROUNDS ? "" : "only " + rounds + " rounds";
            } finally {
                KelvoPenManager.native_destroyPen(pen);
            }
        };
    }

    private static void drawOnThreads(int pens) throws Exception {
        AtomicBoolean stop = new AtomicBoolean();
        List<Thread> spinners = new ArrayList<>();
        for (int s = 0; s < 2; s++) {
            Thread spinner = new Thread(() -> {
                while (!stop.get()) Thread.yield();
            });
            spinner.start();
            spinners.add(spinner);
        }
        ExecutorService views = Executors.newFixedThreadPool(pens);
        try {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(SECONDS);
            List<Future<String>> outcomes = new ArrayList<>();
            for (int t = 0; t < pens; t++) outcomes.add(views.submit(view(t, deadline)));
            for (int t = 0; t < pens; t++) {
                assertEquals("pen " + t, "", outcomes.get(t).get(60, TimeUnit.SECONDS));
            }
        } finally {
            views.shutdownNow();
            stop.set(true);
            for (Thread spinner : spinners) spinner.join();
        }
    }

    @Test
    public void twoPensOnTwoThreadsEachInkEveryRound() throws Exception {
        drawOnThreads(2);
    }

    @Test
    public void fourPensOnFourThreadsEachInkEveryRound() throws Exception {
        drawOnThreads(4);
    }
}
