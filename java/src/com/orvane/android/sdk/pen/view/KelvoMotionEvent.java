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
 * (the field names are part of the native contract); a recycled event cannot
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

    private long mDownTime;
    private int mAction;
    private int mToolType;
    private boolean mRecycled;
    // Samples oldest first; the last of the mSampleCount used is the current one.
    private int mSampleCount;
    private long[] mEventTimes;
    private float[] mXs;
    private float[] mYs;
    private float[] mPressures;
    private float[] mTilts;
    private float[] mOrientations;

    private KelvoMotionEvent(long downTime, int action, int toolType) {
        mDownTime = downTime;
        mAction = action;
        mToolType = toolType;
        int capacity = 4;
        mEventTimes = new long[capacity];
        mXs = new float[capacity];
        mYs = new float[capacity];
        mPressures = new float[capacity];
        mTilts = new float[capacity];
        mOrientations = new float[capacity];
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
        append(eventTime, x, y, pressure, mTilts[current], mOrientations[current]);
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
        return mXs[sample(pos)];
    }

    public float getHistoricalY(int pos) {
        return mYs[sample(pos)];
    }

    public float getHistoricalPressure(int pos) {
        return mPressures[sample(pos)];
    }

    public float getHistoricalOrientation(int pos) {
        return mOrientations[sample(pos)];
    }

    public float getHistoricalAxisValue(int axis, int pos) {
        int i = sample(pos);
        switch (axis) {
            case AXIS_X:
                return mXs[i];
            case AXIS_Y:
                return mYs[i];
            case AXIS_PRESSURE:
                return mPressures[i];
            case AXIS_ORIENTATION:
                return mOrientations[i];
            case AXIS_TILT:
                return mTilts[i];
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
            mXs = Arrays.copyOf(mXs, capacity);
            mYs = Arrays.copyOf(mYs, capacity);
            mPressures = Arrays.copyOf(mPressures, capacity);
            mTilts = Arrays.copyOf(mTilts, capacity);
            mOrientations = Arrays.copyOf(mOrientations, capacity);
        }
        int i = mSampleCount++;
        mEventTimes[i] = eventTime;
        mXs[i] = x;
        mYs[i] = y;
        mPressures[i] = pressure;
        mTilts[i] = tilt;
        mOrientations[i] = orientation;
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
