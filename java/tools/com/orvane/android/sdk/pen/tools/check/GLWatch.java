package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.pen.KelvoPenManager;

/**
 * What a pen's render-thread work does to the GL context it shares with
 * every other pen, for the gl, threads, context-loss and lifecycle checks:
 * GL errors left after a task, GL state that differs from a baseline, GL
 * objects made and not deleted, GL called off the render thread, tasks of a
 * plug-in that was closed, and a real context loss. The natives are in
 * libKelvoPenCheckGL (tools/check/gl/GLWatchNatives.cpp); the object counts
 * and off-thread calls come from libKelvoGLWatch, the interposer the runner
 * preloads into the check's process (tools/check/gl/README.md).
 *
 * <pre>
 * if (!GLWatch.available()) return Verdict.skip(GLWatch.unavailableReason());
 * GLWatch.begin();                       // before the pen is made
 * try (PenUnderCheck pen = checker.create()) { pen.draw(stroke); }
 * GLWatch.settle(10000);
 * String[] errors = GLWatch.errorsAfterTasks();
 * GLWatch.end();
 * </pre>
 *
 * [main thread] All calls from the thread that drives the pen; the watch is
 * the process's, one at a time. Arrays returned are new and the caller's.
 */
final class GLWatch {
    // Null once the natives are loaded, else why not: a build whose
    // stand-ins draw without GL has no libKelvoPenCheckGL.
    private static final String NOT_LOADED;

    static {
        KelvoPenManager.getPenCount();  // the library first: the natives call into it
        String notLoaded = null;
        try {
            System.loadLibrary("KelvoPenCheckGL");
        } catch (UnsatisfiedLinkError e) {
            notLoaded = "the GL watch's natives are not here (" + e.getMessage()
                    + "); they are built only where the stand-ins draw with GL";
        }
        NOT_LOADED = notLoaded;
    }

    private static boolean watching;

    private GLWatch() {}

    /** True when the interposer is preloaded and the render thread draws with GL (starts it if needed). */
    static boolean available() {
        return NOT_LOADED == null && native_available();
    }

    /** Why available() is false; empty when it is true. */
    static String unavailableReason() {
        return NOT_LOADED != null ? NOT_LOADED : native_unavailableReason();
    }

    /**
     * Takes the baseline (GL state on the render thread, starting it if there
     * is none) once the work posted before has run, forgets earlier findings
     * and starts watching every task. Call before the pen is created; the
     * object counts at this moment (liveObjects) are the baseline for them.
     */
    static boolean begin() {
        return begin(true);
    }

    /**
     * begin, with the state compared after every task or not: without, each
     * task costs one glGetError more, not some 80 state queries, for checks
     * that judge errors and late tasks only.
     */
    static boolean begin(boolean compareState) {
        watching = NOT_LOADED == null && native_begin(compareState);
        return watching;
    }

    /** Between a begin that succeeded and end. */
    static boolean watching() {
        return watching;
    }

    /**
     * Remembers where the plug-in file, loaded now, is mapped: from then on a
     * task whose code lies there but runs after the file was closed is not
     * run (its code is gone) and is reported by lateTasks. Every place the
     * file was mapped at stays guarded for the rest of the process, end()
     * and the exit-time drain included. False when no loaded object is that
     * file.
     */
    static boolean guardPlugin(String pluginFile) {
        return native_guardPlugin(pluginFile);
    }

    /** Per task after which glGetError was not GL_NO_ERROR: the first error, the task's type and library. */
    static String[] errorsAfterTasks() {
        return native_errorsAfterTasks();
    }

    /**
     * Per task and piece of GL state that differs from the baseline after it:
     * the piece, its value and the baseline's, the task's type and library.
     * Bindings to the stand-ins' own objects and the viewport their canvas
     * binding set are not counted, nor blend settings while blending is off.
     */
    static String[] stateChanges() {
        return native_stateChanges();
    }

    /** GL calls made on a thread with no current context: function, thread, calling library, count. */
    static String[] offThreadCalls() {
        return native_offThreadCalls();
    }

    /** Live GL objects per kind over the live contexts, in the order of objectKinds(). */
    static int[] liveObjects() {
        return native_liveObjects();
    }

    static String[] objectKinds() {
        return native_objectKinds();
    }

    /** Tasks of the guarded plug-in that were due to run after it was closed. */
    static String[] lateTasks() {
        return native_lateTasks();
    }

    /**
     * Loses the render thread's context for real after the work posted so
     * far: its objects are gone and a new context is current. Told on the
     * render thread (around the loss), or else from this thread once the new
     * context is current, as a loss announced off the render thread is.
     */
    static boolean loseContext(boolean notifyOnRenderThread) {
        return native_loseContext(notifyOnRenderThread);
    }

    /**
     * Drops every canvas the bridge's canvas pool holds (the pool's own
     * context-loss release, told to no other object) and waits for what that
     * posts: the Java side never releases the pool, so this is what brings
     * the canvases' GL objects back after the last pen.
     */
    static boolean releasePool(int timeoutMs) {
        return native_releasePool(timeoutMs);
    }

    /** Waits for all work posted so far; false when the render thread finished nothing for timeoutMs. */
    static boolean settle(int timeoutMs) {
        return native_settle(timeoutMs);
    }

    /** Stops looking at tasks (after the task running now); findings stay readable, the guard stays. */
    static void end() {
        watching = false;
        native_end();
    }

    private static native boolean native_available();

    private static native String native_unavailableReason();

    private static native boolean native_begin(boolean compareState);

    private static native boolean native_guardPlugin(String pluginFile);

    private static native String[] native_errorsAfterTasks();

    private static native String[] native_stateChanges();

    private static native String[] native_offThreadCalls();

    private static native int[] native_liveObjects();

    private static native String[] native_objectKinds();

    private static native String[] native_lateTasks();

    private static native boolean native_loseContext(boolean notifyOnRenderThread);

    private static native boolean native_releasePool(int timeoutMs);

    private static native boolean native_settle(int timeoutMs);

    private static native void native_end();
}
