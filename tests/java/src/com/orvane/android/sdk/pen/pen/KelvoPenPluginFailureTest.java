package com.orvane.android.sdk.pen.pen;

import static com.orvane.android.sdk.pen.testing.NativeHooks.ERROR;
import static com.orvane.android.sdk.pen.testing.NativeHooks.INFO;
import static com.orvane.android.sdk.pen.testing.NativeHooks.line;
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.graphics.Bitmap;
import android.graphics.PointF;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.testing.NativeHooks;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.function.LongFunction;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The VM survives the plug-ins it hosts: a pen whose constructor throws, a
 * pen that throws from any call a native makes into it, a twin that posts
 * its own code from OnDestroy, a pen without a queue whose drawables post
 * theirs. After each, an ink pen stroke inks exactly as a control run does;
 * the runner fails the class when the VM leaves an hs_err file.
 */
public class KelvoPenPluginFailureTest {
    private static final String PREFIX = "com.orvane.android.sdk.pen.pen.preload.";
    private static final int WIDTH = 200;
    private static final int HEIGHT = 120;
    private static final int PAPER = 0xFFFFFFFF;
    private static final int INK = 0xFF1E4FC8;
    private static final long DOWN = 1000;

    private static int[] sControl;

    @BeforeClass
    public static void drawTheControlStroke() {
        sControl = inkStroke();
        int inked = 0;
        for (int p : sControl) inked += p != PAPER ? 1 : 0;
        assertTrue("the control stroke inks", inked > 100);
    }

    @Before
    public void setUp() {
        NativeHooks.clearLog();
    }

    // The draw test's stroke: along y = 60 from x = 20 to x = 180.
    private static List<KelvoMotionEvent> stroke() {
        return KelvoPenDrawTest.horizontalStroke();
    }

    private static Bitmap paper() {
        Bitmap bitmap = Bitmap.createBitmap(WIDTH, HEIGHT, Bitmap.Config.ARGB_8888);
        bitmap.eraseColor(PAPER);
        return bitmap;
    }

    private static int[] pixels(Bitmap bitmap) {
        int[] pixels = new int[WIDTH * HEIGHT];
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) pixels[y * WIDTH + x] = bitmap.getPixel(x, y);
        }
        return pixels;
    }

    /** The sample ink pen's stroke, drawn into a fresh bitmap: its pixels. */
    private static int[] inkStroke() {
        long pen = KelvoPenManager.native_createPen(KelvoPenManagerTest.INK_PEN);
        assertNotEquals(0, pen);
        try {
            assertTrue(KelvoPen.native_setColor(pen, INK));
            assertTrue(KelvoPen.native_setSize(pen, 8.0f));
            Bitmap bitmap = paper();
            assertTrue(KelvoPen.native_setBitmap(pen, bitmap));
            for (KelvoMotionEvent event : stroke()) {
                assertTrue(KelvoPen.native_draw(pen, event, new RectF(), bitmap));
                event.recycle();
            }
            return pixels(bitmap);
        } finally {
            assertTrue(KelvoPenManager.native_destroyPen(pen));
        }
    }

    /** A fixture pen by library name, drawing into bitmap. */
    private static long fixturePen(String library, Bitmap bitmap) {
        long pen = KelvoPenManager.native_createPen(PREFIX + library);
        assertNotEquals(0, pen);
        assertTrue(KelvoPen.native_setBitmap(pen, bitmap));
        return pen;
    }

    private static void assertInkStrokeAsTheControl(String after) {
        assertArrayEquals("the ink pen after " + after, sControl, inkStroke());
    }

    // The error lines reporting the plug-in, tag "KelvoPlugin".
    private static List<String> reports() {
        List<String> reports = new ArrayList<>();
        String prefix = line(ERROR, "KelvoPlugin", "plug-in ");
        for (String l : NativeHooks.log()) {
            if (l.startsWith(prefix)) reports.add(l);
        }
        return reports;
    }

    private static void assertReported(String library, String what) {
        List<String> reports = reports();
        assertEquals(reports.toString(), 1, reports.size());
        String report = reports.get(0);
        assertTrue(report, report.contains("plug-in " + library + " (libKelvo" + library + ".so, pen " + PREFIX + library
                + ") threw "));
        assertTrue(report, report.contains(what));
    }

    // Polls the log: render-thread work reports after the call that posted it.
    private static void assertLogged(String expected) throws InterruptedException {
        long deadline = System.nanoTime() + 10_000_000_000L;
        while (!NativeHooks.wholeLog().contains(expected) && System.nanoTime() < deadline) {
            NativeHooks.waitForRenderIdle();
            Thread.sleep(5);
        }
        assertTrue(expected, NativeHooks.wholeLog().contains(expected));
    }

    @Test
    public void penWhoseConstructorThrows() {
        int count = KelvoPenManager.native_getPenCount();
        int live = NativeHooks.livePens();
        assertEquals(0, KelvoPenManager.native_createPen(PREFIX + "FountainPen"));
        assertEquals(count, KelvoPenManager.native_getPenCount());
        assertEquals(live, NativeHooks.livePens());
        assertReported("FountainPen",
                "threw std::runtime_error from createPenInst: \"FountainPen fixture: the constructor throws\"");
        assertInkStrokeAsTheControl("FountainPen");
    }

    private static final class Case {
        final String operation;  // InkPen2's name for the call that throws
        final LongFunction<Object> call;
        final Object failure;

        Case(String operation, LongFunction<Object> call, Object failure) {
            this.operation = operation;
            this.call = call;
            this.failure = failure;
        }
    }

    private static KelvoMotionEvent move() {
        return KelvoMotionEvent.obtain(DOWN, DOWN + 4, KelvoMotionEvent.ACTION_MOVE, 50, 60, 1.0f);
    }

    private static Bitmap small() {
        return Bitmap.createBitmap(8, 8, Bitmap.Config.ARGB_8888);
    }

    // Every native of the pen class that calls into the pen, with the call
    // InkPen2 is made to throw from, and the native's failure value.
    private static List<Case> cases() {
        List<Case> cases = new ArrayList<>();
        Bitmap target = paper();
        cases.add(new Case("Draw", p -> KelvoPen.native_draw(p, move(), new RectF(), target), false));
        cases.add(new Case("GetStrokeDrawableGL", p -> KelvoPen.native_draw(p, move(), new RectF(), target), false));
        cases.add(new Case("Redraw", p -> KelvoPen.native_redraw(p, move(), new RectF(), target), false));
        cases.add(new Case("GetCanvas", p -> KelvoPen.native_redraw(p, move(), new RectF(), target), false));
        cases.add(new Case("Preview.Draw", p -> KelvoPen.native_preview_draw(p, move(), new RectF(), target), false));
        cases.add(new Case("Preview.Redraw",
                p -> KelvoPen.native_preview_redraw(p, move(), new RectF(), target), false));
        cases.add(new Case("SetCanvas", p -> KelvoPen.native_setBitmap(p, paper()), false));
        cases.add(new Case("Preview.SetCanvas", p -> KelvoPen.native_preview_setBitmap(p, paper()), false));
        cases.add(new Case("GetReferenceBitmapSettable", p -> KelvoPen.native_setReferenceBitmap(p, small()), false));
        cases.add(new Case("SetReferenceBitmap", p -> KelvoPen.native_setReferenceBitmap(p, small()), false));
        cases.add(new Case("GetDepthMapBitmapSettable", p -> KelvoPen.native_setDepthMapBitmap(p, small()), false));
        cases.add(new Case("SetDepthMapBitmap", p -> KelvoPen.native_setDepthMapBitmap(p, small()), false));
        cases.add(new Case("GetPreviewDrawableGL", p -> KelvoPen.native_preview_setReferenceBitmap(p, small()),
                false));
        cases.add(new Case("GetPreviewDrawableGL", p -> KelvoPen.native_preview_setDepthMapBitmap(p, small()),
                false));
        cases.add(new Case("SetSize", p -> KelvoPen.native_setSize(p, 5.0f), false));
        cases.add(new Case("GetSize", KelvoPen::native_getSize, 0.0f));
        cases.add(new Case("GetMinSettingValue", KelvoPen::native_getMinSettingValue, 0.0f));
        cases.add(new Case("GetMaxSettingValue", KelvoPen::native_getMaxSettingValue, 0.0f));
        cases.add(new Case("SetColor", p -> KelvoPen.native_setColor(p, INK), false));
        cases.add(new Case("GetColor", KelvoPen::native_getColor, 0));
        cases.add(new Case("GetMorphable", p -> KelvoPen.native_setCurveEnabled(p, true), false));
        cases.add(new Case("IsCurveEnabled", KelvoPen::native_isCurveEnabled, false));
        cases.add(new Case("SetScreenResolution", p -> KelvoPen.native_setScreenResolution(p, 10, 10), false));
        cases.add(new Case("GetStrokeRect",
                p -> KelvoPen.native_getStrokeRect(p, new PointF[] {new PointF(10, 20)}, null, null, 5.0f, false,
                        null),
                new RectF(0, 0, 0, 0)));
        cases.add(new Case("SetAdvancedSetting", p -> KelvoPen.native_setAdvancedSetting(p, "2;"), false));
        cases.add(new Case("GetAdvancedSetting", KelvoPen::native_getAdvancedSetting, null));
        cases.add(new Case("GetPenAttribute", p -> KelvoPen.native_getPenAttribute(p, 2), false));
        cases.add(new Case("SetParticleDensity", p -> KelvoPen.native_setParticleDensity(p, 2), false));
        cases.add(new Case("GetParticleDensity", KelvoPen::native_getParticleDensity, 0));
        cases.add(new Case("SetParticleSize", p -> KelvoPen.native_setParticleSize(p, 2.0f), false));
        cases.add(new Case("GetParticleSize", KelvoPen::native_getParticleSize, 0.0f));
        cases.add(new Case("SetFixedWidth", p -> KelvoPen.native_setFixedWidth(p, 2.0f), false));
        cases.add(new Case("GetFixedWidth", KelvoPen::native_getFixedWidth, 0.0f));
        cases.add(new Case("SetFixedWidthEnabled", p -> KelvoPen.native_setFixedWidthEnabled(p, true), false));
        cases.add(new Case("IsFixedWidthEnabled", KelvoPen::native_isFixedWidthEnabled, false));
        return cases;
    }

    @Test
    public void penThatThrowsFromEveryCall() {
        Bitmap bitmap = paper();
        long pen = fixturePen("InkPen2", bitmap);
        assertTrue(KelvoPen.native_preview_setBitmap(pen, paper()));
        // Its stroke drawable's Draw throws (the fixture's default): every
        // event answers false, and the VM goes on.
        List<KelvoMotionEvent> events = stroke();
        for (KelvoMotionEvent event : events) {
            assertFalse(KelvoPen.native_draw(pen, event, new RectF(), bitmap));
            event.recycle();
        }
        assertEquals(events.size(), reports().size());
        for (Case c : cases()) {
            assertTrue(KelvoPen.native_setAdvancedSetting(pen, "throw=" + c.operation));
            NativeHooks.clearLog();
            Object result = c.call.apply(pen);
            assertEquals(c.operation, c.failure, result);
            List<String> reports = reports();
            assertEquals(c.operation + ": " + reports, 1, reports.size());
            assertTrue(reports.get(0), reports.get(0).contains("\"InkPen2 fixture: " + c.operation + " throws\""));
        }
        assertTrue(KelvoPen.native_setAdvancedSetting(pen, "throw=none"));
        assertTrue(KelvoPen.native_setSize(pen, 5.0f));
        assertTrue(KelvoPenManager.native_destroyPen(pen));
        assertInkStrokeAsTheControl("InkPen2");
    }

    // SelectPen's twin posts from OnDestroy a task of its library, which posts
    // the next, four generations deep: each runs, the library mapped.
    @Test
    public void twinThatPostsFromItsOnDestroy() throws InterruptedException {
        Bitmap bitmap = paper();
        long pen = fixturePen("SelectPen", bitmap);
        for (KelvoMotionEvent event : stroke()) {
            assertTrue(KelvoPen.native_draw(pen, event, new RectF(), bitmap));
            event.recycle();
        }
        assertTrue(KelvoPen.native_setAdvancedSetting(pen, "teardown=4"));
        assertTrue(KelvoPenManager.native_destroyPen(pen));
        assertInkStrokeAsTheControl("SelectPen");
        for (int g = 1; g <= 4; g++) assertLogged(line(INFO, "SelectPen", "teardown task " + g + " of 4 ran"));
        assertInkStrokeAsTheControl("SelectPen's teardown");
    }

    // Pencil2 reports no queue, yet its drawable's batches and its twin's end
    // are queued on the render thread, held while the pen is destroyed.
    @Test
    public void penWithoutQueueWhoseDrawablesPost() throws InterruptedException {
        Bitmap bitmap = paper();
        long pen = fixturePen("Pencil2", bitmap);
        List<KelvoMotionEvent> events = stroke();
        assertTrue(NativeHooks.holdRenderThread());
        try {
            for (KelvoMotionEvent event : events) {
                // Moves only: an up would wait for the held thread to copy.
                if (event.getAction() != KelvoMotionEvent.ACTION_UP) {
                    assertTrue(KelvoPen.native_draw(pen, event, new RectF(), bitmap));
                }
            }
            assertTrue(KelvoPenManager.native_destroyPen(pen));
        } finally {
            NativeHooks.releaseRenderThread();
        }
        for (KelvoMotionEvent event : events) event.recycle();
        assertInkStrokeAsTheControl("Pencil2");
        assertLogged(line(INFO, "Pencil2", "teardown task 1 of 1 ran"));
        long batches = NativeHooks.wholeLog().stream()
                .filter(l -> Objects.equals(l, line(INFO, "Pencil2", "batch ran"))).count();
        assertEquals(events.size() - 1, batches);
    }
}
