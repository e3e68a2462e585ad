package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * bad-input: what a real stylus, a buggy view or a hostile caller hands a
 * pen. Nothing of it may crash, hang the render thread, raise a GL error a
 * normal stroke does not, or make memory grow without bound; the pen still
 * inks a normal stroke afterwards. native_draw may refuse any of it.
 */
final class BadInputCheck implements Check {
    private static final float NAN = Float.NaN;
    private static final float INF = Float.POSITIVE_INFINITY;
    // Two passes over the cases: what the second adds to the first is growth without bound.
    private static final long GROWTH_LIMIT_KB = 64 * 1024;

    private interface Case {
        void run(PenUnderCheck pen) throws CheckFailure;
    }

    @Override
    public String name() {
        return "bad-input";
    }

    @Override
    public String summary() {
        return "NaN, huge values, odd times and actions, tiny and huge canvases: no crash, hang, GL error or leak";
    }

    @Override
    public Verdict run(Checker c) throws CheckFailure {
        Stroke normal = Checker.ownStrokes().get(2);
        List<String> names = new ArrayList<>();
        List<Case> cases = new ArrayList<>();
        add(names, cases, "NaN coordinates", pen -> line(pen, NAN, NAN, 0.5f));
        add(names, cases, "infinite coordinates", pen -> line(pen, INF, -INF, 0.5f));
        add(names, cases, "huge coordinates", pen -> line(pen, 1e30f, -1e30f, 0.5f));
        add(names, cases, "coordinates of 1e7", pen -> line(pen, 1e7f, 1e7f, 0.5f));
        add(names, cases, "pressure 0", pen -> line(pen, 300, 200, 0.0f));
        add(names, cases, "pressure 5", pen -> line(pen, 300, 200, 5.0f));
        add(names, cases, "pressure NaN", pen -> line(pen, 300, 200, NAN));
        add(names, cases, "times that repeat", pen -> timed(pen, new long[] {1000, 1000, 1000, 1000}));
        add(names, cases, "times that go back", pen -> timed(pen, new long[] {5000, 4000, 3000, 100}));
        add(names, cases, "5000 historical samples", BadInputCheck::manySamples);
        add(names, cases, "unknown actions", pen -> {
            for (int action : new int[] {7, 99, -1, 0x105}) send(pen, action, 200, 200, 0.5f, 1000);
            send(pen, KelvoMotionEvent.ACTION_UP, 200, 200, 0.5f, 1010);
        });
        add(names, cases, "a move without a down", pen -> {
            send(pen, KelvoMotionEvent.ACTION_MOVE, 100, 100, 0.5f, 1000);
            send(pen, KelvoMotionEvent.ACTION_UP, 120, 100, 0.5f, 1010);
        });
        add(names, cases, "an up twice", pen -> {
            send(pen, KelvoMotionEvent.ACTION_DOWN, 100, 100, 0.5f, 1000);
            send(pen, KelvoMotionEvent.ACTION_UP, 120, 100, 0.5f, 1010);
            send(pen, KelvoMotionEvent.ACTION_UP, 130, 100, 0.5f, 1020);
        });
        add(names, cases, "a 1x1 canvas", pen -> onCanvas(pen, 1, 1));
        add(names, cases, "a 3x7 canvas", pen -> onCanvas(pen, 3, 7));
        int side = Math.max(1, PluginFiles.maxBitmapSide());
        add(names, cases, "a " + side + "x1 canvas", pen -> onCanvas(pen, side, 1));
        add(names, cases, "a 1x" + side + " canvas", pen -> onCanvas(pen, 1, side));
        add(names, cases, "a bitmap changed in the middle of a stroke", pen -> {
            send(pen, KelvoMotionEvent.ACTION_DOWN, 100, 100, 0.5f, 1000);
            send(pen, KelvoMotionEvent.ACTION_MOVE, 150, 120, 0.5f, 1010);
            pen.offerBitmap(321, 123);
            send(pen, KelvoMotionEvent.ACTION_MOVE, 200, 140, 0.5f, 1020);
            send(pen, KelvoMotionEvent.ACTION_UP, 250, 160, 0.5f, 1030);
        });

        try (PenUnderCheck pen = c.create()) {
            pen.draw(normal);
            settle("a normal stroke");
            int errorsBefore = CheckHooks.errorsAfterTasks().size();
            long[] rss = new long[2];
            for (int pass = 0; pass < 2; pass++) {
                for (int i = 0; i < cases.size(); i++) {
                    PenCheck.step("drawing " + names.get(i));
                    pen.newBitmap(Checker.WIDTH, Checker.HEIGHT);
                    cases.get(i).run(pen);
                    settle(names.get(i));
                    if (errorsBefore == 0 && !CheckHooks.errorsAfterTasks().isEmpty()) {
                        return Verdict.fail(names.get(i) + ": " + CheckHooks.errorsAfterTasks().get(0));
                    }
                }
                rss[pass] = residentKb();
            }
            if (rss[0] > 0 && rss[1] - rss[0] > GROWTH_LIMIT_KB) {
                return Verdict.fail("memory grew by " + (rss[1] - rss[0]) / 1024 + " MB over a second pass of the "
                        + "same input");
            }
            pen.newBitmap(Checker.WIDTH, Checker.HEIGHT);
            pen.draw(normal);
            int inked = 0;
            for (int p : pen.pixels()) {
                if (p != PenUnderCheck.PAPER) inked++;
            }
            if (inked == 0) return Verdict.fail("after the bad input the pen no longer inks a normal stroke");
            return Verdict.pass(cases.size() + " cases twice: no crash, hang, new GL error or growth");
        }
    }

    private static void add(List<String> names, List<Case> cases, String name, Case c) {
        names.add(name);
        cases.add(c);
    }

    private static void settle(String after) throws CheckFailure {
        if (!PluginFiles.awaitRenderWork(10000)) {
            throw new CheckFailure("the render thread finished no task for 10 s after " + after);
        }
    }

    private static void send(PenUnderCheck pen, int action, float x, float y, float pressure, long time) {
        KelvoMotionEvent e = KelvoMotionEvent.obtain(1000, time, action, x, y, pressure, 0, 0,
                KelvoMotionEvent.TOOL_TYPE_STYLUS);
        draw(pen.pen(), e, pen);
    }

    private static void draw(KelvoPen pen, KelvoMotionEvent e, PenUnderCheck under) {
        pen.draw(e, new android.graphics.RectF(), under.bitmap());
        e.recycle();
    }

    // A stroke from the canvas's middle through (x, y) and back, at pressure.
    private static void line(PenUnderCheck pen, float x, float y, float pressure) {
        send(pen, KelvoMotionEvent.ACTION_DOWN, 400, 200, pressure, 1000);
        send(pen, KelvoMotionEvent.ACTION_MOVE, x, y, pressure, 1008);
        send(pen, KelvoMotionEvent.ACTION_MOVE, 420, 210, pressure, 1016);
        send(pen, KelvoMotionEvent.ACTION_UP, x, y, pressure, 1024);
    }

    private static void timed(PenUnderCheck pen, long[] times) {
        for (int i = 0; i < times.length; i++) {
            int action = i == 0 ? KelvoMotionEvent.ACTION_DOWN
                    : i == times.length - 1 ? KelvoMotionEvent.ACTION_UP : KelvoMotionEvent.ACTION_MOVE;
            send(pen, action, 100 + 30 * i, 100 + 10 * i, 0.5f, times[i]);
        }
    }

    private static void manySamples(PenUnderCheck pen) {
        send(pen, KelvoMotionEvent.ACTION_DOWN, 100, 100, 0.5f, 1000);
        KelvoMotionEvent e = KelvoMotionEvent.obtain(1000, 1001, KelvoMotionEvent.ACTION_MOVE, 100, 100, 0.5f, 0, 0,
                KelvoMotionEvent.TOOL_TYPE_STYLUS);
        for (int i = 1; i <= 5000; i++) {
            e.addBatch(1001 + i / 8, 100 + (i % 600), 100 + (i % 250), 0.5f);
        }
        draw(pen.pen(), e, pen);
        send(pen, KelvoMotionEvent.ACTION_UP, 300, 300, 0.5f, 2000);
    }

    private static void onCanvas(PenUnderCheck pen, int width, int height) {
        if (pen.offerBitmap(width, height)) line(pen, width / 2.0f, height / 2.0f, 0.5f);
    }

    private static long residentKb() {
        System.gc();
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        } catch (IOException | NumberFormatException e) {
            return 0;
        }
        return 0;
    }
}
