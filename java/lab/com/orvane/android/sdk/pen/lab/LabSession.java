package com.orvane.android.sdk.pen.lab;

import android.graphics.Bitmap;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import com.orvane.android.sdk.pen.tools.StrokeTrace;
import com.orvane.android.sdk.pen.tools.TraceFilters;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.Locale;

/**
 * What one page of the lab draws with: its pen, the Java bitmap the pen draws
 * into, the library's filters following its input, and the record of its
 * finished strokes as a trace (traces/FORMAT.md) that the main job replays
 * into the same bitmap.
 *
 * <p>Every method runs on the lab's drawing thread, the one Java thread that
 * calls the library; nothing here is locked.
 */
final class LabSession implements AutoCloseable {
    static final int PAPER = 0xFFFFFFFF;

    /** A request that does not fit the session's state: answered 409. */
    static final class StateException extends Exception {
        private static final long serialVersionUID = 1L;

        StateException(String message) {
            super(message);
        }
    }

    /** What drawing one event gave: the update rectangle and the filters' points. */
    static final class Drawn {
        final long eventId;
        final RectF update;
        final long drawNanos;
        final float[] filtered;
        final float[] predicted;
        final boolean finished;

        Drawn(long eventId, RectF update, long drawNanos, float[] filtered, float[] predicted, boolean finished) {
            this.eventId = eventId;
            this.update = update;
            this.drawNanos = drawNanos;
            this.filtered = filtered;
            this.predicted = predicted;
            this.finished = finished;
        }
    }

    final String id;
    final Bitmap bitmap;
    private String mPenName;
    private int mColor;
    private float mSizePx;
    private float mMinSizePx;
    private float mMaxSizePx;
    private KelvoPen mPen;
    private TraceFilters mFilters;
    private boolean mRetireAtLift;
    // Called with the pen's name before a pen is made: the lab waits there
    // for the old build of a rebuilt plug-in to be unloaded.
    private final java.util.function.Consumer<String> mBeforeNewPen;
    long lastUsedNanos = System.nanoTime();

    // The trace: finished strokes, and the open one apart until its up.
    private final StringBuilder mTrace = new StringBuilder();
    private final StringBuilder mOpenStroke = new StringBuilder();
    private String mRecordedSettings = "";
    private String mOpenSettings = "";
    private long mNextEventId;
    private long mDownTimeMs = -1;  // -1: no stroke open
    private long mLastTimeMs;
    private StrokeTrace.Sample mLastSample;

    LabSession(String id, int width, int height, java.util.function.Consumer<String> beforeNewPen) {
        this.id = id;
        mBeforeNewPen = beforeNewPen;
        bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        bitmap.eraseColor(PAPER);
    }

    String penName() {
        return mPenName;
    }

    int color() {
        return mColor;
    }

    float sizePx() {
        return mSizePx;
    }

    float minSizePx() {
        return mMinSizePx;
    }

    float maxSizePx() {
        return mMaxSizePx;
    }

    /** The pen drawing now; null between a retirement and the next stroke. */
    KelvoPen pen() {
        return mPen;
    }

    boolean strokeOpen() {
        return mDownTimeMs >= 0;
    }

    /**
     * Draws with a new pen of these settings from the next stroke on. A fresh
     * pen, set up in the main job's order, is what makes a replay of the
     * trace draw the same pixels. A size outside the pen's range is clamped.
     */
    void configure(String penName, int color, float sizePx) throws StateException {
        if (strokeOpen()) throw new StateException("a stroke is open: the pen changes between strokes");
        mBeforeNewPen.accept(penName);
        KelvoPen pen = KelvoPenManager.createPen(PenLab.PEN_NAME_PREFIX + penName);
        if (pen == null) throw new StateException(PluginFiles.explainCreationFailure(penName));
        float min = pen.getMinSettingValue();
        float max = pen.getMaxSettingValue();
        float size = Math.max(min, Math.min(max, sizePx));
        if (!pen.setColor(color) || !pen.setSize(size) || !pen.setBitmap(bitmap)) {
            pen.close();
            throw new StateException("the pen " + penName + " refused its settings or the bitmap");
        }
        closePen();
        mPen = pen;
        mFilters = new TraceFilters();
        mPenName = penName;
        mColor = color;
        mSizePx = size;
        mMinSizePx = min;
        mMaxSizePx = max;
    }

    /**
     * Ends the pen (its plug-in was rebuilt): at once between strokes, at the
     * lift of an open one. The next stroke makes the pen anew.
     */
    void retirePen() {
        if (strokeOpen()) {
            mRetireAtLift = true;
        } else {
            closePen();
        }
    }

    /** Paper again, an empty trace, and a fresh pen. */
    void clear() throws StateException {
        mDownTimeMs = -1;
        mOpenStroke.setLength(0);
        mTrace.setLength(0);
        mRecordedSettings = "";
        mNextEventId = 0;
        mLastTimeMs = 0;
        bitmap.eraseColor(PAPER);
        configure(mPenName, mColor, mSizePx);
    }

    /**
     * Draws one event through native_draw. A down while a stroke is open
     * (its page lost the up) first ends that stroke at its last sample, so
     * that the trace stays one a reader takes.
     */
    Drawn draw(EventMessage message) throws StateException {
        if (message.action != KelvoMotionEvent.ACTION_DOWN && !strokeOpen()) {
            throw new StateException(EventMessage.actionName(message.action)
                    + " outside a stroke: a stroke begins with down");
        }
        long firstTimeMs = message.samples.get(0).timeMs;
        if (message.action == KelvoMotionEvent.ACTION_DOWN && mPen == null) configure(mPenName, mColor, mSizePx);
        if (message.action == KelvoMotionEvent.ACTION_DOWN && strokeOpen()) {
            firstTimeMs = Math.max(firstTimeMs, mLastTimeMs);
            drawEvent(EventMessage.endingAt(mLastSample));
        }
        if (firstTimeMs < mLastTimeMs) {
            throw new StateException("time goes back: " + firstTimeMs + " ms after " + mLastTimeMs + " ms");
        }
        return drawEvent(message);
    }

    private Drawn drawEvent(EventMessage message) throws StateException {
        if (message.action == KelvoMotionEvent.ACTION_DOWN) {
            mDownTimeMs = message.samples.get(0).timeMs;
            mOpenSettings = String.format(Locale.ROOT, "# pen %s, colour #%08X, size %s px, bitmap %dx%d%n",
                    mPenName, mColor, Float.toString(mSizePx), bitmap.getWidth(), bitmap.getHeight());
        }
        KelvoMotionEvent event = message.toMotionEvent(mDownTimeMs);
        RectF update = new RectF();
        long start = System.nanoTime();
        boolean drawn = mPen.draw(event, update, bitmap);
        long nanos = System.nanoTime() - start;
        float[][] points = mFilters.follow(event);
        event.recycle();
        if (!drawn) throw new StateException("native_draw failed");

        long eventId = mNextEventId++;
        for (StrokeTrace.Sample s : message.samples) {
            mOpenStroke.append(eventId).append(' ').append(EventMessage.actionName(message.action)).append(' ')
                    .append(s.timeMs).append(' ').append(s.x).append(' ').append(s.y).append(' ')
                    .append(s.pressure).append(' ').append(s.tilt).append(' ').append(s.orientation).append('\n');
        }
        mLastSample = message.samples.get(message.samples.size() - 1);
        mLastTimeMs = mLastSample.timeMs;
        boolean finished = message.action == KelvoMotionEvent.ACTION_UP;
        if (finished) {
            // Settings are written where they change, before the stroke drawn with them.
            if (!mOpenSettings.equals(mRecordedSettings)) mTrace.append(mOpenSettings);
            mRecordedSettings = mOpenSettings;
            mTrace.append(mOpenStroke);
            mOpenStroke.setLength(0);
            mDownTimeMs = -1;
            if (mRetireAtLift) closePen();
        }
        float[] filtered = points != null ? points[0] : new float[0];
        // The pen clears its prediction at the lift, as the main job's picture does.
        float[] predicted = points != null && !finished ? points[1] : new float[0];
        return new Drawn(eventId, update, nanos, filtered, predicted, finished);
    }

    /** The finished strokes as a trace, with a header that says how to replay it. */
    String trace() {
        StringBuilder out = new StringBuilder();
        out.append("# Recorded in the pen lab. Replay: scripts/run-main.sh --trace FILE --pen ").append(mPenName)
                .append(String.format(Locale.ROOT, " --color %08X --size %s --bitmap %dx%d%n", mColor,
                        Float.toString(mSizePx), bitmap.getWidth(), bitmap.getHeight()))
                .append("# (the pen lines name the settings each stroke was drawn with)\n")
                .append("# event action time_ms x y pressure tilt orientation\n");
        return out.append(mTrace).toString();
    }

    boolean hasStrokes() {
        return mTrace.length() > 0;
    }

    int[] pixels() {
        int w = bitmap.getWidth();
        int h = bitmap.getHeight();
        int[] pixels = new int[w * h];
        bitmap.getPixels(pixels, 0, w, 0, 0, w, h);
        return pixels;
    }

    private void closePen() {
        mRetireAtLift = false;
        if (mPen != null) mPen.close();
        if (mFilters != null) mFilters.close();
        mPen = null;
        mFilters = null;
    }

    @Override
    public void close() {
        closePen();
        bitmap.recycle();
    }
}
