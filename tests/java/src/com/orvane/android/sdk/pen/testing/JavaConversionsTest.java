package com.orvane.android.sdk.pen.testing;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import android.graphics.Bitmap;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import org.junit.Test;

/** The base library's Java conversions, called directly. */
public class JavaConversionsTest {
    @Test
    public void motionEventKeepsEverySampleInOrder() {
        KelvoMotionEvent e = KelvoMotionEvent.obtain(100, 104, KelvoMotionEvent.ACTION_MOVE, 1.5f, 2.5f, 0.25f, 0.5f,
                0.75f, KelvoMotionEvent.TOOL_TYPE_STYLUS);
        // More samples than the event's first capacity, so its arrays grow.
        for (int i = 1; i <= 5; i++) e.addBatch(104 + 4 * i, 1.5f + i, 2.5f + i, 0.25f + i / 10f);
        double[] n = NativeHooks.convertMotionEvent(e);
        assertEquals(100, n[0], 0);
        assertEquals(KelvoMotionEvent.ACTION_MOVE, n[1], 0);
        assertEquals(KelvoMotionEvent.TOOL_TYPE_STYLUS, n[2], 0);
        assertEquals(5, n[3], 0);
        assertEquals(1, n[4], 0);
        for (int i = 0; i <= 5; i++) {
            int at = 5 + 6 * i;
            double[] expected = {4 + 4 * i, 1.5f + i, 2.5f + i, i == 0 ? 0.25f : 0.25f + i / 10f, 0.5f, 0.75f};
            double[] actual = java.util.Arrays.copyOfRange(n, at, at + 6);
            assertArrayEquals("sample " + i, expected, actual, 0.0);
        }
        assertEquals(5 + 6 * 6, n.length);
        e.recycle();
        assertNull(NativeHooks.convertMotionEvent(e));
        assertNull(NativeHooks.convertMotionEvent(null));
    }

    @Test
    public void stringsRoundTripAsStandardUtf8() {
        String[] convertible = {"", "InkPen", "caf\u00e9 \u4e2d \uD83D\uDE00"};
        for (String s : convertible) assertEquals(s, NativeHooks.roundTripString(s));
        String[] not = {null, "\uD800", "a\uDC00b", "x\u0000y"};
        for (String s : not) assertNull(NativeHooks.roundTripString(s));
    }

    @Test
    public void bitmapsAreLentOrCopied() {
        Bitmap b = Bitmap.createBitmap(3, 2, Bitmap.Config.ARGB_8888);
        assertTrue(NativeHooks.writeFirstPixel(b, true, 0xFF00FF00));
        assertEquals(0, b.getPixel(0, 0));
        assertTrue(NativeHooks.writeFirstPixel(b, false, 0xFF00FF00));
        assertEquals(0xFF00FF00, b.getPixel(0, 0));
        b.recycle();
        assertFalse(NativeHooks.writeFirstPixel(b, false, 1));
        assertFalse(NativeHooks.writeFirstPixel(null, true, 1));
    }
}
