package com.orvane.android.sdk.pen.tools.check;

import java.util.ArrayList;
import java.util.List;

/**
 * "gl": the pen keeps the render thread's shared GL context as it found it.
 * No GL error is pending after any render-thread task while the pen draws
 * every stroke and is destroyed (the first error and its task named); the GL
 * objects it made are gone once it is destroyed and the canvas pool released;
 * and the GL state the next pen meets is the state this one found
 * (GLWatch.stateChanges says which pieces are compared). Two pens are made
 * one after the other, so that a leak per stroke or per pen and state left
 * for a second pen of the same kind both show.
 *
 * [main thread] Stateless; needs the GL watch (GLWatch.available()).
 */
final class GLHygieneCheck implements Check {
    private static final int SETTLE_MS = 10000;
    private static final int PENS = 2;

    @Override
    public String name() {
        return "gl";
    }

    @Override
    public String summary() {
        return "no GL error after the pen's render-thread tasks; its GL objects are gone once it is destroyed and the "
                + "pool released; the next pen meets the GL state this one found";
    }

    @Override
    public Verdict run(Checker checker) throws Exception {
        if (!GLWatch.available()) return Verdict.skip(GLWatch.unavailableReason());
        // What an earlier pen of this process left in the pool is not this pen's.
        GLWatch.releasePool(SETTLE_MS);
        if (!GLWatch.begin()) return Verdict.fail("the render thread did not take the GL baseline in time");
        final int[] before = GLWatch.liveObjects();
        int strokes = 0;
        try {
            for (int i = 0; i < PENS; i++) {
                try (PenUnderCheck pen = checker.create()) {
                    for (Stroke stroke : checker.strokes()) {
                        pen.draw(stroke);
                        strokes++;
                    }
                }
            }
            if (!GLWatch.releasePool(SETTLE_MS)) return Verdict.fail("the render thread stalled releasing the pool");
        } finally {
            GLWatch.end();
        }
        String[] errors = GLWatch.errorsAfterTasks();
        if (errors.length > 0) return Verdict.fail(first(errors));
        List<String> leaks = leaks(before, GLWatch.liveObjects());
        if (!leaks.isEmpty()) {
            return Verdict.fail("GL objects left after the pen was destroyed and the pool released: "
                    + String.join(", ", leaks));
        }
        String[] changes = GLWatch.stateChanges();
        if (changes.length > 0) return Verdict.fail("GL state left for the next pen: " + first(changes));
        return Verdict.pass("no GL error, no GL object left and the GL state as found after " + PENS + " pens and "
                + strokes + " strokes");
    }

    /** Per kind where after exceeds before: "3 textures". */
    static List<String> leaks(int[] before, int[] after) {
        String[] kinds = GLWatch.objectKinds();
        List<String> leaks = new ArrayList<>();
        for (int k = 0; k < kinds.length && k < before.length && k < after.length; k++) {
            if (after[k] > before[k]) leaks.add((after[k] - before[k]) + " " + kinds[k]);
        }
        return leaks;
    }

    static String first(String[] findings) {
        return findings[0] + (findings.length > 1 ? " (and " + (findings.length - 1) + " more)" : "");
    }
}
