package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.tools.StrokeTrace;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.List;

/**
 * A named sequence of motion events, as the toolkit's view hands them to a
 * pen: a bundled trace (one or more strokes) or one of the check's own.
 * events() makes new events at each call, so a stroke can be drawn twice.
 *
 * [main thread] Immutable; the events it makes belong to the caller.
 */
final class Stroke {
    /** One motion event: its action and samples {time ms, x, y, pressure}, historical first. */
    static final class Event {
        final int action;
        final float[][] samples;

        Event(int action, float[]... samples) {
            this.action = action;
            this.samples = samples;
        }
    }

    private final String name;
    private final List<Event> events;

    Stroke(String name, List<Event> events) {
        this.name = name;
        this.events = events;
    }

    String name() {
        return name;
    }

    int size() {
        return events.size();
    }

    KelvoMotionEvent[] events() {
        KelvoMotionEvent[] made = new KelvoMotionEvent[events.size()];
        long downTime = 0;
        for (int i = 0; i < made.length; i++) {
            Event e = events.get(i);
            if (e.action == KelvoMotionEvent.ACTION_DOWN) downTime = (long) e.samples[0][0];
            float[] first = e.samples[0];
            KelvoMotionEvent event = KelvoMotionEvent.obtain(downTime, (long) first[0], e.action, first[1], first[2],
                    first[3], 0.0f, 0.0f, KelvoMotionEvent.TOOL_TYPE_STYLUS);
            for (int k = 1; k < e.samples.length; k++) {
                float[] s = e.samples[k];
                event.addBatch((long) s[0], s[1], s[2], s[3]);
            }
            made[i] = event;
        }
        return made;
    }

    static Stroke of(String name, StrokeTrace trace) {
        List<Event> events = new ArrayList<>();
        for (StrokeTrace.Event e : trace.events()) {
            List<StrokeTrace.Sample> samples = e.samples();
            float[][] s = new float[samples.size()][];
            for (int i = 0; i < s.length; i++) {
                StrokeTrace.Sample p = samples.get(i);
                s[i] = new float[] {p.timeMs, p.x, p.y, p.pressure};
            }
            events.add(new Event(e.action, s));
        }
        return new Stroke(name, events);
    }

    /** A stroke through points {x, y}, one event a point, dt ms apart, pressure 0.6. */
    static Stroke through(String name, float dt, float[]... points) {
        List<Event> events = new ArrayList<>();
        for (int i = 0; i < points.length; i++) {
            int action = i == 0 ? KelvoMotionEvent.ACTION_DOWN
                    : i == points.length - 1 ? KelvoMotionEvent.ACTION_UP : KelvoMotionEvent.ACTION_MOVE;
            events.add(new Event(action, new float[] {1000 + i * dt, points[i][0], points[i][1], 0.6f}));
        }
        return new Stroke(name, events);
    }
}
