package com.orvane.android.sdk.pen.tools;

import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;

/**
 * The library's input filtering, run over events in Java's sight: a
 * PenKalmanFilter and a PointBeautifier fed each event exactly as the sample
 * pens feed theirs while drawing, so a tool can show the filtered positions
 * and the predicted points of a stroke. The natives are in
 * libKelvoTraceTools, a tools library beside libKelvoPenCommon.
 *
 * <pre>
 * try (TraceFilters filters = new TraceFilters()) {
 *     float[][] points = filters.follow(event);   // {filtered x,y..., predicted x,y...}
 * }
 * </pre>
 *
 * One instance follows one stroke source, on one thread at a time.
 */
public final class TraceFilters implements AutoCloseable {
    static {
        // The motion-event conversion the natives use is set up when
        // libKelvoPenCommon loads, which loading the pen manager does.
        KelvoPenManager.getPenCount();
        System.loadLibrary("KelvoTraceTools");
    }

    private long mHandle;

    public TraceFilters() {
        mHandle = native_create();
        if (mHandle == 0) throw new OutOfMemoryError("no native filters");
    }

    /**
     * Feeds one event; returns {filtered points, predicted points} as x, y
     * pairs (the predicted array may be empty), or null when the event cannot
     * be converted.
     */
    public float[][] follow(KelvoMotionEvent event) {
        if (mHandle == 0) throw new IllegalStateException("closed");
        return native_follow(mHandle, event);
    }

    @Override
    public void close() {
        if (mHandle != 0) native_destroy(mHandle);
        mHandle = 0;
    }

    private static native long native_create();

    private static native void native_destroy(long handle);

    private static native float[][] native_follow(long handle, KelvoMotionEvent event);
}
