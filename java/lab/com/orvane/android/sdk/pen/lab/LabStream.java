package com.orvane.android.sdk.pen.lab;

import android.graphics.RectF;
import com.orvane.android.sdk.pen.tools.PenCanvasReader;
import com.orvane.android.sdk.pen.tools.StrokeTrace;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;

/**
 * A page's stream of pen input and of what the pen shows, for one session.
 *
 * <p>Input: each message the page sends (one display frame's samples, or a
 * down or an up) waits in an inbox. When the drawing thread takes the inbox,
 * everything in it is drawn at once, the moves run together into one motion
 * event with historical samples, as a device batches the samples that
 * arrived since its last frame: a stroke's lag cannot grow, however slow the
 * drawing, and the predictor sees every event's history.
 *
 * <p>Output: a frame is the area that changed since the last one (the update
 * rectangles, the prediction's old and new area), read from the pen's GPU
 * canvases as a device's view shows them (PenCanvasReader), or at a lift the
 * whole Java bitmap; with it the overlays' points and the times of
 * native_draw. One frame is in flight at a time: the next goes when the page
 * says it painted the last, so the page is never sent more than it paints.
 *
 * <p>Threads: {@link #offer} on the network thread of the page's
 * connection; everything else on the lab's drawing thread.
 */
final class LabStream {
    /** The most samples waiting in an inbox; a page past it is cut off. */
    static final int MAX_WAITING_SAMPLES = 8 * EventMessage.MAX_SAMPLES;

    /** What the page sent: an event, a refused message, or "painted". */
    private static final class Entry {
        final EventMessage event;  // null for the others
        final boolean exact;       // drawn as sent, never run together with others
        final String refused;      // why, for a refused message
        final boolean painted;

        Entry(EventMessage event, boolean exact, String refused, boolean painted) {
            this.event = event;
            this.exact = exact;
            this.refused = refused;
            this.painted = painted;
        }
    }

    /** Where frames go: the page's connection. Both may be called from any thread. */
    interface Page {
        void send(ByteBuffer frame);

        void close(String reason);
    }

    final String sessionId;
    private final Page mPage;
    private final int mDefaultToolType;

    // Guarded by mInbox.
    private final ArrayDeque<Entry> mInbox = new ArrayDeque<>();
    private int mWaitingSamples;
    private boolean mScheduled;

    // Drawing thread only.
    private boolean mInFlight;
    private long mHandled;
    private long mHandledSent = -1;
    private int[] mDirty;           // the update rectangles since the last frame
    private int[] mPredictionArea;  // sent with the last frame: what the next must repaint
    private boolean mFinished;
    private float[] mLastPredicted = new float[0];
    private final StringBuilder mEvents = new StringBuilder();
    private final List<String> mErrors = new ArrayList<>();
    private final List<String> mNotices = new ArrayList<>();

    LabStream(String sessionId, int defaultToolType, Page page) {
        this.sessionId = sessionId;
        mDefaultToolType = defaultToolType;
        mPage = page;
    }

    /** Tells the page something (not a fault) with the next frame. [drawing thread] */
    void tell(String notice, LabSession session) {
        mNotices.add(notice);
        sendFrame(session);
    }

    /** Ends the page's connection, saying why. */
    void close(String reason) {
        mPage.close(reason);
    }

    /**
     * Queues what the page sent (an event's lines, or "painted" when it has
     * painted the last frame); true when the drawing thread must be asked to
     * take the inbox (it is not asked already). A malformed event is queued
     * as refused, so that its answer comes in order. Throws when the page has
     * sent more than the drawing thread can keep up with.
     */
    boolean offer(String text) throws EventMessage.MalformedException {
        Entry entry;
        if (text.equals("painted")) {
            entry = new Entry(null, false, null, true);
        } else {
            String refused = null;
            EventMessage event = null;
            boolean exact = false;
            try {
                // A first line "tool pen|touch|mouse", with "exact" after it for
                // an event to draw as sent (a replayed trace's), names the pointer.
                int toolType = mDefaultToolType;
                if (text.startsWith("tool ")) {
                    int end = text.indexOf('\n');
                    String[] words = text.substring(5, end < 0 ? text.length() : end).strip().split(" +");
                    toolType = EventMessage.toolType(words[0]);
                    exact = words.length == 2 && words[1].equals("exact");
                    if (words.length > 2 || (words.length == 2 && !exact)) {
                        throw new EventMessage.MalformedException("the tool line is 'tool NAME [exact]'");
                    }
                    text = end < 0 ? "" : text.substring(end + 1);
                }
                event = EventMessage.parse(text, toolType);
            } catch (EventMessage.MalformedException e) {
                refused = "malformed event: " + e.getMessage();
            }
            entry = new Entry(event, exact, refused, false);
        }
        synchronized (mInbox) {
            int samples = entry.event != null ? entry.event.samples.size() : 0;
            if (mWaitingSamples + samples > MAX_WAITING_SAMPLES) {
                throw new EventMessage.MalformedException("more than " + MAX_WAITING_SAMPLES
                        + " samples wait to be drawn");
            }
            mWaitingSamples += samples;
            mInbox.add(entry);
            if (mScheduled) return false;
            mScheduled = true;
            return true;
        }
    }

    /**
     * Draws everything in the inbox and sends a frame when the page is ready
     * for one. session is null when the session is gone.
     */
    void drain(LabSession session) {
        List<Entry> taken;
        synchronized (mInbox) {
            taken = new ArrayList<>(mInbox);
            mInbox.clear();
            mWaitingSamples = 0;
            mScheduled = false;
        }
        List<StrokeTrace.Sample> moves = new ArrayList<>();
        int moveTool = KelvoMotionEvent.TOOL_TYPE_STYLUS;
        for (Entry e : taken) {
            if (e.painted) {
                mInFlight = false;
                continue;
            }
            mHandled++;
            if (session == null) {
                mErrors.add("no session " + sessionId + " (the lab restarted or dropped it: reload)");
                continue;
            }
            if (e.event != null && e.event.action == KelvoMotionEvent.ACTION_MOVE && !e.exact) {
                moves.addAll(e.event.samples);
                moveTool = e.event.toolType;
                continue;
            }
            drawMoves(session, moves, moveTool);
            if (e.event != null) {
                draw(session, e.event);
            } else {
                mErrors.add(e.refused);
            }
        }
        if (session != null) drawMoves(session, moves, moveTool);
        sendFrame(session);
    }

    // The moves waiting, as few events as the limit per event allows.
    private void drawMoves(LabSession session, List<StrokeTrace.Sample> moves, int toolType) {
        for (int from = 0; from < moves.size(); from += EventMessage.MAX_SAMPLES) {
            List<StrokeTrace.Sample> part = moves.subList(from, Math.min(moves.size(), from + EventMessage.MAX_SAMPLES));
            draw(session, EventMessage.of(KelvoMotionEvent.ACTION_MOVE, toolType, new ArrayList<>(part)));
        }
        moves.clear();
    }

    private void draw(LabSession session, EventMessage event) {
        LabSession.Drawn d;
        try {
            d = session.draw(event);
        } catch (LabSession.StateException e) {
            mErrors.add(e.getMessage());
            return;
        }
        mDirty = union(mDirty, PenLab.clampRect(d.update, session.bitmap.getWidth(), session.bitmap.getHeight()));
        if (d.finished) mFinished = true;
        float[] raw = new float[2 * event.samples.size()];
        for (int i = 0; i < event.samples.size(); i++) {
            raw[2 * i] = event.samples.get(i).x;
            raw[2 * i + 1] = event.samples.get(i).y;
        }
        if (mEvents.length() > 0) mEvents.append(',');
        mEvents.append("{\"down\":").append(event.action == KelvoMotionEvent.ACTION_DOWN)
                .append(",\"drawUs\":").append(PenLab.num(d.drawNanos / 1000.0f))
                .append(",\"raw\":").append(PenLab.floatArray(raw))
                .append(",\"filtered\":").append(PenLab.floatArray(d.filtered))
                .append(",\"predicted\":").append(PenLab.floatArray(d.predicted)).append('}');
        mLastPredicted = d.predicted;
    }

    // A frame, when the page is ready for one and there is something to tell.
    private void sendFrame(LabSession session) {
        if (mInFlight) return;
        boolean full = false;
        int[] area = null;
        int[] prediction = null;
        if (session != null) {
            int w = session.bitmap.getWidth();
            int h = session.bitmap.getHeight();
            if (session.strokeOpen()) {
                prediction = predictionArea(session, w, h);
                area = union(union(mDirty, mPredictionArea), prediction);
            } else if (mFinished) {
                full = true;
            } else {
                area = union(mDirty, mPredictionArea);
            }
        }
        if (!full && area == null && mEvents.length() == 0 && mErrors.isEmpty() && mNotices.isEmpty()
                && mHandled == mHandledSent) {
            return;
        }

        int[] pixels = null;
        long readStart = System.nanoTime();
        if (full) {
            pixels = session.pixels();
        } else if (area != null && !session.strokeOpen()) {
            // Between strokes the Java bitmap has it all (and the pen may be gone).
            int w = area[2] - area[0];
            pixels = new int[w * (area[3] - area[1])];
            session.bitmap.getPixels(pixels, 0, w, area[0], area[1], w, area[3] - area[1]);
        } else if (area != null) {
            pixels = new int[(area[2] - area[0]) * (area[3] - area[1])];
            if (!PenCanvasReader.read(session.pen(), area[0], area[1], area[2], area[3], LabSession.PAPER, pixels)) {
                mErrors.add("the pen's canvases could not be read");
                pixels = null;
                area = null;
            }
        }
        long readNanos = System.nanoTime() - readStart;
        StringBuilder json = new StringBuilder("{\"handled\":").append(mHandled)
                .append(",\"readUs\":").append(PenLab.num(readNanos / 1000.0f));
        if (full) {
            json.append(",\"bitmap\":[0,0,").append(session.bitmap.getWidth()).append(',')
                    .append(session.bitmap.getHeight()).append(']');
        } else if (area != null) {
            json.append(",\"rect\":[").append(area[0]).append(',').append(area[1]).append(',')
                    .append(area[2] - area[0]).append(',').append(area[3] - area[1]).append(']');
        }
        json.append(",\"events\":[").append(mEvents).append("],\"errors\":[");
        for (int i = 0; i < mErrors.size(); i++) json.append(i > 0 ? "," : "").append(PenLab.quote(mErrors.get(i)));
        json.append("],\"notices\":[");
        for (int i = 0; i < mNotices.size(); i++) json.append(i > 0 ? "," : "").append(PenLab.quote(mNotices.get(i)));
        json.append("]}");
        byte[] header = json.toString().getBytes(StandardCharsets.UTF_8);
        ByteBuffer frame = ByteBuffer.allocate(4 + header.length + (pixels != null ? 4 * pixels.length : 0));
        frame.putInt(header.length).put(header);
        if (pixels != null) {
            for (int p : pixels) frame.putInt(p << 8 | p >>> 24);  // 0xAARRGGBB as R G B A
        }
        frame.flip();
        mPage.send(frame);

        mInFlight = true;
        mHandledSent = mHandled;
        mDirty = null;
        mPredictionArea = full ? null : prediction;
        mFinished = false;
        mEvents.setLength(0);
        mErrors.clear();
        mNotices.clear();
    }

    // Where the last prediction lies, widened by the pen's size: a dab of the
    // predicted path reaches at most half the size beyond its centre, and the
    // smoothing of its edge a pixel more.
    private int[] predictionArea(LabSession session, int w, int h) {
        float[] p = mLastPredicted;
        if (p.length < 2) return null;
        float pad = session.sizePx() + 2;
        RectF r = new RectF(p[0] - pad, p[1] - pad, p[0] + pad, p[1] + pad);
        for (int i = 2; i + 1 < p.length; i += 2) {
            r.set(Math.min(r.left, p[i] - pad), Math.min(r.top, p[i + 1] - pad), Math.max(r.right, p[i] + pad),
                    Math.max(r.bottom, p[i + 1] + pad));
        }
        return PenLab.clampRect(r, w, h);
    }

    private static int[] union(int[] a, int[] b) {
        if (a == null) return b;
        if (b == null) return a;
        return new int[] {Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])};
    }
}
