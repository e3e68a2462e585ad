package com.orvane.android.sdk.pen.tools;

import android.graphics.Bitmap;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;

/**
 * Replays a stroke trace through a pen plug-in as an application would: the
 * pen is created by its pen name, given a Java bitmap, and fed the trace event
 * by event through native_draw, one KelvoMotionEvent per event. Writes the
 * finished bitmap (stroke.png), a picture of the input (input.png: the raw
 * samples, the positions the library's Kalman filter makes of them and the
 * points its predictor adds ahead of each event) and a summary with the time
 * of native_draw per event.
 *
 * <pre>
 * java -Djava.library.path=LIB -cp KelvoPen.jar:KelvoPenTools.jar \
 *     com.orvane.android.sdk.pen.tools.DrawStroke [--trace FILE] [--pen NAME] [--out DIR] ...
 * </pre>
 *
 * The library opens a pen's plug-in by its bare file name, and the dynamic
 * loader searches LD_LIBRARY_PATH before the library's own folder: a JVM
 * started with a plug-in's build folder first in LD_LIBRARY_PATH draws with
 * the plug-in built there. --plugin-dir names that folder, and the run fails
 * unless the pen's plug-in was loaded from it. The summary names the file the
 * plug-in was loaded from.
 *
 * Exit status: 0 drawn, 1 a failure (trace, pen, output), 2 a bad command line.
 */
public final class DrawStroke {
    static final String PEN_NAME_PREFIX = "com.orvane.android.sdk.pen.pen.preload.";
    private static final int PAPER = 0xFFFFFFFF;
    // The input picture is drawn larger than the bitmap so that single samples can be told apart.
    private static final int INPUT_SCALE = 2;
    private static final Color RAW = new Color(0x50, 0x50, 0x50);
    private static final Color FILTERED = new Color(0x1E, 0x6F, 0xE8);
    private static final Color PREDICTED = new Color(0xF0, 0x7A, 0x10);

    private static final String USAGE = String.join("\n",
            "usage: DrawStroke [options]",
            "  --trace FILE      stroke trace to replay (traces/FORMAT.md); default traces/signature.trace",
            "  --pen NAME        pen name, or the part after " + PEN_NAME_PREFIX + "; default InkPen",
            "  --color RRGGBB    ink colour, #RRGGBB or #AARRGGBB; default #1E4FC8",
            "  --size PX         pen size in pixels, within the pen's range; default 7",
            "  --bitmap WxH      bitmap size in pixels; default 800x400",
            "  --out DIR         folder for stroke.png and input.png; default out",
            "  --plugin-dir DIR  the pen's plug-in must come from DIR (its build folder); start the JVM",
            "                    with DIR first in LD_LIBRARY_PATH (scripts/run-main.sh --plugin-dir does)",
            "  --help            this text");

    /** A bad command line: reported with the usage hint, exit status 2. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    /** A failure after a valid command line: exit status 1. */
    static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        Failure(String message) {
            super(message);
        }
    }

    static final class Options {
        Path trace = Path.of("traces", "signature.trace");
        String penName = PEN_NAME_PREFIX + "InkPen";
        int color = 0xFF1E4FC8;
        float sizePx = 7.0f;
        int width = 800;
        int height = 400;
        Path outDir = Path.of("out");
        Path pluginDir;  // null: wherever the loader finds the plug-in
        boolean help;
    }

    private DrawStroke() {}

    public static void main(String[] args) {
        int status;
        try {
            Options options = parseOptions(args);
            if (options.help) {
                System.out.println(USAGE);
                status = 0;
            } else {
                run(options);
                status = 0;
            }
        } catch (UsageException e) {
            System.err.println("draw-stroke: " + e.getMessage());
            System.err.println("draw-stroke: see --help");
            status = 2;
        } catch (Failure e) {
            System.err.println("draw-stroke: " + e.getMessage());
            status = 1;
        } catch (UnsatisfiedLinkError e) {
            System.err.println("draw-stroke: cannot load the native libraries (java.library.path="
                    + System.getProperty("java.library.path") + "): " + e.getMessage());
            status = 1;
        }
        System.exit(status);
    }

    static Options parseOptions(String[] args) throws UsageException {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (arg.equals("--help") || arg.equals("-h")) {
                o.help = true;
                continue;
            }
            if (!arg.startsWith("--")) throw new UsageException("unexpected argument '" + arg + "'");
            if (i + 1 >= args.length) throw new UsageException(arg + " needs a value");
            String value = args[++i];
            switch (arg) {
                case "--trace":
                    o.trace = Path.of(value);
                    break;
                case "--pen":
                    if (value.isEmpty()) throw new UsageException("--pen needs a pen name");
                    o.penName = value.indexOf('.') >= 0 ? value : PEN_NAME_PREFIX + value;
                    break;
                case "--color":
                    o.color = parseColor(value);
                    break;
                case "--size":
                    o.sizePx = parseSize(value);
                    break;
                case "--bitmap":
                    parseBitmapSize(value, o);
                    break;
                case "--out":
                    o.outDir = Path.of(value);
                    break;
                case "--plugin-dir":
                    o.pluginDir = Path.of(value);
                    break;
                default:
                    throw new UsageException("unknown option " + arg);
            }
        }
        return o;
    }

    private static int parseColor(String value) throws UsageException {
        String hex = value.startsWith("#") ? value.substring(1) : value;
        if (hex.matches("[0-9a-fA-F]{6}")) return 0xFF000000 | Integer.parseInt(hex, 16);
        if (hex.matches("[0-9a-fA-F]{8}")) return (int) Long.parseLong(hex, 16);
        throw new UsageException("--color takes RRGGBB or AARRGGBB in hexadecimal, not '" + value + "'");
    }

    private static float parseSize(String value) throws UsageException {
        try {
            float size = Float.parseFloat(value);
            if (Float.isFinite(size) && size > 0.0f) return size;
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new UsageException("--size takes a number of pixels above 0, not '" + value + "'");
    }

    private static void parseBitmapSize(String value, Options o) throws UsageException {
        String[] parts = value.split("x", -1);
        if (parts.length == 2 && parts[0].matches("[0-9]{1,5}") && parts[1].matches("[0-9]{1,5}")) {
            int w = Integer.parseInt(parts[0]);
            int h = Integer.parseInt(parts[1]);
            if (w >= 1 && h >= 1 && w <= 8192 && h <= 8192) {
                o.width = w;
                o.height = h;
                return;
            }
        }
        throw new UsageException("--bitmap takes WIDTHxHEIGHT, each 1 to 8192, not '" + value + "'");
    }

    private static void run(Options o) throws Failure {
        StrokeTrace trace;
        try {
            trace = StrokeTrace.read(o.trace);
        } catch (StrokeTrace.FormatException e) {
            throw new Failure("trace " + o.trace + ": " + e.getMessage());
        }
        try {
            Files.createDirectories(o.outDir);
        } catch (IOException e) {
            throw new Failure("cannot make the output folder " + o.outDir + ": " + e.getMessage());
        }

        if (o.pluginDir != null && !Files.isDirectory(o.pluginDir)) {
            throw new Failure("--plugin-dir " + o.pluginDir + " is not a folder");
        }

        Bitmap bitmap = Bitmap.createBitmap(o.width, o.height, Bitmap.Config.ARGB_8888);
        bitmap.eraseColor(PAPER);
        int strokes = 0;
        long[] drawNanos = new long[trace.events().size()];
        double updateArea = 0;
        List<float[]> filtered = new ArrayList<>();   // per event, x, y pairs
        List<float[]> predicted = new ArrayList<>();
        float minSize;
        float maxSize;
        // The library and its siblings are loaded first, so that what
        // createPen maps is the plug-in alone.
        KelvoPenManager.getPenCount();
        List<Path> mappedBefore = PluginFiles.mappedLibraries();
        KelvoPen created = KelvoPenManager.createPen(o.penName);
        Path plugin = newPlugin(mappedBefore);
        try (KelvoPen pen = created;
                TraceFilters filters = new TraceFilters()) {
            if (pen == null) throw new Failure(PluginFiles.explainCreationFailure(o.penName));
            if (o.pluginDir != null) checkPluginFolder(plugin, o.pluginDir);
            minSize = pen.getMinSettingValue();
            maxSize = pen.getMaxSettingValue();
            if (o.sizePx < minSize || o.sizePx > maxSize) {
                throw new Failure(String.format(Locale.ROOT, "--size %s is outside the range of %s: %s to %s px",
                        fmt(o.sizePx), o.penName, fmt(minSize), fmt(maxSize)));
            }
            if (!pen.setColor(o.color) || !pen.setSize(o.sizePx)) throw new Failure("the pen refused its settings");
            if (!pen.setBitmap(bitmap)) throw new Failure("the pen does not draw into bitmaps: " + o.penName);

            long downTime = 0;
            int index = 0;
            for (StrokeTrace.Event e : trace.events()) {
                if (e.action == KelvoMotionEvent.ACTION_DOWN) {
                    downTime = e.samples().get(0).timeMs;
                    strokes++;
                }
                KelvoMotionEvent event = e.toMotionEvent(downTime);
                RectF update = new RectF();
                long start = System.nanoTime();
                boolean drawn = pen.draw(event, update, bitmap);
                drawNanos[index++] = System.nanoTime() - start;
                if (!drawn) throw new Failure("native_draw failed at the event of line " + e.line + " of " + o.trace);
                updateArea += (double) update.width() * update.height();
                float[][] points = filters.follow(event);
                if (points == null) throw new Failure("the filters could not read the event of line " + e.line);
                filtered.add(points[0]);
                // The pen clears its prediction at the lift; so does the picture.
                predicted.add(e.action == KelvoMotionEvent.ACTION_UP ? new float[0] : points[1]);
                event.recycle();
            }
        }

        int[] pixels = new int[o.width * o.height];
        bitmap.getPixels(pixels, 0, o.width, 0, 0, o.width, o.height);
        int inked = 0;
        for (int p : pixels) {
            if (p != PAPER) inked++;
        }
        File strokeFile = o.outDir.resolve("stroke.png").toFile();
        BufferedImage strokeImage = new BufferedImage(o.width, o.height, BufferedImage.TYPE_INT_ARGB);
        strokeImage.setRGB(0, 0, o.width, o.height, pixels, 0, o.width);
        writePng(strokeImage, strokeFile);
        File inputFile = o.outDir.resolve("input.png").toFile();
        int predictedCount = 0;
        for (float[] p : predicted) predictedCount += p.length / 2;
        writePng(drawInput(trace, filtered, predicted, strokeImage, o), inputFile);

        long[] sorted = drawNanos.clone();
        Arrays.sort(sorted);
        double meanUs = 0;
        for (long n : drawNanos) meanUs += n / 1000.0;
        meanUs /= drawNanos.length;
        double p99Us = sorted[Math.min(sorted.length - 1, (int) Math.ceil(sorted.length * 0.99) - 1)] / 1000.0;
        System.out.println("trace: " + o.trace + " (" + strokes + (strokes == 1 ? " stroke)" : " strokes)"));
        System.out.printf(Locale.ROOT, "pen: %s, colour #%08X, size %s px (range %s to %s), bitmap %dx%d%n",
                o.penName, o.color, fmt(o.sizePx), fmt(minSize), fmt(maxSize), o.width, o.height);
        System.out.println("plug-in: " + (plugin != null ? plugin : "(not found among the process's mappings)"));
        System.out.printf(Locale.ROOT, "replayed: %d events, %d samples%n", trace.events().size(),
                trace.sampleCount());
        System.out.printf(Locale.ROOT, "native_draw per event: mean %.1f us, p99 %.1f us%n", meanUs, p99Us);
        System.out.printf(Locale.ROOT, "total update area: %.0f px^2 (sum over events); inked pixels: %d of %d%n",
                updateArea, inked, o.width * o.height);
        System.out.printf(Locale.ROOT, "filtered positions: %d, predicted points: %d%n", trace.sampleCount(),
                predictedCount);
        System.out.println("stroke picture: " + strokeFile.getPath());
        System.out.println("input picture: " + inputFile.getPath()
                + " (grey: raw samples, blue: Kalman-filtered, orange: predicted)");
        if (inked == 0) throw new Failure("the pen drew nothing");
    }

    // The plug-in mapped since before: a libKelvo*.so that was not there.
    private static Path newPlugin(List<Path> before) {
        for (Path file : PluginFiles.mappedLibraries()) {
            if (!before.contains(file) && file.getFileName().toString().startsWith("libKelvo")) return file;
        }
        return null;
    }

    private static void checkPluginFolder(Path plugin, Path dir) throws Failure {
        try {
            if (plugin != null && plugin.getParent().toRealPath().equals(dir.toRealPath())) return;
        } catch (IOException e) {
            // reported below
        }
        throw new Failure("the pen's plug-in came from " + (plugin != null ? plugin : "an unknown file") + ", not from "
                + dir + ": the loader searches LD_LIBRARY_PATH first, so start the JVM with " + dir
                + " at its front (scripts/run-main.sh --plugin-dir does)");
    }

    // The raw samples, the filtered path and the predicted points, over a
    // faint copy of the finished stroke.
    private static BufferedImage drawInput(StrokeTrace trace, List<float[]> filtered, List<float[]> predicted,
            BufferedImage stroke, Options o) {
        int s = INPUT_SCALE;
        BufferedImage image = new BufferedImage(o.width * s, o.height * s, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_RENDERING, RenderingHints.VALUE_RENDER_QUALITY);
        g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, image.getWidth(), image.getHeight());
        g.setComposite(java.awt.AlphaComposite.getInstance(java.awt.AlphaComposite.SRC_OVER, 0.12f));
        g.drawImage(stroke, 0, 0, image.getWidth(), image.getHeight(), null);
        g.setComposite(java.awt.AlphaComposite.SrcOver);

        // Filtered path: one polyline a stroke.
        g.setColor(FILTERED);
        g.setStroke(new BasicStroke(1.6f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        Path2D.Float path = null;
        for (int i = 0; i < filtered.size(); i++) {
            if (trace.events().get(i).action == KelvoMotionEvent.ACTION_DOWN) {
                if (path != null) g.draw(path);
                path = new Path2D.Float();
            }
            float[] xy = filtered.get(i);
            for (int k = 0; k + 1 < xy.length; k += 2) {
                if (k == 0 && path.getCurrentPoint() == null) {
                    path.moveTo(xy[k] * s, xy[k + 1] * s);
                } else {
                    path.lineTo(xy[k] * s, xy[k + 1] * s);
                }
            }
        }
        if (path != null) g.draw(path);
        for (float[] xy : filtered) {
            for (int k = 0; k + 1 < xy.length; k += 2) dot(g, xy[k] * s, xy[k + 1] * s, 1.7f);
        }

        g.setColor(RAW);
        for (StrokeTrace.Event e : trace.events()) {
            for (StrokeTrace.Sample p : e.samples()) dot(g, p.x * s, p.y * s, 1.5f);
        }

        // Each event's predicted points, joined to the event's newest sample.
        g.setColor(PREDICTED);
        g.setStroke(new BasicStroke(1.2f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        for (int i = 0; i < predicted.size(); i++) {
            float[] xy = predicted.get(i);
            if (xy.length == 0) continue;
            List<StrokeTrace.Sample> samples = trace.events().get(i).samples();
            StrokeTrace.Sample last = samples.get(samples.size() - 1);
            float px = last.x * s;
            float py = last.y * s;
            for (int k = 0; k + 1 < xy.length; k += 2) {
                g.draw(new Line2D.Float(px, py, xy[k] * s, xy[k + 1] * s));
                px = xy[k] * s;
                py = xy[k + 1] * s;
                dot(g, px, py, 2.2f);
            }
        }
        legend(g, o.trace.getFileName().toString());
        g.dispose();
        return image;
    }

    private static void legend(Graphics2D g, String title) {
        String[] labels = {"raw samples", "Kalman-filtered", "predicted"};
        Color[] colors = {RAW, FILTERED, PREDICTED};
        try {
            g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 22));
            int x = 24;
            int y = 40;
            g.setColor(Color.BLACK);
            g.drawString(title, x, y);
            for (int i = 0; i < labels.length; i++) {
                y += 30;
                g.setColor(colors[i]);
                dot(g, x + 8, y - 7, 6.0f);
                g.setColor(Color.DARK_GRAY);
                g.drawString(labels[i], x + 26, y);
            }
        } catch (RuntimeException | Error e) {
            // A machine without fonts gets the picture without its legend;
            // the summary names the colours.
        }
    }

    private static void dot(Graphics2D g, float x, float y, float radius) {
        g.fill(new Ellipse2D.Float(x - radius, y - radius, 2 * radius, 2 * radius));
    }

    private static void writePng(BufferedImage image, File file) throws Failure {
        try {
            if (!ImageIO.write(image, "png", file)) throw new Failure("no PNG writer for " + file);
        } catch (IOException e) {
            throw new Failure("cannot write " + file + ": " + e.getMessage());
        }
    }

    private static String fmt(float value) {
        return value == Math.rint(value) ? String.valueOf((int) value) : String.valueOf(value);
    }
}
