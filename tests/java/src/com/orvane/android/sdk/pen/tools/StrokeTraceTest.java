package com.orvane.android.sdk.pen.tools;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.io.StringReader;
import java.nio.file.Path;
import org.junit.Test;

/** The Java reader of stroke traces (traces/FORMAT.md); run with the source tree as working folder. */
public class StrokeTraceTest {
    private static StrokeTrace parse(String text) throws Exception {
        return StrokeTrace.parse(new StringReader(text));
    }

    @Test
    public void readsEventsWithTheirBatchedSamplesAndBuildsMotionEvents() throws Exception {
        StrokeTrace trace = parse("# header\n\n"
                + "3 down 100 1.5 2.25 0.125 0.5 -1\r\n"
                + "7 move 104 3 4 0.25 0.5 -1\n"
                + "   # comment\n"
                + "7\tmove\t108\t5e1\t-6.5\t1\t0.25\t2E-1\n"
                + "8 up 112 7 8 0 0 0\n");
        assertEquals(3, trace.events().size());
        assertEquals(4, trace.sampleCount());
        StrokeTrace.Event move = trace.events().get(1);
        assertEquals(KelvoMotionEvent.ACTION_MOVE, move.action);
        assertEquals(4, move.line);
        assertEquals(2, move.samples().size());
        assertEquals(0.2f, move.samples().get(1).orientation, 0.0f);

        KelvoMotionEvent event = move.toMotionEvent(100);
        assertEquals(KelvoMotionEvent.ACTION_MOVE, event.getAction());
        assertEquals(KelvoMotionEvent.TOOL_TYPE_STYLUS, event.getToolType(0));
        assertEquals(100, event.getDownTime());
        assertEquals(1, event.getHistorySize());
        // History first, the last sample current, with every axis carried.
        assertEquals(3.0f, event.getHistoricalX(0), 0.0f);
        assertEquals(104, event.getHistoricalEventTime(0));
        assertEquals(50.0f, event.getX(), 0.0f);
        assertEquals(-6.5f, event.getY(), 0.0f);
        assertEquals(108, event.getEventTime());
        assertEquals(1.0f, event.getPressure(), 0.0f);
        assertEquals(0.25f, event.getAxisValue(KelvoMotionEvent.AXIS_TILT), 0.0f);
        assertEquals(0.5f, event.getHistoricalAxisValue(KelvoMotionEvent.AXIS_TILT, 0), 0.0f);
        assertEquals(0.2f, event.getOrientation(), 0.0f);
    }

    // {name, text, line, part of the message}; the native reader's test has the same cases.
    private static final String[][] MALFORMED = {
        {"empty", "", "0", "no samples"},
        {"too few fields", "0 down 0 1 1 0.5 0\n", "1", "expected 8 fields"},
        {"too many fields", "0 down 0 1 1 0.5 0 0 9\n", "1", "expected 8 fields"},
        {"negative event", "-1 down 0 1 1 0.5 0 0\n", "1", "event is not"},
        {"unknown action", "0 hover 0 1 1 0.5 0 0\n", "1", "action is not"},
        {"fractional time", "0 down 0.5 1 1 0.5 0 0\n", "1", "time_ms is not"},
        {"NaN", "0 down 0 1 NaN 0.5 0 0\n", "1", "y is not"},
        {"Java float suffix", "0 down 0 1f 1 0.5 0 0\n", "1", "x is not"},
        {"hexadecimal", "0 down 0 1 1 0.5 0x1p1 0\n", "1", "tilt is not"},
        {"plus sign", "0 down 0 +1 1 0.5 0 0\n", "1", "x is not"},
        {"overflow", "0 down 0 1e39 1 0.5 0 0\n", "1", "x is not"},
        {"pressure above one", "0 down 0 1 1 1.01 0 0\n", "1", "pressure is outside"},
        {"time goes back", "0 down 10 1 1 0.5 0 0\n1 up 9 1 1 0.5 0 0\n", "2", "time goes back"},
        {"down of two samples", "0 down 0 1 1 0.5 0 0\n0 down 1 1 1 0.5 0 0\n", "2", "one sample"},
        {"mixed actions", "0 down 0 1 1 0.5 0 0\n1 move 1 1 1 0.5 0 0\n1 up 2 1 1 0.5 0 0\n", "3", "differs"},
        {"event id goes back", "5 down 0 1 1 0.5 0 0\n4 up 1 1 1 0.5 0 0\n", "2", "does not follow"},
        {"move before down", "# c\n0 move 0 1 1 0.5 0 0\n", "2", "outside a stroke"},
        {"down inside a stroke", "0 down 0 1 1 0.5 0 0\n1 move 1 1 1 0.5 0 0\n2 down 2 1 1 0.5 0 0\n", "3",
            "inside the stroke begun at line 1"},
        {"move after up", "0 down 0 1 1 0.5 0 0\n1 up 1 1 1 0.5 0 0\n2 move 2 1 1 0.5 0 0\n", "3", "outside a stroke"},
        {"no up", "0 down 0 1 1 0.5 0 0\n1 move 1 1 1 0.5 0 0\n# trailing\n", "2", "no up"},
    };

    @Test
    public void malformedInputNamesItsLine() throws Exception {
        for (String[] c : MALFORMED) {
            try {
                parse(c[1]);
                fail(c[0] + ": accepted");
            } catch (StrokeTrace.FormatException e) {
                assertEquals(c[0], Integer.parseInt(c[2]), e.getLine());
                assertTrue(c[0] + ": " + e.getMessage(), e.getMessage().contains(c[3]));
                if (e.getLine() > 0) assertTrue(c[0], e.getMessage().startsWith("line " + c[2] + ": "));
            }
        }
    }

    @Test
    public void aMissingFileIsAFormatExceptionWithoutALine() {
        try {
            StrokeTrace.read(Path.of("/nonexistent/x.trace"));
            fail("read a missing file");
        } catch (StrokeTrace.FormatException e) {
            assertEquals(0, e.getLine());
            assertTrue(e.getMessage(), e.getMessage().contains("/nonexistent/x.trace: no such file"));
        }
    }

    @Test
    public void everyBundledTraceReads() throws Exception {
        for (String name : new String[] {"signature", "spiral", "zigzag", "line"}) {
            StrokeTrace trace = StrokeTrace.read(Path.of("traces", name + ".trace"));
            assertTrue(name, trace.events().size() > 20);
            assertEquals(name, KelvoMotionEvent.ACTION_DOWN, trace.events().get(0).action);
            assertEquals(name, KelvoMotionEvent.ACTION_UP, trace.events().get(trace.events().size() - 1).action);
        }
    }
}
