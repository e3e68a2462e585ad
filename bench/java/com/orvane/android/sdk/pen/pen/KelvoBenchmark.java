package com.orvane.android.sdk.pen.pen;

import android.graphics.PointF;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.io.FileWriter;
import java.io.IOException;
import java.io.Writer;
import java.util.Arrays;
import java.util.Locale;

/**
 * Times pen natives against an empty native of the same library, on this JVM.
 *
 * <p>Each case alternates, inside every repetition, a batch of empty calls and
 * a batch of the measured call, so both see the same machine state; the ratio
 * of each repetition is taken and the median of those ratios reported, since
 * the machine may be shared. Warm-up runs both until the JIT has compiled the
 * loops. The pen is the ObliquePen fixture, whose drawing does nothing.
 *
 * <pre>
 *   java -Djava.library.path=build/bench/lib -cp KelvoPen.jar:KelvoPenBench.jar \
 *       com.orvane.android.sdk.pen.pen.KelvoBenchmark out/bench-java.json
 * </pre>
 */
public final class KelvoBenchmark {
    static {
        KelvoPenManager.ensureLoaded();
        System.loadLibrary("KelvoBench");
    }

    // Registered by the benchmark's own library (libKelvoBench) when it loads.
    static native void native_empty(long handle);

    private static final String PEN_NAME = "com.orvane.android.sdk.pen.pen.preload.ObliquePen";
    private static final int REPETITIONS = Integer.getInteger("kelvo.bench.repetitions", 21);
    private static final int BATCH = Integer.getInteger("kelvo.bench.batch", 20000);
    private static final int WARMUP_BATCHES = 30;
    // Runs only the case whose name starts with this (for profiling one case).
    private static final String ONLY = System.getProperty("kelvo.bench.only", "");

    private interface Call {
        void run(int i);
    }

    private static volatile float sSink;

    private static long time(Call call, int count) {
        long start = System.nanoTime();
        for (int i = 0; i < count; ++i) call.run(i);
        return System.nanoTime() - start;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    private static String measure(String name, Call empty, Call measured, double targetRatio, int batch) {
        if (!name.startsWith(ONLY)) return null;
        for (int w = 0; w < WARMUP_BATCHES; ++w) {
            time(empty, batch);
            time(measured, batch);
        }
        double[] emptyNs = new double[REPETITIONS];
        double[] measuredNs = new double[REPETITIONS];
        double[] ratios = new double[REPETITIONS];
        for (int r = 0; r < REPETITIONS; ++r) {
            emptyNs[r] = (double) time(empty, batch) / batch;
            measuredNs[r] = (double) time(measured, batch) / batch;
            ratios[r] = measuredNs[r] / emptyNs[r];
        }
        double ratio = median(ratios);
        boolean hasTarget = !Double.isNaN(targetRatio);
        double[] sortedRatios = ratios.clone();
        Arrays.sort(sortedRatios);
        System.err.printf(Locale.ROOT, "%-34s %9.1f ns  empty %6.1f ns  ratio %6.2f (min %.2f, max %.2f)  target %s%n",
                name, median(measuredNs), median(emptyNs), ratio, sortedRatios[0],
                sortedRatios[sortedRatios.length - 1],
                hasTarget ? "<= " + targetRatio : "none");
        return String.format(Locale.ROOT,
                "{\"name\": \"%s\", \"ns_per_call\": %.2f, \"reference\": \"native_empty\", \"reference_ns_per_call\": %.2f,"
                        + " \"ratio\": %.3f, \"ratio_min\": %.3f, \"ratio_max\": %.3f, \"target_max_ratio\": %s,"
                        + " \"met\": %s, \"repetitions\": %d, \"calls_per_batch\": %d}",
                name, median(measuredNs), median(emptyNs), ratio, sortedRatios[0],
                sortedRatios[sortedRatios.length - 1], hasTarget ? String.valueOf(targetRatio) : "null",
                hasTarget ? String.valueOf(ratio <= targetRatio) : "null", REPETITIONS, batch);
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: KelvoBenchmark <results.json>");
            System.exit(2);
        }
        try (KelvoPen pen = KelvoPenManager.createPen(PEN_NAME)) {
            if (pen == null) {
                System.err.println("KelvoBenchmark: no pen " + PEN_NAME + " (is libKelvoObliquePen.so beside the library?)");
                System.exit(1);
            }
            final long handle = pen.getHandle();
            pen.setSize(10.0f);

            PointF[] points = new PointF[16];
            float[] pressures = new float[16];
            int[] timestamps = new int[16];
            for (int i = 0; i < 16; ++i) {
                points[i] = new PointF(100.0f + 3.0f * i, 200.0f + 2.0f * i);
                pressures[i] = 0.5f + 0.01f * i;
                timestamps[i] = 4 * i;
            }

            // A move of eight historical samples and the current one, as a
            // device batches them; the idle pen needs no down event first.
            KelvoMotionEvent move = KelvoMotionEvent.obtain(1000, 1036, KelvoMotionEvent.ACTION_MOVE, 140.0f, 230.0f,
                    0.6f, 0.1f, 0.2f, KelvoMotionEvent.TOOL_TYPE_STYLUS);
            for (int i = 0; i < 8; ++i) move.addBatch(1000 + 4 * i, 100.0f + 5.0f * i, 200.0f + 3.0f * i, 0.5f, 0.1f, 0.2f);
            RectF rect = new RectF();
            if (!KelvoPen.native_draw(handle, move, rect, null)) {
                System.err.println("KelvoBenchmark: native_draw on the idle pen failed");
                System.exit(1);
            }

            Call empty = i -> native_empty(handle);
            String[] results = {
                measure("native_getSize", empty, i -> sSink = KelvoPen.native_getSize(handle), 4.0, BATCH),
                measure("native_getStrokeRect(16 points)", empty, i -> {
                    RectF r = KelvoPen.native_getStrokeRect(handle, points, pressures, timestamps, 10.0f, false, null);
                    sSink = r.right;
                }, Double.NaN, BATCH / 4),
                measure("native_draw(move, 8 historical)", empty, i -> {
                    KelvoPen.native_draw(handle, move, rect, null);
                }, 40.0, BATCH / 4),
            };
            try (Writer out = new FileWriter(args[0])) {
                out.write("{\"jvm\": \"" + System.getProperty("java.vm.name") + " " + System.getProperty("java.vm.version")
                        + "\", \"results\": [\n  "
                        + String.join(",\n  ", Arrays.stream(results).filter(r -> r != null).toArray(String[]::new)) + "\n]}\n");
            }
        }
    }
}
