package com.orvane.android.sdk.pen.testing;

import android.graphics.Bitmap;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * What a Java test sees inside the native side: log lines ("priority/tag:
 * text"), the calling thread's last error code, live object counts, the
 * drawables' canvases, and direct calls of the Java conversions. The runner
 * preloads the log recorder and names the hook library in the system
 * property kelvo.test.hooks.
 */
public final class NativeHooks {
    static {
        try {
            // The library itself is loaded the toolkit's way, before the hooks.
            Class.forName("com.orvane.android.sdk.pen.pen.KelvoPenManager");
        } catch (ClassNotFoundException e) {
            throw new ExceptionInInitializerError(e);
        }
        System.load(System.getProperty("kelvo.test.hooks"));
    }

    public static final int DEBUG = 3;
    public static final int INFO = 4;
    public static final int ERROR = 6;

    private NativeHooks() {}

    public static String line(int priority, String tag, String text) {
        return priority + "/" + tag + ": " + text;
    }

    /** Lines logged since the last {@link #clearLog()}. */
    public static List<String> log() {
        return new ArrayList<>(Arrays.asList(logLines(true)));
    }

    /** Every line the process logged. */
    public static List<String> wholeLog() {
        return new ArrayList<>(Arrays.asList(logLines(false)));
    }

    public static native void clearLog();

    public static native long lastError();

    public static native void clearError();

    public static native int liveGpuBitmaps();

    public static native int liveCanvases();
    /** Lets the bridge's canvas pool give back what it held for threads that have ended. */
    public static native void settleCanvasPool();

    public static native int liveMotionEvents();

    public static native int liveBitmapObjects();

    public static native int livePens();

    public static native boolean hasRenderThread();

    public static native boolean waitForRenderIdle();

    /** Java pixel buffers kept alive by native bitmaps they are lent to. */
    public static native int lentJavaBuffers();

    /** Threads inside ReadPixels, waiting for the render work before it. */
    public static native int readersWaiting();

    /**
     * Holds the render thread with a task until {@link #releaseRenderThread()}
     * (at most 30 s), so work posted meanwhile stays queued.
     */
    public static native boolean holdRenderThread();

    public static native void releaseRenderThread();

    public static native long canvasOf(long handle, boolean preview);

    public static native String canvasBitmapName(long handle, boolean preview);

    public static native double[] convertMotionEvent(KelvoMotionEvent event);

    public static native String roundTripString(String text);

    public static native boolean writeFirstPixel(Bitmap bitmap, boolean copy, int color);

    private static native String[] logLines(boolean sinceClear);
}
