package com.orvane.android.sdk.pen.tools;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import org.junit.Rule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

/**
 * The main job as a user runs it: DrawStroke in a VM of its own (with the JNI
 * checker), its exit status, summary and pictures. Run with the source tree
 * as working folder.
 */
public class DrawStrokeTest {
    @Rule public TemporaryFolder mTemp = new TemporaryFolder();

    private static final class Run {
        int status;
        String out;
        String err;
    }

    private static Run drawStroke(String... args) throws Exception {
        List<String> command = new ArrayList<>(Arrays.asList(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
                "-Djava.awt.headless=true", "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), DrawStroke.class.getName()));
        command.addAll(Arrays.asList(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        // The test VM's log shim stays out of the child.
        builder.environment().remove("LD_PRELOAD");
        File out = File.createTempFile("drawstroke", ".out");
        File err = File.createTempFile("drawstroke", ".err");
        builder.redirectOutput(out).redirectError(err);
        Process process = builder.start();
        assertTrue("DrawStroke did not end within 120 s", process.waitFor(120, TimeUnit.SECONDS));
        Run run = new Run();
        run.status = process.exitValue();
        run.out = Files.readString(out.toPath(), StandardCharsets.UTF_8);
        run.err = Files.readString(err.toPath(), StandardCharsets.UTF_8);
        out.delete();
        err.delete();
        return run;
    }

    private static double number(String text, String regex) {
        Matcher m = Pattern.compile(regex).matcher(text);
        assertTrue("no match for " + regex + " in:\n" + text, m.find());
        return Double.parseDouble(m.group(1));
    }

    private static BufferedImage decode(File file) throws IOException {
        assertTrue(file + " missing", file.isFile());
        BufferedImage image = ImageIO.read(file);
        assertNotNull(file + " is not a PNG ImageIO decodes", image);
        return image;
    }

    @Test
    public void replaysTheSignatureIntoTwoPicturesAndASummary() throws Exception {
        Path dir = mTemp.getRoot().toPath().resolve("pictures");
        Run run = drawStroke("--out", dir.toString());
        assertEquals(run.err, 0, run.status);
        assertFalse("JNI checker warned:\n" + run.err, run.err.contains("WARNING"));

        // The counts are the trace's, read independently here.
        StrokeTrace trace = StrokeTrace.read(Path.of("traces", "signature.trace"));
        assertTrue(run.out, run.out.contains("trace: traces/signature.trace (3 strokes)"));
        assertTrue(run.out, run.out.contains("pen: com.orvane.android.sdk.pen.pen.preload.InkPen"));
        assertEquals(trace.events().size(), (int) number(run.out, "replayed: (\\d+) events"));
        assertEquals(trace.sampleCount(), (int) number(run.out, "events, (\\d+) samples"));
        double mean = number(run.out, "native_draw per event: mean ([0-9.]+) us");
        double p99 = number(run.out, "p99 ([0-9.]+) us");
        assertTrue(run.out, mean > 0 && p99 >= 0);
        assertTrue(run.out, number(run.out, "total update area: (\\d+) px") > 0);
        assertTrue(run.out, number(run.out, "predicted points: (\\d+)") > 0);

        BufferedImage stroke = decode(dir.resolve("stroke.png").toFile());
        assertEquals(800, stroke.getWidth());
        assertEquals(400, stroke.getHeight());
        int inked = 0;
        for (int y = 0; y < stroke.getHeight(); y++) {
            for (int x = 0; x < stroke.getWidth(); x++) {
                if (stroke.getRGB(x, y) != 0xFFFFFFFF) inked++;
            }
        }
        assertEquals(inked, (int) number(run.out, "inked pixels: (\\d+) of"));
        BufferedImage input = decode(dir.resolve("input.png").toFile());
        assertEquals(1600, input.getWidth());
        assertTrue(run.out, run.out.contains("stroke picture: " + dir.resolve("stroke.png")));
        assertTrue(run.out, run.out.contains("input picture: " + dir.resolve("input.png")));
    }

    @Test
    public void optionsReachThePen() throws Exception {
        Path dir = mTemp.getRoot().toPath();
        Run run = drawStroke("--trace", "traces/zigzag.trace", "--pen", "DefaultPen", "--color", "#C81E4F",
                "--size", "12", "--bitmap", "640x300", "--out", dir.toString());
        assertEquals(run.err, 0, run.status);
        assertTrue(run.out, run.out.contains(
                "pen: com.orvane.android.sdk.pen.pen.preload.DefaultPen, colour #FFC81E4F, size 12 px"));
        assertTrue(run.out, run.out.contains("bitmap 640x300"));
        BufferedImage stroke = decode(dir.resolve("stroke.png").toFile());
        assertEquals(640, stroke.getWidth());
        assertEquals(300, stroke.getHeight());
        // The ink is the colour asked for where the square brush covers fully.
        boolean found = false;
        for (int y = 0; y < stroke.getHeight() && !found; y++) {
            for (int x = 0; x < stroke.getWidth() && !found; x++) found = stroke.getRGB(x, y) == 0xFFC81E4F;
        }
        assertTrue("no pixel of the ink colour", found);
    }

    @Test
    public void badInputEndsWithAMessageAndAStatusNotATrace() throws Exception {
        Path bad = mTemp.newFile("bad.trace").toPath();
        Files.writeString(bad, "0 down 0 1 1 0.5 0 0\n1 move 4 2 2 0.5 zero 0\n");
        String out = mTemp.getRoot().toString();
        // {arguments, exit status, part of the message}
        Object[][] cases = {
            {new String[] {"--bogus", "1"}, 2, "unknown option --bogus"},
            {new String[] {"--size"}, 2, "--size needs a value"},
            {new String[] {"--size", "-3"}, 2, "--size takes a number of pixels above 0"},
            {new String[] {"--color", "blue"}, 2, "--color takes RRGGBB"},
            {new String[] {"--bitmap", "800"}, 2, "--bitmap takes WIDTHxHEIGHT"},
            {new String[] {"--bitmap", "0x10"}, 2, "--bitmap takes WIDTHxHEIGHT"},
            {new String[] {"stray"}, 2, "unexpected argument 'stray'"},
            {new String[] {"--trace", "/nonexistent/x.trace", "--out", out}, 1, "no such file"},
            {new String[] {"--trace", bad.toString(), "--out", out}, 1, "line 2: tilt is not a decimal number"},
            // Each reason a pen cannot be made, in one line.
            {new String[] {"--pen", "NoSuchPen", "--out", out}, 1,
                "no pen named com.orvane.android.sdk.pen.pen.preload.NoSuchPen: NoSuchPen is no row of the "
                + "registry's table (rows the package ships no plug-in for: Eraser, AirBrushPen"},
            {new String[] {"--pen", "Crayon", "--out", out}, 1,
                "cannot create Crayon: no libKelvoCrayon.so was found; the loader looked in LD_LIBRARY_PATH, then /"},
            {new String[] {"--pen", "BlurPen", "--out", out}, 1,
                "libKelvoBlurPen.so: undefined symbol: kelvo_fixture_function_no_library_defines"},
            {new String[] {"--pen", "PatternImagePen", "--out", out}, 1, "libKelvoPatternImagePen.so exports no "
                + "createPenInst"},
            {new String[] {"--pen", "Marker2", "--out", out}, 1, "libKelvoMarker2.so exports no createPenInst; it "
                + "has createPenInst() with C++ linkage: declare it extern \"C\""},
            {new String[] {"--pen", "MosaicPen", "--out", out}, 1, "libKelvoMosaicPen.so gave null"},
            {new String[] {"--pen", "FountainPen", "--out", out}, 1, "libKelvoFountainPen.so threw: FountainPen "
                + "fixture: the constructor throws"},
            {new String[] {"--size", "500", "--out", out}, 1, "--size 500 is outside the range of"},
        };
        for (Object[] c : cases) {
            String[] args = (String[]) c[0];
            Run run = drawStroke(args);
            String what = String.join(" ", args) + "\n" + run.err;
            assertEquals(what, ((Integer) c[1]).intValue(), run.status);
            boolean said = false;
            for (String line : run.err.split("\n")) said |= line.startsWith("draw-stroke: ") && line.contains((String) c[2]);
            assertTrue(what, said);
            assertFalse(what, run.err.contains("Exception") || run.err.contains("\tat "));
            assertEquals(what, "", run.out);
        }
        assertFalse("a failed run wrote a picture", new File(out, "stroke.png").exists());
    }

    @Test
    public void helpDescribesEveryOption() throws Exception {
        Run run = drawStroke("--help");
        assertEquals(0, run.status);
        for (String option : new String[] {"--trace", "--pen", "--color", "--size", "--bitmap", "--out", "--help"}) {
            assertTrue(run.out, run.out.contains(option));
        }
    }
}
