package com.orvane.android.sdk.pen.tools.check;

import android.graphics.RectF;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.HashSet;
import java.util.Set;

/**
 * "context-loss": the GL context is lost for real in the middle of a stroke
 * (its objects gone, a new context current), once told on the render thread
 * and once told from the pen's own thread after the loss, as a loss
 * announced off the render thread is; the pen must release and remake its
 * objects: the stroke comes out as in a fresh run without a loss, and the
 * pen's tasks after the loss leave no GL error that the fresh run did not
 * (a twin that kept its names uses names the new context never made).
 *
 * Tolerance: each colour channel, compared premultiplied by alpha, within 2
 * steps of 255, and alpha within 2. The loss moves the canvas once through a
 * readback and an upload (the stand-in keeps the pixels and remakes the
 * texture): premultiplied values come back exactly except at a rounding tie
 * (1 step), and a dab blended later over a value one step off can come out
 * one step further. Comparing premultiplied keeps faint pixels from
 * magnifying a step into 255 / alpha steps of straight colour; a dab that is
 * missing or misplaced changes pixels by far more than 2.
 *
 * [main thread] Stateless; needs the GL watch (GLWatch.available()).
 */
final class ContextLossCheck implements Check {
    static final int TOLERANCE = 2;
    private static final int SETTLE_MS = 10000;

    @Override
    public String name() {
        return "context-loss";
    }

    @Override
    public String summary() {
        return "a real GL context loss in the middle of a stroke, told on and off the render thread: the pen "
                + "remakes its objects and draws what a fresh run draws";
    }

    /** The pixels of a run and the GL errors its tasks left. */
    private static final class Run {
        int[] pixels;
        Set<String> errors;
    }

    @Override
    public Verdict run(Checker checker) throws Exception {
        if (!GLWatch.available()) return Verdict.skip(GLWatch.unavailableReason());
        Stroke stroke = longest(checker);
        if (stroke == null) return Verdict.skip("no stroke to draw");
        Run fresh = draw(checker, stroke, null);
        int inked = 0;
        for (int p : fresh.pixels) {
            if (p != PenUnderCheck.PAPER) inked++;
        }
        if (inked == 0) return Verdict.fail(stroke.name() + " drew no ink in a run without a loss");
        for (boolean onRenderThread : new boolean[] {true, false}) {
            String told = onRenderThread ? "told on the render thread" : "told off the render thread";
            Run lost = draw(checker, stroke, onRenderThread);
            Set<String> added = new HashSet<>(lost.errors);
            added.removeAll(fresh.errors);
            if (!added.isEmpty()) {
                return Verdict.fail("after a context loss " + told + ": " + added.iterator().next());
            }
            String difference = compare(fresh.pixels, lost.pixels, Checker.WIDTH);
            if (difference != null) {
                return Verdict.fail("after a context loss " + told + ", " + stroke.name() + " differs from a fresh run: "
                        + difference);
            }
        }
        return Verdict.pass(stroke.name() + " drew as a fresh run after a context loss told on and off the render thread"
                + " (within " + TOLERANCE + " premultiplied steps)");
    }

    /** The stroke with the most events, so that the loss falls well inside it. */
    private static Stroke longest(Checker checker) throws CheckFailure {
        Stroke best = null;
        for (Stroke s : checker.strokes()) {
            if (best == null || s.size() > best.size()) best = s;
        }
        return best;
    }

    /** A fresh pen draws the stroke; with loseOnRenderThread set, the context is lost at half its events. */
    private static Run draw(Checker checker, Stroke stroke, Boolean loseOnRenderThread) throws CheckFailure {
        if (!GLWatch.begin()) throw new CheckFailure("the render thread did not take the GL baseline in time");
        Run run = new Run();
        try (PenUnderCheck pen = checker.create()) {
            KelvoMotionEvent[] events = stroke.events();
            try {
                int half = events.length / 2;
                for (int i = 0; i < events.length; i++) {
                    if (i == half && loseOnRenderThread != null) {
                        GLWatch.settle(SETTLE_MS);
                        if (!GLWatch.loseContext(loseOnRenderThread)) {
                            throw new CheckFailure("the render thread's context could not be replaced");
                        }
                    }
                    if (!pen.pen().draw(events[i], new RectF(), pen.bitmap())) {
                        throw new CheckFailure("native_draw gave false at event " + (i + 1) + " of " + stroke.name()
                                + (loseOnRenderThread != null && i >= half ? ", after the context loss" : ""));
                    }
                }
            } finally {
                for (KelvoMotionEvent e : events) e.recycle();
            }
            run.pixels = pen.pixels();
        } finally {
            GLWatch.settle(SETTLE_MS);
            GLWatch.end();
        }
        run.errors = new HashSet<>();
        for (String error : GLWatch.errorsAfterTasks()) run.errors.add(error.replaceAll(" \\(\\d+ times\\)$", ""));
        return run;
    }

    /** Null when every pixel is within the tolerance, else how they differ. */
    static String compare(int[] expected, int[] actual, int width) {
        if (expected.length != actual.length) return "the bitmaps differ in size";
        int differing = 0;
        int worst = 0;
        int first = -1;
        for (int i = 0; i < expected.length; i++) {
            int d = difference(expected[i], actual[i]);
            if (d > TOLERANCE) {
                if (first < 0) first = i;
                differing++;
                worst = Math.max(worst, d);
            }
        }
        if (differing == 0) return null;
        return differing + " pixels by up to " + worst + " steps, the first at (" + (first % width) + ", "
                + (first / width) + "): " + String.format("%08x", expected[first]) + " expected, "
                + String.format("%08x", actual[first]);
    }

    /** The largest difference of alpha and the premultiplied colour channels. */
    static int difference(int a, int b) {
        int alphaA = a >>> 24, alphaB = b >>> 24;
        int worst = Math.abs(alphaA - alphaB);
        for (int shift = 0; shift <= 16; shift += 8) {
            int ca = (((a >>> shift) & 0xFF) * alphaA + 127) / 255;
            int cb = (((b >>> shift) & 0xFF) * alphaB + 127) / 255;
            worst = Math.max(worst, Math.abs(ca - cb));
        }
        return worst;
    }

}
