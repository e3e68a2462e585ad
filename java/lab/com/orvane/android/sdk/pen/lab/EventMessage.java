package com.orvane.android.sdk.pen.lab;

import com.orvane.android.sdk.pen.tools.StrokeTrace.Sample;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.regex.Pattern;

/**
 * One motion event as a page sends it: its samples oldest first (the
 * coalesced pointer events of a frame, then the current one), one a line, the
 * fields of a trace line without the event id:
 *
 * <pre>
 * move 1207 153.32 213.23 0.204 0.669 -0.591
 * move 1211 155.10 212.70 0.210 0.669 -0.591
 * </pre>
 *
 * Times are whole milliseconds, angles radians (tilt from the surface's
 * normal, orientation 0 pointing up, positive to the right), as the motion
 * events have them. The numbers follow the trace format's rules.
 */
final class EventMessage {
    static final int MAX_SAMPLES = 512;

    /** A message that is not an event: answered 400 with the reason. */
    static final class MalformedException extends Exception {
        private static final long serialVersionUID = 1L;

        MalformedException(String message) {
            super(message);
        }
    }

    private static final Pattern INTEGER = Pattern.compile("[0-9]{1,15}");
    private static final Pattern DECIMAL = Pattern.compile("-?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?");
    private static final Pattern SEPARATOR = Pattern.compile("[ \t]+");
    private static final String[] FIELDS = {"action", "time_ms", "x", "y", "pressure", "tilt", "orientation"};

    final int action;
    final int toolType;
    final List<Sample> samples;

    private EventMessage(int action, int toolType, List<Sample> samples) {
        this.action = action;
        this.toolType = toolType;
        this.samples = Collections.unmodifiableList(samples);
    }

    /** An event of these samples, oldest first, already checked (a stream's moves run together). */
    static EventMessage of(int action, int toolType, List<Sample> samples) {
        return new EventMessage(action, toolType, samples);
    }

    /** An up at the place and time of the given sample. */
    static EventMessage endingAt(Sample last) {
        List<Sample> one = new ArrayList<>();
        one.add(last);
        return new EventMessage(KelvoMotionEvent.ACTION_UP, KelvoMotionEvent.TOOL_TYPE_STYLUS, one);
    }

    static int toolType(String tool) throws MalformedException {
        switch (tool == null ? "pen" : tool) {
            case "pen":
                return KelvoMotionEvent.TOOL_TYPE_STYLUS;
            case "touch":
                return KelvoMotionEvent.TOOL_TYPE_FINGER;
            case "mouse":
                return KelvoMotionEvent.TOOL_TYPE_MOUSE;
            default:
                throw new MalformedException("tool is not pen, touch or mouse: '" + tool + "'");
        }
    }

    static String actionName(int action) {
        switch (action) {
            case KelvoMotionEvent.ACTION_DOWN:
                return "down";
            case KelvoMotionEvent.ACTION_UP:
                return "up";
            default:
                return "move";
        }
    }

    static EventMessage parse(String text, int toolType) throws MalformedException {
        List<Sample> samples = new ArrayList<>();
        int action = -1;
        int lineNo = 0;
        for (String line : text.split("\n", -1)) {
            lineNo++;
            String trimmed = line.strip();
            if (trimmed.isEmpty()) continue;
            if (samples.size() == MAX_SAMPLES) {
                throw new MalformedException("more than " + MAX_SAMPLES + " samples in one event");
            }
            String[] f = SEPARATOR.split(trimmed);
            if (f.length != FIELDS.length) {
                throw new MalformedException("line " + lineNo + ": expected " + FIELDS.length
                        + " fields (" + String.join(" ", FIELDS) + "), found " + f.length);
            }
            int lineAction;
            switch (f[0]) {
                case "down":
                    lineAction = KelvoMotionEvent.ACTION_DOWN;
                    break;
                case "move":
                    lineAction = KelvoMotionEvent.ACTION_MOVE;
                    break;
                case "up":
                    lineAction = KelvoMotionEvent.ACTION_UP;
                    break;
                default:
                    throw new MalformedException("line " + lineNo + ": action is not down, move or up: '"
                            + abbreviate(f[0]) + "'");
            }
            if (action >= 0 && lineAction != action) {
                throw new MalformedException("line " + lineNo + ": every sample of an event has the event's action");
            }
            action = lineAction;
            if (!INTEGER.matcher(f[1]).matches()) {
                throw new MalformedException("line " + lineNo + ": time_ms is not a whole number >= 0: '"
                        + abbreviate(f[1]) + "'");
            }
            long time = Long.parseLong(f[1]);
            if (!samples.isEmpty() && time < samples.get(samples.size() - 1).timeMs) {
                throw new MalformedException("line " + lineNo + ": time goes back");
            }
            float[] v = new float[5];
            for (int i = 0; i < 5; i++) {
                String field = f[2 + i];
                float value = DECIMAL.matcher(field).matches() ? Float.parseFloat(field) : Float.NaN;
                if (!Float.isFinite(value)) {
                    throw new MalformedException("line " + lineNo + ": " + FIELDS[2 + i]
                            + " is not a decimal number: '" + abbreviate(field) + "'");
                }
                v[i] = value;
            }
            if (v[2] < 0.0f || v[2] > 1.0f) {
                throw new MalformedException("line " + lineNo + ": pressure is outside 0 to 1");
            }
            samples.add(new Sample(time, v[0], v[1], v[2], v[3], v[4]));
        }
        if (samples.isEmpty()) throw new MalformedException("no samples");
        if (action == KelvoMotionEvent.ACTION_DOWN && samples.size() != 1) {
            throw new MalformedException("a down event has one sample, not " + samples.size());
        }
        return new EventMessage(action, toolType, samples);
    }

    /** The event as a device delivers it: the first sample, then the rest batched. */
    KelvoMotionEvent toMotionEvent(long downTimeMs) {
        Sample first = samples.get(0);
        KelvoMotionEvent event = KelvoMotionEvent.obtain(downTimeMs, first.timeMs, action, first.x, first.y,
                first.pressure, first.tilt, first.orientation, toolType);
        for (int i = 1; i < samples.size(); i++) {
            Sample s = samples.get(i);
            event.addBatch(s.timeMs, s.x, s.y, s.pressure, s.tilt, s.orientation);
        }
        return event;
    }

    // Echoes of the input in error answers are kept short.
    private static String abbreviate(String field) {
        return field.length() <= 24 ? field : field.substring(0, 24) + "...";
    }
}
