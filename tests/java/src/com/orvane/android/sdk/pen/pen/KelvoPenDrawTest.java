package com.orvane.android.sdk.pen.pen;

import static com.orvane.android.sdk.pen.testing.NativeHooks.DEBUG;
import static com.orvane.android.sdk.pen.testing.NativeHooks.ERROR;
import static com.orvane.android.sdk.pen.testing.NativeHooks.line;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.graphics.Bitmap;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.testing.NativeHooks;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.lang.ref.WeakReference;
import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** Drawing with the sample ink pen through the natives, into a Java bitmap. */
public class KelvoPenDrawTest {
    private static final String DRAW =
            "static jboolean Kelvo::KelvoPenGlue::draw(JNIEnv *, jclass, jlong, jobject, jobject, jobject)";
    private static final String SET_BITMAP = "static jboolean Kelvo::KelvoPenGlue::setBitmap(JNIEnv *, jclass, jlong, jobject)";
    private static final int WIDTH = 200;
    private static final int HEIGHT = 120;
    private static final int PAPER = 0xFFFFFFFF;
    private static final int INK = 0xFF1E4FC8;
    private static final long DOWN = 1000;

    private long mPen;
    private Bitmap mBitmap;

    @Before
    public void setUp() {
        NativeHooks.clearLog();
        NativeHooks.clearError();
        mPen = KelvoPenManager.native_createPen(KelvoPenManagerTest.INK_PEN);
        assertNotEquals(0, mPen);
        assertTrue(KelvoPen.native_setColor(mPen, INK));
        assertTrue(KelvoPen.native_setSize(mPen, 8.0f));
        mBitmap = Bitmap.createBitmap(WIDTH, HEIGHT, Bitmap.Config.ARGB_8888);
        mBitmap.eraseColor(PAPER);
    }

    @After
    public void tearDown() {
        if (mPen != 0) KelvoPenManager.native_destroyPen(mPen);
    }

    // A stroke along y = 60 from x = 20 to x = 180: a down, moves of three
    // samples each (two historical), an up.
    static List<KelvoMotionEvent> horizontalStroke() {
        List<KelvoMotionEvent> events = new ArrayList<>();
        events.add(KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_DOWN, 20, 60, 1.0f, 0, 0,
                KelvoMotionEvent.TOOL_TYPE_STYLUS));
        float x = 20;
        long t = DOWN;
        for (int e = 0; e < 10; e++) {
            int action = e == 9 ? KelvoMotionEvent.ACTION_UP : KelvoMotionEvent.ACTION_MOVE;
            KelvoMotionEvent event = null;
            for (int s = 0; s < 3; s++) {
                x += 160f / 30;
                t += 4;
                if (event == null) {
                    event = KelvoMotionEvent.obtain(DOWN, t, action, x, 60, 1.0f, 0, 0, KelvoMotionEvent.TOOL_TYPE_STYLUS);
                } else {
                    event.addBatch(t, x, 60, 1.0f);
                }
            }
            events.add(event);
        }
        return events;
    }

    private static boolean allPaper(Bitmap bitmap) {
        for (int y = 0; y < bitmap.getHeight(); y++) {
            for (int x = 0; x < bitmap.getWidth(); x++) {
                if (bitmap.getPixel(x, y) != PAPER) return false;
            }
        }
        return true;
    }

    @Test
    public void strokeReachesTheJavaBitmapAtTheUpEvent() {
        // What earlier tests handed to the render thread, and what the pool
        // held back for their threads (a timeout runs a test on its own), is
        // gone first.
        NativeHooks.settleCanvasPool();
        assertTrue(NativeHooks.waitForRenderIdle());
        int canvases = NativeHooks.liveCanvases();
        int gpuBitmaps = NativeHooks.liveGpuBitmaps();
        int pixelCopies = NativeHooks.liveBitmapObjects();
        int events = NativeHooks.liveMotionEvents();

        assertTrue(KelvoPen.native_setBitmap(mPen, mBitmap));
        assertTrue(NativeHooks.hasRenderThread());
        assertEquals("KelvoPenGlue setBitmap", NativeHooks.canvasBitmapName(mPen, false));

        List<RectF> updates = new ArrayList<>();
        List<KelvoMotionEvent> stroke = horizontalStroke();
        for (KelvoMotionEvent event : stroke) {
            RectF update = new RectF();
            assertTrue(KelvoPen.native_draw(mPen, event, update, mBitmap));
            // The pen may smooth its input, so a rectangle need not hold the
            // event's own samples; it lies on the stroke's band.
            assertFalse(update.isEmpty());
            assertTrue(update.toString(), update.top <= 60 && 60 <= update.bottom);
            if (event.getAction() != KelvoMotionEvent.ACTION_UP) {
                assertTrue("moves must not touch the Java bitmap", allPaper(mBitmap));
            }
            updates.add(update);
        }

        // On the path: the pen colour; far from it: untouched paper.
        for (int x = 30; x <= 170; x += 10) {
            assertEquals("at " + x, INK, mBitmap.getPixel(x, 60));
        }
        int[][] far = {{0, 0}, {100, 10}, {100, 110}, {5, 60}, {199, 60}, {199, 119}};
        for (int[] p : far) assertEquals(PAPER, mBitmap.getPixel(p[0], p[1]));
        // Every changed pixel lies inside some update rectangle.
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                if (mBitmap.getPixel(x, y) == PAPER) continue;
                boolean covered = false;
                for (RectF r : updates) covered |= r.left <= x && x < r.right && r.top <= y && y < r.bottom;
                assertTrue("(" + x + ", " + y + ") outside every update rectangle", covered);
            }
        }

        List<String> log = NativeHooks.log();
        assertTrue(log.contains(line(DEBUG, "PenGlue", "KelvoPenGlue " + SET_BITMAP)));
        assertTrue(log.contains(line(DEBUG, "PenGlue", "KelvoPenGlue " + SET_BITMAP + " end")));
        assertEquals(stroke.size(), log.stream().filter(l -> l.equals(line(DEBUG, "PenGlue", "KelvoPenGlue " + DRAW))).count());
        assertEquals(stroke.size(), log.stream().filter(l -> l.equals(line(DEBUG, "PenGlue", "KelvoPenGlue " + DRAW + " end"))).count());

        for (KelvoMotionEvent event : stroke) event.recycle();
        assertTrue(KelvoPenManager.native_destroyPen(mPen));
        mPen = 0;
        assertTrue(NativeHooks.waitForRenderIdle());
        assertEquals(canvases, NativeHooks.liveCanvases());
        assertEquals(gpuBitmaps, NativeHooks.liveGpuBitmaps());
        assertEquals(pixelCopies, NativeHooks.liveBitmapObjects());
        assertEquals(events, NativeHooks.liveMotionEvents());
    }

    @Test
    public void redrawCopiesTheCanvasOnEveryCall() {
        assertTrue(KelvoPen.native_setBitmap(mPen, mBitmap));
        KelvoMotionEvent move = KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_MOVE, 100, 60, 1.0f);
        RectF update = new RectF();
        assertTrue(KelvoPen.native_redraw(mPen, move, update, mBitmap));
        assertEquals(INK, mBitmap.getPixel(100, 60));
        assertFalse(update.isEmpty());
    }

    @Test
    public void bitmapThatCannotTakeTheCopy() {
        assertTrue(KelvoPen.native_setBitmap(mPen, mBitmap));
        // Recycled: still drawn, the rectangle still filled, nothing copied.
        Bitmap recycled = Bitmap.createBitmap(WIDTH, HEIGHT, Bitmap.Config.ARGB_8888);
        recycled.recycle();
        KelvoMotionEvent up = KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_UP, 50, 50, 1.0f);
        RectF update = new RectF();
        assertTrue(KelvoPen.native_draw(mPen, up, update, recycled));
        assertFalse(update.isEmpty());
        assertTrue(KelvoPen.native_draw(mPen, up, null, null));
    }

    private static int patternAt(int x, int y) {
        return 0xFF000000 | (x << 12) | y;
    }

    // The canvas holds a pattern (the pixels given to setBitmap; the up event
    // is drawn far off it). A Java bitmap of any size gets the part both
    // share, at the same coordinates, and keeps its own pixels elsewhere.
    @Test
    public void canvasReachesJavaBitmapsOfEverySize() {
        final int width = 64;
        final int height = 32;
        final int marker = 0xFF5A5A5A;
        Bitmap pattern = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) pattern.setPixel(x, y, patternAt(x, y));
        }
        assertTrue(KelvoPen.native_setBitmap(mPen, pattern));
        KelvoMotionEvent up = KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_UP, -500, -500, 1.0f);
        int lentBefore = NativeHooks.lentJavaBuffers();
        int[][] sizes = {{width, height}, {100, 100}, {20, 10}, {30, 50}, {90, 8}, {1, 1}};
        for (int[] size : sizes) {
            String name = size[0] + "x" + size[1];
            Bitmap target = Bitmap.createBitmap(size[0], size[1], Bitmap.Config.ARGB_8888);
            target.eraseColor(marker);
            assertTrue(name, KelvoPen.native_draw(mPen, up, new RectF(), target));
            for (int y = 0; y < size[1]; y++) {
                for (int x = 0; x < size[0]; x++) {
                    int expected = x < width && y < height ? patternAt(x, y) : marker;
                    assertEquals(name + " at (" + x + ", " + y + ")", expected, target.getPixel(x, y));
                }
            }
            assertEquals(name + ": the lend ends with the call", lentBefore, NativeHooks.lentJavaBuffers());
        }
    }

    // Another Java thread recycles the bitmap an up event copies into, and
    // collects its pixels, while the copy waits for the render thread. The
    // copy either fails or finishes into pixels still allocated; the process
    // survives, and the pixels go once the call is over.
    @Test(timeout = 60000)
    public void bitmapRecycledDuringTheUpEventsCopy() throws Exception {
        // Large enough that the allocator gives freed pixels back to the
        // system: a write into them after the collection is a crash.
        final int side = 4096;
        Bitmap canvas = Bitmap.createBitmap(side, side, Bitmap.Config.ARGB_8888);
        canvas.eraseColor(PAPER);
        assertTrue(KelvoPen.native_setBitmap(mPen, canvas));
        canvas = null;
        assertTrue(NativeHooks.waitForRenderIdle());
        Bitmap target = Bitmap.createBitmap(side, side, Bitmap.Config.ARGB_8888);
        Field bufferField = Bitmap.class.getDeclaredField("mBuffer");
        bufferField.setAccessible(true);
        WeakReference<Object> pixels = new WeakReference<>(bufferField.get(target));
        KelvoMotionEvent up = KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_UP, 50, 50, 1.0f);
        int lentBefore = NativeHooks.lentJavaBuffers();

        assertTrue(NativeHooks.holdRenderThread());
        FutureTask<Boolean> draw = new FutureTask<>(() -> KelvoPen.native_draw(mPen, up, new RectF(), target));
        Thread drawer = new Thread(draw, "drawer");
        try {
            drawer.start();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
            while (NativeHooks.readersWaiting() == 0 && System.nanoTime() < deadline) Thread.sleep(1);
            assertEquals("the copy waits for the held render thread", 1, NativeHooks.readersWaiting());
            target.recycle();
            // Collected as soon as nothing holds them; kept, the wait ends
            // well before the copy's own limit on its wait.
            deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(1500);
            while (pixels.get() != null && System.nanoTime() < deadline) {
                System.gc();
                Thread.sleep(10);
            }
            Thread.sleep(100);  // time for a collected buffer's memory to be freed
        } finally {
            NativeHooks.releaseRenderThread();
        }
        draw.get(30, TimeUnit.SECONDS);  // true or false: either is an answer
        drawer.join();
        assertEquals("the lend ends with the call", lentBefore, NativeHooks.lentJavaBuffers());
    }

    @Test
    public void upWithoutCanvas() {
        KelvoMotionEvent up = KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_UP, 50, 50, 1.0f);
        RectF update = new RectF(1, 2, 3, 4);
        assertFalse(KelvoPen.native_draw(mPen, up, update, mBitmap));
        assertTrue(NativeHooks.log().contains(line(ERROR, "PenGlue", "KelvoPen " + DRAW + " canvas NULL")));
        NativeHooks.clearLog();
        assertFalse(KelvoPen.native_preview_draw(mPen, up, update, mBitmap));
        assertTrue(NativeHooks.log().stream().noneMatch(l -> l.startsWith(ERROR + "/")));
        assertTrue(allPaper(mBitmap));
        assertFalse(KelvoPen.native_draw(mPen, null, update, mBitmap));
    }

    @Test
    public void previewDrawsIntoItsOwnBitmap() {
        Bitmap preview = Bitmap.createBitmap(120, 40, Bitmap.Config.ARGB_8888);
        assertTrue(KelvoPen.native_preview_setBitmap(mPen, preview));
        assertEquals("KelvoPenGlue preview_setBitmap", NativeHooks.canvasBitmapName(mPen, true));
        KelvoMotionEvent up = KelvoMotionEvent.obtain(DOWN, DOWN, KelvoMotionEvent.ACTION_UP, 0, 0, 1.0f);
        RectF update = new RectF();
        assertTrue(KelvoPen.native_preview_draw(mPen, up, update, preview));
        assertFalse(update.isEmpty());
        int inked = 0;
        for (int y = 0; y < 40; y++) {
            for (int x = 0; x < 120; x++) {
                if (preview.getPixel(x, y) != 0) inked++;
            }
        }
        assertTrue("preview drew nothing", inked > 0);
        assertTrue(allPaper(mBitmap));  // the stroke drawable's target is another one
    }
}
