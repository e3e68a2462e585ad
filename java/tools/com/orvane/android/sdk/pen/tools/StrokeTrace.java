package com.orvane.android.sdk.pen.tools;

import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.regex.Pattern;

/**
 * A stroke trace: recorded stylus input, one sample a line, batched into
 * events as a device delivers them (historical samples, then the current
 * one). The format is traces/FORMAT.md:
 *
 * <pre>
 * # event action time_ms x y pressure tilt orientation
 * 0 down 0 149.95 214.92 0.066 0.668 -0.590
 * 1 move 4 151.56 214.34 0.136 0.668 -0.590
 * 1 move 8 153.32 213.23 0.204 0.669 -0.591
 * </pre>
 *
 * Blank lines and lines starting with '#' are comments; strokes are a down
 * event of one sample, moves, and an up. Malformed input is reported with the
 * first line that breaks the format.
 *
 * <pre>
 * StrokeTrace trace = StrokeTrace.read(Path.of("traces/spiral.trace"));
 * for (StrokeTrace.Event e : trace.events()) {
 *     KelvoMotionEvent event = e.toMotionEvent(downTimeMs);
 *     ...
 * }
 * </pre>
 */
public final class StrokeTrace {
    /** Malformed trace input, with the 1-based line (0 for a file that cannot be read). */
    public static final class FormatException extends Exception {
        private static final long serialVersionUID = 1L;
        private final int mLine;

        FormatException(int line, String message) {
            super(line > 0 ? "line " + line + ": " + message : message);
            mLine = line;
        }

        public int getLine() {
            return mLine;
        }
    }

    /** One sample; times in milliseconds, angles in radians. */
    public static final class Sample {
        public final long timeMs;
        public final float x;
        public final float y;
        public final float pressure;
        public final float tilt;
        public final float orientation;

        public Sample(long timeMs, float x, float y, float pressure, float tilt, float orientation) {
            this.timeMs = timeMs;
            this.x = x;
            this.y = y;
            this.pressure = pressure;
            this.tilt = tilt;
            this.orientation = orientation;
        }
    }

    /** One event: its samples oldest first, the last the current one. */
    public static final class Event {
        public final long id;
        /** KelvoMotionEvent.ACTION_DOWN, ACTION_MOVE or ACTION_UP. */
        public final int action;
        /** The line of the event's first sample. */
        public final int line;
        private final List<Sample> mSamples = new ArrayList<>();

        Event(long id, int action, int line) {
            this.id = id;
            this.action = action;
            this.line = line;
        }

        public List<Sample> samples() {
            return Collections.unmodifiableList(mSamples);
        }

        /** The event as a stylus delivers it: the first sample, then the rest batched. */
        public KelvoMotionEvent toMotionEvent(long downTimeMs) {
            Sample first = mSamples.get(0);
            KelvoMotionEvent event = KelvoMotionEvent.obtain(downTimeMs, first.timeMs, action, first.x, first.y,
                    first.pressure, first.tilt, first.orientation, KelvoMotionEvent.TOOL_TYPE_STYLUS);
            for (int i = 1; i < mSamples.size(); i++) {
                Sample s = mSamples.get(i);
                event.addBatch(s.timeMs, s.x, s.y, s.pressure, s.tilt, s.orientation);
            }
            return event;
        }
    }

    private static final String[] FIELDS = {"event", "action", "time_ms", "x", "y", "pressure", "tilt",
        "orientation"};
    // Float.parseFloat alone would also take "NaN", "1f", "+1" and hexadecimal.
    private static final Pattern INTEGER = Pattern.compile("-?[0-9]+");
    private static final Pattern DECIMAL = Pattern.compile("-?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?");
    private static final Pattern SEPARATOR = Pattern.compile("[ \t]+");

    private final List<Event> mEvents;
    private final int mSampleCount;

    private StrokeTrace(List<Event> events) {
        mEvents = Collections.unmodifiableList(events);
        int count = 0;
        for (Event e : events) count += e.mSamples.size();
        mSampleCount = count;
    }

    public List<Event> events() {
        return mEvents;
    }

    public int sampleCount() {
        return mSampleCount;
    }

    /** Reads a trace file (UTF-8). */
    public static StrokeTrace read(Path path) throws FormatException {
        try (BufferedReader reader = Files.newBufferedReader(path, StandardCharsets.UTF_8)) {
            return parse(reader);
        } catch (IOException e) {
            throw new FormatException(0, "cannot read " + path + ": " + describe(e));
        }
    }

    public static StrokeTrace parse(Reader input) throws IOException, FormatException {
        BufferedReader reader = input instanceof BufferedReader ? (BufferedReader) input : new BufferedReader(input);
        List<Event> events = new ArrayList<>();
        int lineNo = 0;
        int lastSampleLine = 0;
        int strokeLine = 0; // of the open stroke's down event; 0 between strokes
        long lastTime = -1;
        for (String text; (text = reader.readLine()) != null;) {
            lineNo++;
            String trimmed = text.strip();
            if (trimmed.isEmpty() || trimmed.charAt(0) == '#') continue;
            String[] f = SEPARATOR.split(trimmed);
            if (f.length != 8) {
                throw new FormatException(lineNo,
                        "expected 8 fields (event action time_ms x y pressure tilt orientation), found " + f.length);
            }
            long id = parseInteger(f[0], lineNo, "event");
            int action;
            switch (f[1]) {
                case "down":
                    action = KelvoMotionEvent.ACTION_DOWN;
                    break;
                case "move":
                    action = KelvoMotionEvent.ACTION_MOVE;
                    break;
                case "up":
                    action = KelvoMotionEvent.ACTION_UP;
                    break;
                default:
                    throw new FormatException(lineNo, "action is not down, move or up: '" + f[1] + "'");
            }
            long time = parseInteger(f[2], lineNo, "time_ms");
            float[] values = new float[5];
            for (int i = 0; i < 5; i++) values[i] = parseDecimal(f[3 + i], lineNo, FIELDS[3 + i]);
            if (values[2] < 0.0f || values[2] > 1.0f) {
                throw new FormatException(lineNo, "pressure is outside 0 to 1: '" + f[5] + "'");
            }
            if (time < lastTime) throw new FormatException(lineNo, "time goes back: " + f[2] + " after " + lastTime);
            Sample sample = new Sample(time, values[0], values[1], values[2], values[3], values[4]);

            Event open = events.isEmpty() ? null : events.get(events.size() - 1);
            if (open != null && open.id == id) {
                if (action != open.action) {
                    throw new FormatException(lineNo, "action " + f[1] + " differs from the rest of event " + f[0]);
                }
                if (action == KelvoMotionEvent.ACTION_DOWN) {
                    throw new FormatException(lineNo, "a down event has one sample; event " + f[0] + " has more");
                }
                open.mSamples.add(sample);
            } else {
                if (open != null && id <= open.id) {
                    throw new FormatException(lineNo, "event " + f[0] + " does not follow event " + open.id);
                }
                if (action == KelvoMotionEvent.ACTION_DOWN && strokeLine != 0) {
                    throw new FormatException(lineNo, "down inside the stroke begun at line " + strokeLine);
                }
                if (action != KelvoMotionEvent.ACTION_DOWN && strokeLine == 0) {
                    throw new FormatException(lineNo, f[1] + " outside a stroke (a stroke begins with down)");
                }
                Event event = new Event(id, action, lineNo);
                event.mSamples.add(sample);
                events.add(event);
                if (action == KelvoMotionEvent.ACTION_DOWN) strokeLine = lineNo;
            }
            if (action == KelvoMotionEvent.ACTION_UP) strokeLine = 0;
            lastTime = time;
            lastSampleLine = lineNo;
        }
        if (events.isEmpty()) throw new FormatException(lineNo, "no samples");
        if (strokeLine != 0) {
            throw new FormatException(lastSampleLine,
                    "the trace ends inside the stroke begun at line " + strokeLine + " (no up)");
        }
        return new StrokeTrace(events);
    }

    private static long parseInteger(String text, int line, String field) throws FormatException {
        if (INTEGER.matcher(text).matches()) {
            try {
                long value = Long.parseLong(text);
                if (value >= 0) return value;
            } catch (NumberFormatException e) {
                // out of range: reported below
            }
        }
        throw new FormatException(line, field + " is not a whole number >= 0: '" + text + "'");
    }

    private static float parseDecimal(String text, int line, String field) throws FormatException {
        if (DECIMAL.matcher(text).matches()) {
            float value = Float.parseFloat(text);
            if (Float.isFinite(value)) return value;
        }
        throw new FormatException(line, field + " is not a decimal number: '" + text + "'");
    }

    private static String describe(IOException e) {
        if (e instanceof java.nio.file.NoSuchFileException) return "no such file";
        if (e instanceof java.nio.file.AccessDeniedException) return "permission denied";
        if (e instanceof java.nio.charset.CharacterCodingException) return "not UTF-8 text";
        return e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
    }
}
