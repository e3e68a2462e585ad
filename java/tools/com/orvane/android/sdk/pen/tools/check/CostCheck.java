package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.tools.PenTable;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.Arrays;
import java.util.Locale;

/**
 * cost: the time of native_draw and of the render thread's work per event,
 * each the median over a stroke, against the sample InkPen on the same
 * stroke and canvas. A warning at most: machines differ, and a richer pen
 * may cost more by design.
 */
final class CostCheck implements Check {
    static final double WARN_RATIO = 3.0;

    @Override
    public String name() {
        return "cost";
    }

    @Override
    public String summary() {
        return "native_draw and render-thread time per event against the sample InkPen (a warning at most)";
    }

    @Override
    public Verdict run(Checker c) throws CheckFailure {
        Stroke stroke = c.strokes().get(0);
        for (Stroke s : c.strokes()) {
            if (s.size() > stroke.size()) stroke = s;
        }
        double[] own = measure(c, c.penName(), stroke);
        String reference = PenTable.PEN_NAME_PREFIX + "InkPen";
        KelvoPen probe = KelvoPenManager.createPen(reference);
        if (probe == null) {
            return Verdict.pass(String.format(Locale.ROOT, "%s: draw %.0f us, render %.0f us per event (no InkPen to "
                    + "compare with)", stroke.name(), own[0], own[1]));
        }
        probe.close();
        double[] ink = measure(c, reference, stroke);
        String figures = String.format(Locale.ROOT, "%s: draw %.0f us, render %.0f us per event; InkPen %.0f us, %.0f us",
                stroke.name(), own[0], own[1], ink[0], ink[1]);
        // Below 20 us a ratio is noise.
        boolean slow = (own[0] > 20 && own[0] > WARN_RATIO * ink[0]) || (own[1] > 20 && own[1] > WARN_RATIO * ink[1]);
        return slow ? Verdict.warn(figures + " (more than " + WARN_RATIO + "x)") : Verdict.pass(figures);
    }

    // {median native_draw us, median render-thread us} per event, the second of two runs.
    private static double[] measure(Checker c, String penName, Stroke stroke) throws CheckFailure {
        double[] result = null;
        for (int run = 0; run < 2; run++) {
            KelvoPen pen = KelvoPenManager.createPen(penName);
            if (pen == null) throw new CheckFailure(PluginFiles.explainCreationFailure(penName));
            try (PenUnderCheck under = new PenUnderCheck(pen, null)) {
                under.newBitmap(Checker.WIDTH, Checker.HEIGHT);
                pen.setColor(Checker.INK);
                KelvoMotionEvent[] events = stroke.events();
                double[] draw = new double[events.length];
                double[] render = new double[events.length];
                PluginFiles.awaitRenderWork(10000);
                for (int i = 0; i < events.length; i++) {
                    long start = System.nanoTime();
                    pen.draw(events[i], new android.graphics.RectF(), under.bitmap());
                    long drawn = System.nanoTime();
                    PluginFiles.awaitRenderWork(10000);
                    draw[i] = (drawn - start) / 1e3;
                    render[i] = (System.nanoTime() - drawn) / 1e3;
                    events[i].recycle();
                }
                result = new double[] {median(draw), median(render)};
            }
        }
        return result;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted.length == 0 ? 0 : sorted[sorted.length / 2];
    }
}
