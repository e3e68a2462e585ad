package com.orvane.android.sdk.pen.tools.check;

/**
 * "threads": GL is called only on the render thread, where its context is
 * current. The interposer (libKelvoGLWatch, preloaded) sees every GL call
 * made through the dynamic loader and records those made on a thread with no
 * current context, with the function, the thread and the calling library,
 * while the pen is made, draws every stroke and is destroyed; see
 * tools/check/gl/README.md for what it cannot see.
 *
 * [main thread] Stateless; needs the GL watch (GLWatch.available()).
 */
final class ThreadsCheck implements Check {
    private static final int SETTLE_MS = 10000;

    @Override
    public String name() {
        return "threads";
    }

    @Override
    public String summary() {
        return "no GL call off the render thread while the pen is made, draws and is destroyed";
    }

    @Override
    public Verdict run(Checker checker) throws Exception {
        if (!GLWatch.available()) return Verdict.skip(GLWatch.unavailableReason());
        if (!GLWatch.begin()) return Verdict.fail("the render thread did not take the GL baseline in time");
        try (PenUnderCheck pen = checker.create()) {
            for (Stroke stroke : checker.strokes()) pen.draw(stroke);
        } finally {
            GLWatch.settle(SETTLE_MS);
            GLWatch.end();
        }
        String[] calls = GLWatch.offThreadCalls();
        if (calls.length > 0) {
            return Verdict.fail("GL called on a thread with no GL context: " + GLHygieneCheck.first(calls));
        }
        return Verdict.pass("every GL call was made on the render thread");
    }
}
