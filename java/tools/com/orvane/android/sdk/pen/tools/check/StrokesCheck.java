package com.orvane.android.sdk.pen.tools.check;

import android.graphics.RectF;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * strokes: every stroke (the bundled traces and the check's own) draws ink;
 * every pixel it changes lies inside the update rectangles reported for it,
 * which is all the toolkit's view repaints; the same stroke drawn twice gives
 * the same pixels.
 */
final class StrokesCheck implements Check {
    @Override
    public String name() {
        return "strokes";
    }

    @Override
    public String summary() {
        return "strokes ink, change pixels only inside their update rectangles, and repeat exactly";
    }

    @Override
    public Verdict run(Checker c) throws CheckFailure {
        List<Stroke> strokes = c.strokes();
        try (PenUnderCheck pen = c.create()) {
            int inkedTotal = 0;
            for (Stroke stroke : strokes) {
                PenCheck.step("drawing " + stroke.name());
                pen.newBitmap(Checker.WIDTH, Checker.HEIGHT);
                pen.draw(stroke);
                List<RectF> updates = List.copyOf(pen.updates());
                int[] first = pen.pixels();
                int inked = 0;
                int outside = 0;
                int firstOutside = -1;
                for (int i = 0; i < first.length; i++) {
                    if (first[i] == PenUnderCheck.PAPER) continue;
                    inked++;
                    if (!inside(updates, i % Checker.WIDTH, i / Checker.WIDTH)) {
                        if (outside++ == 0) firstOutside = i;
                    }
                }
                if (inked == 0) return Verdict.fail(stroke.name() + " drew no ink");
                if (outside > 0) {
                    return Verdict.fail(String.format(Locale.ROOT,
                            "%s changed %d pixel(s) outside its update rectangles, the first at (%d, %d); the view "
                            + "repaints only those rectangles", stroke.name(), outside,
                            firstOutside % Checker.WIDTH, firstOutside / Checker.WIDTH));
                }
                pen.newBitmap(Checker.WIDTH, Checker.HEIGHT);
                pen.draw(stroke);
                int[] second = pen.pixels();
                if (!Arrays.equals(first, second)) {
                    int differ = 0;
                    for (int i = 0; i < first.length; i++) {
                        if (first[i] != second[i]) differ++;
                    }
                    return Verdict.fail(stroke.name() + " drawn twice gave different pixels (" + differ + " differ)");
                }
                inkedTotal += inked;
            }
            return Verdict.pass(strokes.size() + " strokes inked " + inkedTotal
                    + " pixels, all inside their update rectangles, and repeated exactly");
        }
    }

    // Whether pixel (x, y) overlaps one of the rectangles.
    static boolean inside(List<RectF> rects, int x, int y) {
        for (RectF r : rects) {
            if (x + 1 > r.left && x < r.right && y + 1 > r.top && y < r.bottom) return true;
        }
        return false;
    }
}
