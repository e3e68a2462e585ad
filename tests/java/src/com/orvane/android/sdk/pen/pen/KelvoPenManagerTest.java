package com.orvane.android.sdk.pen.pen;

import static com.orvane.android.sdk.pen.testing.NativeHooks.DEBUG;
import static com.orvane.android.sdk.pen.testing.NativeHooks.ERROR;
import static com.orvane.android.sdk.pen.testing.NativeHooks.INFO;
import static com.orvane.android.sdk.pen.testing.NativeHooks.line;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.orvane.android.sdk.pen.testing.NativeHooks;
import java.util.List;
import org.junit.Before;
import org.junit.Test;

/** The pen manager's natives: loading, creating, counting, destroying. */
public class KelvoPenManagerTest {
    static final String INK_PEN = "com.orvane.android.sdk.pen.pen.preload.InkPen";
    private static final String CREATE = "static jlong Kelvo::KelvoPenManagerGlue::createPen(JNIEnv *, jclass, jstring)";
    private static final String DESTROY =
            "static jboolean Kelvo::KelvoPenManagerGlue::destroyPen(JNIEnv *, jclass, jlong)";

    @Before
    public void setUp() {
        NativeHooks.clearLog();
        NativeHooks.clearError();
    }

    @Test
    public void loadingRegistersBothClassesInOrder() {
        // Reaching the pen's natives at all proves its 35 registrations took.
        assertTrue(KelvoPen.native_close());
        List<String> load = NativeHooks.wholeLog();
        int enter = load.indexOf(line(INFO, "PenCommon", "PenCommon JNI_OnLoad enter!!"));
        int manager = load.indexOf(line(INFO, "kel_log", "KelvoPenManager JNI_OnLoad Success"));
        int pen = load.indexOf(line(INFO, "kel_log", "KelvoPen JNI_OnLoad Success"));
        int done = load.indexOf(line(INFO, "PenCommon", "PenCommon Engine JNI_OnLoad Success"));
        assertTrue(load.toString(), enter >= 0 && enter < manager && manager < pen && pen < done);
        for (String l : load) assertFalse(l, l.startsWith(ERROR + "/"));
    }

    @Test
    public void countFollowsCreationsAndDestroyCalls() {
        int start = KelvoPenManager.native_getPenCount();
        long first = KelvoPenManager.native_createPen(INK_PEN);
        long second = KelvoPenManager.native_createPen(INK_PEN);
        assertNotEquals(0, first);
        assertNotEquals(first, second);
        assertEquals(start + 2, KelvoPenManager.native_getPenCount());
        assertTrue(KelvoPenManager.native_destroyPen(first));
        assertEquals(start + 1, KelvoPenManager.native_getPenCount());

        // The count goes down for handles the registry does not hold, which
        // are never used as pointers: a destroyed pen, and a made-up value.
        int pens = NativeHooks.livePens();
        assertTrue(KelvoPenManager.native_destroyPen(first));
        assertTrue(KelvoPenManager.native_destroyPen(0x5eed));
        assertEquals(start - 1, KelvoPenManager.native_getPenCount());
        assertEquals(pens, NativeHooks.livePens());

        assertTrue(KelvoPenManager.native_destroyPen(second));
        assertEquals(pens - 1, NativeHooks.livePens());
        assertTrue(NativeHooks.log().contains(line(DEBUG, "kel_log", "KelvoPenManagerGlue " + DESTROY)));
        assertTrue(NativeHooks.log().contains(line(DEBUG, "kel_log",
                "KelvoPenManagerGlue static jint Kelvo::KelvoPenManagerGlue::getPenCount(JNIEnv *, jclass)")));
    }

    @Test
    public void namesThatMakeNoPen() {
        int start = KelvoPenManager.native_getPenCount();
        String[][] cases = {
            // name, error code, log line
            {null, "0", "KelvoPenManager can not createPen " + CREATE},
            {"com.orvane.android.sdk.pen.pen.preload.NoSuchPen", "0", "KelvoPenManager can not createPen " + CREATE},
            {"\uD800 unpaired", "6", CREATE + " String creation failed"},
        };
        for (String[] c : cases) {
            NativeHooks.clearLog();
            NativeHooks.clearError();
            assertEquals(c[0], 0, KelvoPenManager.native_createPen(c[0]));
            assertEquals(c[0], Long.parseLong(c[1]), NativeHooks.lastError());
            List<String> log = NativeHooks.log();
            assertTrue(c[0] + " " + log, log.contains(line(ERROR, "kel_log", c[2])));
            assertTrue(log.contains(line(DEBUG, "kel_log", "KelvoPenManagerGlue " + CREATE)));
        }
        assertEquals(start, KelvoPenManager.native_getPenCount());
    }

    @Test
    public void antiAliasFlagIsLogged() {
        KelvoPenManager.native_setPenAntiAliasEnabled(true);
        assertTrue(NativeHooks.log().contains(line(DEBUG, "kel_log", "KelvoPenManagerGlue static void "
                + "Kelvo::KelvoPenManagerGlue::setPenAntiAliasEnabled(JNIEnv *, jclass, jboolean) isSupported=1")));
        KelvoPenManager.native_setPenAntiAliasEnabled(false);
    }

    @Test
    public void wrapperDestroysItsPenOnce() {
        int start = KelvoPenManager.getPenCount();
        KelvoPen pen = KelvoPenManager.createPen(INK_PEN);
        assertEquals(start + 1, KelvoPenManager.getPenCount());
        assertEquals(1.0f, pen.getMinSettingValue(), 0.0f);
        pen.close();
        pen.close();
        assertTrue(pen.isClosed());
        assertEquals(start, KelvoPenManager.getPenCount());
        // A closed pen answers like an unknown handle.
        assertFalse(pen.setSize(3.0f));
        assertEquals(6, NativeHooks.lastError());
        assertNull(KelvoPenManager.createPen(null));
    }
}
