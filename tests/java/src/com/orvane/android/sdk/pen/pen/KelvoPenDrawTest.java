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
import java.util.ArrayList;
import java.util.List;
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
    private static List<KelvoMotionEvent> horizontalStroke() {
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
        // What earlier tests handed to the render thread is gone first.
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

        // A bitmap of another size than the canvas gets the part both share,
        // laid out in its own width.
        Bitmap small = Bitmap.createBitmap(60, 70, Bitmap.Config.ARGB_8888);
        assertTrue(KelvoPen.native_draw(mPen, up, update, small));
        assertEquals(INK, small.getPixel(50, 50));
        assertEquals(PAPER, small.getPixel(10, 65));
        Bitmap large = Bitmap.createBitmap(WIDTH + 50, HEIGHT + 30, Bitmap.Config.ARGB_8888);
        assertTrue(KelvoPen.native_draw(mPen, up, update, large));
        assertEquals(INK, large.getPixel(50, 50));
        assertEquals(PAPER, large.getPixel(WIDTH - 1, HEIGHT - 1));
        assertEquals(0, large.getPixel(WIDTH, 10));
        assertEquals(0, large.getPixel(10, HEIGHT));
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
