package com.orvane.android.sdk.pen.view;

import java.util.Arrays;

/**
 * A stylus motion event of one pointer, modelled on the platform's motion
 * event: a current sample and the historical samples batched before it
 * (index 0 the oldest). {@link #addBatch} moves the current sample into the
 * history and makes the new one current, as a device batches input.
 *
 * <pre>
 * KelvoMotionEvent e = KelvoMotionEvent.obtain(down, t0, KelvoMotionEvent.ACTION_MOVE, x0, y0, 0.5f);
 * e.addBatch(t1, x1, y1, 0.6f);   // (x0, y0) is now historical sample 0
 * pen.draw(e, rect, bitmap);
 * e.recycle();
 * </pre>
 *
 * Times are in milliseconds. Native code reads the sample arrays directly
 * (the field names and the packing are part of the native contract): one
 * array of times, one of {@link #FLOATS_PER_SAMPLE} floats a sample, so a
 * conversion reads two arrays whatever the channels. A recycled event cannot
 * be converted and its accessors throw.
 */
public final class KelvoMotionEvent {
    public static final int ACTION_DOWN = 0;
    public static final int ACTION_UP = 1;
    public static final int ACTION_MOVE = 2;

    public static final int TOOL_TYPE_UNKNOWN = 0;
    public static final int TOOL_TYPE_FINGER = 1;
    public static final int TOOL_TYPE_STYLUS = 2;
    public static final int TOOL_TYPE_MOUSE = 3;
    public static final int TOOL_TYPE_ERASER = 4;

    public static final int AXIS_X = 0;
    public static final int AXIS_Y = 1;
    public static final int AXIS_PRESSURE = 2;
    public static final int AXIS_ORIENTATION = 8;
    public static final int AXIS_TILT = 25;

    // x, y, pressure, tilt, orientation: the order of a sample in mSamples.
    static final int FLOATS_PER_SAMPLE = 5;
    private static final int X = 0, Y = 1, PRESSURE = 2, TILT = 3, ORIENTATION = 4;

    private long mDownTime;
    private int mAction;
    private int mToolType;
    private boolean mRecycled;
    // Samples oldest first; the last of the mSampleCount used is the current one.
    private int mSampleCount;
    private long[] mEventTimes;
    private float[] mSamples;

    private KelvoMotionEvent(long downTime, int action, int toolType) {
        mDownTime = downTime;
        mAction = action;
        mToolType = toolType;
        int capacity = 4;
        mEventTimes = new long[capacity];
        mSamples = new float[capacity * FLOATS_PER_SAMPLE];
    }

    public static KelvoMotionEvent obtain(long downTime, long eventTime, int action, float x, float y, float pressure) {
        return obtain(downTime, eventTime, action, x, y, pressure, 0.0f, 0.0f, TOOL_TYPE_UNKNOWN);
    }

    public static KelvoMotionEvent obtain(long downTime, long eventTime, int action, float x, float y, float pressure,
            float tilt, float orientation, int toolType) {
        KelvoMotionEvent event = new KelvoMotionEvent(downTime, action, toolType);
        event.append(eventTime, x, y, pressure, tilt, orientation);
        return event;
    }

    /** Adds a sample; tilt and orientation stay those of the current sample. */
    public void addBatch(long eventTime, float x, float y, float pressure) {
        checkRecycled();
        int current = mSampleCount - 1;
        append(eventTime, x, y, pressure, value(current, TILT), value(current, ORIENTATION));
    }

    public void addBatch(long eventTime, float x, float y, float pressure, float tilt, float orientation) {
        checkRecycled();
        append(eventTime, x, y, pressure, tilt, orientation);
    }

    public long getDownTime() {
        checkRecycled();
        return mDownTime;
    }

    public long getEventTime() {
        return getHistoricalEventTime(current());
    }

    public int getAction() {
        checkRecycled();
        return mAction;
    }

    public int getActionMasked() {
        return getAction() & 0xff;
    }

    public int getPointerCount() {
        checkRecycled();
        return 1;
    }

    public int getPointerId(int pointerIndex) {
        checkPointer(pointerIndex);
        return 0;
    }

    public int getToolType(int pointerIndex) {
        checkPointer(pointerIndex);
        return mToolType;
    }

    /** Number of historical samples (the current one excluded). */
    public int getHistorySize() {
        checkRecycled();
        return mSampleCount - 1;
    }

    public float getX() {
        return getHistoricalX(current());
    }

    public float getY() {
        return getHistoricalY(current());
    }

    public float getPressure() {
        return getHistoricalPressure(current());
    }

    public float getOrientation() {
        return getHistoricalOrientation(current());
    }

    public float getAxisValue(int axis) {
        return getHistoricalAxisValue(axis, current());
    }

    public long getHistoricalEventTime(int pos) {
        return mEventTimes[sample(pos)];
    }

    public float getHistoricalX(int pos) {
        return value(sample(pos), X);
    }

    public float getHistoricalY(int pos) {
        return value(sample(pos), Y);
    }

    public float getHistoricalPressure(int pos) {
        return value(sample(pos), PRESSURE);
    }

    public float getHistoricalOrientation(int pos) {
        return value(sample(pos), ORIENTATION);
    }

    public float getHistoricalAxisValue(int axis, int pos) {
        int i = sample(pos);
        switch (axis) {
            case AXIS_X:
                return value(i, X);
            case AXIS_Y:
                return value(i, Y);
            case AXIS_PRESSURE:
                return value(i, PRESSURE);
            case AXIS_ORIENTATION:
                return value(i, ORIENTATION);
            case AXIS_TILT:
                return value(i, TILT);
            default:
                return 0.0f;
        }
    }

    /** Ends the event; it must not be used afterwards. */
    public void recycle() {
        mRecycled = true;
        mSampleCount = 0;
    }

    public boolean isRecycled() {
        return mRecycled;
    }

    private void append(long eventTime, float x, float y, float pressure, float tilt, float orientation) {
        if (mSampleCount == mEventTimes.length) {
            int capacity = mEventTimes.length * 2;
            mEventTimes = Arrays.copyOf(mEventTimes, capacity);
            mSamples = Arrays.copyOf(mSamples, capacity * FLOATS_PER_SAMPLE);
        }
        int i = mSampleCount++;
        mEventTimes[i] = eventTime;
        int at = i * FLOATS_PER_SAMPLE;
        mSamples[at + X] = x;
        mSamples[at + Y] = y;
        mSamples[at + PRESSURE] = pressure;
        mSamples[at + TILT] = tilt;
        mSamples[at + ORIENTATION] = orientation;
    }

    private float value(int sample, int channel) {
        return mSamples[sample * FLOATS_PER_SAMPLE + channel];
    }

    // The current sample seen as one past the last historical position.
    private int current() {
        checkRecycled();
        return mSampleCount - 1;
    }

    private int sample(int pos) {
        checkRecycled();
        if (pos < 0 || pos >= mSampleCount) throw new IllegalArgumentException("pos out of range: " + pos);
        return pos;
    }

    private void checkPointer(int pointerIndex) {
        checkRecycled();
        if (pointerIndex != 0) throw new IllegalArgumentException("pointerIndex out of range: " + pointerIndex);
    }

    private void checkRecycled() {
        if (mRecycled) throw new IllegalStateException("the event was recycled");
    }
}
