package com.orvane.android.sdk.pen.pen;

import static com.orvane.android.sdk.pen.testing.NativeHooks.DEBUG;
import static com.orvane.android.sdk.pen.testing.NativeHooks.ERROR;
import static com.orvane.android.sdk.pen.testing.NativeHooks.line;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import android.graphics.Bitmap;
import android.graphics.PointF;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.testing.NativeHooks;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.LongFunction;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** The pen's settings, bitmap setters and stroke rectangle, and the handle rule. */
public class KelvoPenSettingsTest {
    private static final String MARKER3 = "com.orvane.android.sdk.pen.pen.preload.Marker3";
    private static final String STROKE_RECT = "static jobject Kelvo::KelvoPenGlue::getStrokeRect(JNIEnv *, jclass, jlong, "
            + "jobjectArray, jfloatArray, jintArray, jfloat, jboolean, jstring)";
    private static final RectF NONE = new RectF(0, 0, 0, 0);

    private long mInk;
    private final List<Long> mMade = new ArrayList<>();

    private long make(String name) {
        long handle = KelvoPenManager.native_createPen(name);
        assertNotEquals(name, 0, handle);
        mMade.add(handle);
        return handle;
    }

    private static Bitmap bitmap() {
        Bitmap b = Bitmap.createBitmap(16, 16, Bitmap.Config.ARGB_8888);
        b.eraseColor(0xFF808080);
        return b;
    }

    private static Bitmap recycled() {
        Bitmap b = bitmap();
        b.recycle();
        return b;
    }

    @Before
    public void setUp() {
        mInk = make(KelvoPenManagerTest.INK_PEN);
        NativeHooks.clearLog();
        NativeHooks.clearError();
    }

    @After
    public void tearDown() {
        for (long h : mMade) KelvoPenManager.native_destroyPen(h);
    }

    // Every native that takes a handle, with its failure value.
    private static Map<String, LongFunction<Object>> penMethods() {
        KelvoMotionEvent up = KelvoMotionEvent.obtain(0, 0, KelvoMotionEvent.ACTION_UP, 5, 5, 1.0f);
        Bitmap b = bitmap();
        PointF[] points = {new PointF(10, 20)};
        Map<String, LongFunction<Object>> m = new LinkedHashMap<>();
        m.put("draw", h -> KelvoPen.native_draw(h, up, new RectF(), b));
        m.put("redraw", h -> KelvoPen.native_redraw(h, up, new RectF(), b));
        m.put("preview_draw", h -> KelvoPen.native_preview_draw(h, up, new RectF(), b));
        m.put("preview_redraw", h -> KelvoPen.native_preview_redraw(h, up, new RectF(), b));
        m.put("setBitmap", h -> KelvoPen.native_setBitmap(h, b));
        m.put("setReferenceBitmap", h -> KelvoPen.native_setReferenceBitmap(h, b));
        m.put("setDepthMapBitmap", h -> KelvoPen.native_setDepthMapBitmap(h, b));
        m.put("preview_setBitmap", h -> KelvoPen.native_preview_setBitmap(h, b));
        m.put("preview_setReferenceBitmap", h -> KelvoPen.native_preview_setReferenceBitmap(h, b));
        m.put("preview_setDepthMapBitmap", h -> KelvoPen.native_preview_setDepthMapBitmap(h, b));
        m.put("setSize", h -> KelvoPen.native_setSize(h, 4));
        m.put("getSize", h -> KelvoPen.native_getSize(h));
        m.put("getMinSettingValue", h -> KelvoPen.native_getMinSettingValue(h));
        m.put("getMaxSettingValue", h -> KelvoPen.native_getMaxSettingValue(h));
        m.put("setColor", h -> KelvoPen.native_setColor(h, 0xFF000000));
        m.put("getColor", h -> KelvoPen.native_getColor(h));
        m.put("setCurveEnabled", h -> KelvoPen.native_setCurveEnabled(h, true));
        m.put("isCurveEnabled", h -> KelvoPen.native_isCurveEnabled(h));
        m.put("setEraserEnabled", h -> KelvoPen.native_setEraserEnabled(h, true));
        m.put("isEraserEnabled", h -> KelvoPen.native_isEraserEnabled(h));
        m.put("setScreenResolution", h -> KelvoPen.native_setScreenResolution(h, 100, 100));
        m.put("getStrokeRect", h -> KelvoPen.native_getStrokeRect(h, points, null, null, 5, false, null));
        m.put("setAdvancedSetting", h -> KelvoPen.native_setAdvancedSetting(h, "2;"));
        m.put("getAdvancedSetting", h -> KelvoPen.native_getAdvancedSetting(h));
        m.put("getPenAttribute", h -> KelvoPen.native_getPenAttribute(h, 1));
        m.put("command", h -> KelvoPen.native_command(h, 1, new ArrayList<>()));
        m.put("setParticleDensity", h -> KelvoPen.native_setParticleDensity(h, 3));
        m.put("getParticleDensity", h -> KelvoPen.native_getParticleDensity(h));
        m.put("setParticleSize", h -> KelvoPen.native_setParticleSize(h, 3));
        m.put("getParticleSize", h -> KelvoPen.native_getParticleSize(h));
        m.put("setFixedWidth", h -> KelvoPen.native_setFixedWidth(h, 3));
        m.put("getFixedWidth", h -> KelvoPen.native_getFixedWidth(h));
        m.put("setFixedWidthEnabled", h -> KelvoPen.native_setFixedWidthEnabled(h, true));
        m.put("isFixedWidthEnabled", h -> KelvoPen.native_isFixedWidthEnabled(h));
        return m;
    }

    private static boolean isFailureValue(Object value) {
        return value == null || Boolean.FALSE.equals(value) || Integer.valueOf(0).equals(value)
                || Float.valueOf(0.0f).equals(value) || NONE.equals(value);
    }

    @Test
    public void handlesThatAreNotLivePensFailEveryMethod() {
        long destroyed = KelvoPenManager.native_createPen(KelvoPenManagerTest.INK_PEN);
        KelvoPenManager.native_destroyPen(destroyed);
        long[] handles = {0, destroyed, 0x7f00dead0000L, -1};
        Map<String, LongFunction<Object>> methods = penMethods();
        assertEquals(34, methods.size());
        for (long handle : handles) {
            for (Map.Entry<String, LongFunction<Object>> method : methods.entrySet()) {
                NativeHooks.clearError();
                Object value = method.getValue().apply(handle);
                String what = method.getKey() + " with handle " + Long.toHexString(handle);
                assertTrue(what + " gave " + value, isFailureValue(value));
                assertEquals(what, 6, NativeHooks.lastError());
            }
        }
        assertTrue(KelvoPen.native_close());
        assertTrue(NativeHooks.log().contains(line(ERROR, "PenGlue", "_pen is null")));
        assertTrue(NativeHooks.log().contains(
                line(DEBUG, "PenGlue", "KelvoPenGlue static jboolean Kelvo::KelvoPenGlue::close(JNIEnv *, jclass)")));
    }

    @Test
    public void settingsReachThePen() {
        assertTrue(KelvoPen.native_setSize(mInk, 12.5f));
        assertEquals(12.5f, KelvoPen.native_getSize(mInk), 0.0f);
        assertEquals(1.0f, KelvoPen.native_getMinSettingValue(mInk), 0.0f);
        assertEquals(72.0f, KelvoPen.native_getMaxSettingValue(mInk), 0.0f);
        assertTrue(KelvoPen.native_setColor(mInk, 0x80FF0000));
        assertEquals(0x80FF0000, KelvoPen.native_getColor(mInk));
        assertTrue(KelvoPen.native_setParticleDensity(mInk, 7));
        assertEquals(7, KelvoPen.native_getParticleDensity(mInk));
        assertTrue(KelvoPen.native_setParticleSize(mInk, 2.5f));
        assertEquals(2.5f, KelvoPen.native_getParticleSize(mInk), 0.0f);
        assertTrue(KelvoPen.native_setScreenResolution(mInk, 1080, 1920));
        assertTrue(KelvoPen.native_getPenAttribute(mInk, 1));
        assertFalse(KelvoPen.native_getPenAttribute(mInk, 5));
        assertFalse(KelvoPen.native_setEraserEnabled(mInk, true));
        assertFalse(KelvoPen.native_isEraserEnabled(mInk));
        assertNull(KelvoPen.native_command(mInk, 0, new ArrayList<>()));

        // The pen keeps only the version of its advanced setting.
        assertTrue(KelvoPen.native_setAdvancedSetting(mInk, "3;smooth"));
        assertEquals("3;", KelvoPen.native_getAdvancedSetting(mInk));
        assertTrue(KelvoPen.native_setAdvancedSetting(mInk, null));
        assertEquals("1;", KelvoPen.native_getAdvancedSetting(mInk));
        NativeHooks.clearError();
        assertFalse(KelvoPen.native_setAdvancedSetting(mInk, "\uDC00"));
        assertEquals(6, NativeHooks.lastError());
        assertEquals("1;", KelvoPen.native_getAdvancedSetting(mInk));
        assertTrue(NativeHooks.log().contains(line(ERROR, "PenGlue", "static jboolean "
                + "Kelvo::KelvoPenGlue::setAdvancedSetting(JNIEnv *, jclass, jlong, jstring) String creation failed")));
        String[] entryLogged = {"setSize(JNIEnv *, jclass, jlong, jfloat)", "setColor(JNIEnv *, jclass, jlong, jint)",
            "setScreenResolution(JNIEnv *, jclass, jlong, jint, jint)"};
        for (String s : entryLogged) {
            assertTrue(s, NativeHooks.log().contains(
                    line(DEBUG, "PenGlue", "KelvoPenGlue static jboolean Kelvo::KelvoPenGlue::" + s)));
        }
    }

    @Test
    public void penWithoutMorphingAcceptsCurveAndFixedWidthSetters() {
        assertTrue(KelvoPen.native_setCurveEnabled(mInk, true));
        assertFalse(KelvoPen.native_isCurveEnabled(mInk));
        assertTrue(KelvoPen.native_setFixedWidth(mInk, 9));
        assertEquals(0.0f, KelvoPen.native_getFixedWidth(mInk), 0.0f);
        assertTrue(KelvoPen.native_setFixedWidthEnabled(mInk, true));
        assertFalse(KelvoPen.native_isFixedWidthEnabled(mInk));
        assertEquals(0, NativeHooks.lastError());
    }

    @Test
    public void penWithoutDrawablesFailsTheCallsThatNeedThem() {
        long plain = make(MARKER3);
        String[] needDrawables = {"draw", "redraw", "preview_draw", "preview_redraw", "setBitmap", "setReferenceBitmap",
            "setDepthMapBitmap", "preview_setBitmap", "preview_setReferenceBitmap", "preview_setDepthMapBitmap"};
        Map<String, LongFunction<Object>> methods = penMethods();
        for (String name : needDrawables) {
            NativeHooks.clearError();
            assertEquals(name, Boolean.FALSE, methods.get(name).apply(plain));
            assertEquals(name, 6, NativeHooks.lastError());
        }
    }

    @Test
    public void referenceAndDepthMapSettersWithoutTargets() {
        String missing = " GetReferenceBitmapSettable return null";
        Object[][] cases = {
            // name, error log of a missing target (null: none)
            {"setReferenceBitmap", "setReferenceBitmap" + missing},
            {"setDepthMapBitmap", null},
            {"preview_setReferenceBitmap", "preview_setReferenceBitmap" + missing},
            {"preview_setDepthMapBitmap", "preview_setDepthMapBitmap GetDepthMapBitmapSettable return null"},
        };
        // Copies made by earlier tests go on the render thread.
        assertTrue(NativeHooks.waitForRenderIdle());
        int pixelCopies = NativeHooks.liveBitmapObjects();
        for (Object[] c : cases) {
            String name = (String) c[0];
            for (Bitmap source : new Bitmap[] {bitmap(), recycled(), null}) {
                NativeHooks.clearLog();
                NativeHooks.clearError();
                boolean result = name.equals("setReferenceBitmap") ? KelvoPen.native_setReferenceBitmap(mInk, source)
                        : name.equals("setDepthMapBitmap") ? KelvoPen.native_setDepthMapBitmap(mInk, source)
                        : name.equals("preview_setReferenceBitmap") ? KelvoPen.native_preview_setReferenceBitmap(mInk, source)
                        : KelvoPen.native_preview_setDepthMapBitmap(mInk, source);
                assertFalse(name, result);
                assertEquals(name, 6, NativeHooks.lastError());
                List<String> errors = new ArrayList<>();
                for (String l : NativeHooks.log()) {
                    if (l.startsWith(ERROR + "/")) errors.add(l);
                }
                // Only a bitmap that converts gets as far as asking for the target.
                boolean converts = source != null && !source.isRecycled();
                List<String> expected = new ArrayList<>();
                if (converts && c[1] != null) expected.add(line(ERROR, "PenGlue", (String) c[1]));
                assertEquals(name + " " + source, expected, errors);
                assertTrue(NativeHooks.log().contains(line(DEBUG, "PenGlue", "KelvoPenGlue static jboolean "
                        + "Kelvo::KelvoPenGlue::" + name + "(JNIEnv *, jclass, jlong, jobject)")));
            }
        }
        assertEquals(pixelCopies, NativeHooks.liveBitmapObjects());
    }

    @Test
    public void setBitmapThatCannotBeConvertedKeepsTheCanvas() {
        assertTrue(KelvoPen.native_setBitmap(mInk, bitmap()));
        long canvas = NativeHooks.canvasOf(mInk, false);
        assertNotEquals(0, canvas);
        NativeHooks.clearLog();
        for (Bitmap source : new Bitmap[] {recycled(), null}) {
            NativeHooks.clearError();
            assertFalse(KelvoPen.native_setBitmap(mInk, source));
            assertEquals(6, NativeHooks.lastError());
            assertEquals(canvas, NativeHooks.canvasOf(mInk, false));
            assertFalse(KelvoPen.native_preview_setBitmap(mInk, source));
            assertEquals(6, NativeHooks.lastError());
        }
        // The preview form logs its end on the failure path as well.
        assertTrue(NativeHooks.log().contains(line(DEBUG, "PenGlue",
                "KelvoPenGlue static jboolean Kelvo::KelvoPenGlue::preview_setBitmap(JNIEnv *, jclass, jlong, jobject) end")));
        assertFalse(NativeHooks.log().contains(line(DEBUG, "PenGlue",
                "KelvoPenGlue static jboolean Kelvo::KelvoPenGlue::setBitmap(JNIEnv *, jclass, jlong, jobject) end")));
    }

    @Test
    public void strokeRectangle() {
        PointF[] one = {new PointF(10, 20)};
        PointF[] three = {new PointF(10, 20), new PointF(40, 5), new PointF(25, 30)};
        Object[][] cases = {
            // points, pressures, timestamps, size, expected
            {null, null, null, 5f, NONE},
            {one, null, null, 5f, new RectF(5, 15, 15, 25)},
            {three, new float[] {0.5f}, new int[] {1}, 2f, new RectF(8, 3, 42, 32)},
            {three, new float[0], new int[] {1, 2, 3, 4, 5}, 0f, new RectF(10, 5, 40, 30)},
            {new PointF[0], new float[] {1}, null, 5f, NONE},
        };
        for (Object[] c : cases) {
            RectF r = KelvoPen.native_getStrokeRect(mInk, (PointF[]) c[0], (float[]) c[1], (int[]) c[2], (Float) c[3],
                    false, "text");
            assertEquals(c[4], r);
        }
        assertTrue(NativeHooks.log().contains(line(DEBUG, "PenGlue", "KelvoPenGlue " + STROKE_RECT)));

        // A null element cannot be converted; nor can text with an unpaired
        // surrogate, which sets no error code.
        NativeHooks.clearError();
        assertEquals(NONE, KelvoPen.native_getStrokeRect(mInk, new PointF[] {one[0], null}, null, null, 5, false, null));
        assertEquals(6, NativeHooks.lastError());
        NativeHooks.clearError();
        assertEquals(NONE, KelvoPen.native_getStrokeRect(mInk, one, null, null, 5, false, "\uD800"));
        assertEquals(0, NativeHooks.lastError());
        assertTrue(NativeHooks.log().contains(line(ERROR, "PenGlue", STROKE_RECT + " String creation failed")));
    }
}
