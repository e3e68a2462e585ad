package com.orvane.android.sdk.pen.lab;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;

/**
 * A page of the lab as the tests play it, over HTTP to 127.0.0.1, and the
 * main job run on what the lab recorded.
 */
final class LabClient {
    static final class Answer {
        final int status;
        final String body;

        Answer(int status, String body) {
            this.status = status;
            this.body = body;
        }

        String field(String name) {
            Matcher m = Pattern.compile("\"" + name + "\":\"?([^\",}]*)").matcher(body);
            assertTrue("no " + name + " in " + body, m.find());
            return m.group(1);
        }
    }

    private final HttpClient mHttp = HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(10)).build();
    private final String mBase;

    LabClient(PenLab lab) {
        assertTrue(lab.url().startsWith("http://127.0.0.1:"));
        mBase = lab.url();
    }

    Answer send(String method, String pathAndQuery, String body) throws Exception {
        HttpRequest.Builder request = HttpRequest.newBuilder(URI.create(mBase + pathAndQuery))
                .timeout(Duration.ofSeconds(30));
        request.method(method, body == null ? HttpRequest.BodyPublishers.noBody()
                : HttpRequest.BodyPublishers.ofString(body, StandardCharsets.UTF_8));
        HttpResponse<String> response = mHttp.send(request.build(), HttpResponse.BodyHandlers.ofString());
        return new Answer(response.statusCode(), response.body());
    }

    /** A new session, or the test fails. */
    String session(String query) throws Exception {
        Answer a = send("POST", "api/session?" + query, null);
        assertEquals(a.body, 200, a.status);
        return a.field("session");
    }

    Answer event(String session, String lines) throws Exception {
        return send("POST", "api/event?session=" + session + "&tool=pen", lines);
    }

    /**
     * Draws a stroke through (x0, y0) .. (x1, y1), batched a few samples an
     * event as a frame of pointer events is, with time going on from startMs.
     */
    void stroke(String session, float x0, float y0, float x1, float y1, long startMs) throws Exception {
        int samples = 40;
        List<String> lines = new ArrayList<>();
        for (int i = 0; i < samples; i++) {
            float t = i / (float) (samples - 1);
            String action = i == 0 ? "down" : i == samples - 1 ? "up" : "move";
            float pressure = 0.3f + 0.5f * (float) Math.sin(Math.PI * t);
            lines.add(String.format(Locale.ROOT, "%s %d %.3f %.3f %.4f 0.5 0.7", action, startMs + 4L * i,
                    x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, pressure));
        }
        StringBuilder batch = new StringBuilder();
        for (int i = 0; i < lines.size(); i++) {
            batch.append(lines.get(i)).append('\n');
            boolean last = i == lines.size() - 1;
            if (i == 0 || i % 4 == 0 || i == lines.size() - 2 || last) {
                Answer a = event(session, batch.toString());
                assertEquals(a.body, 200, a.status);
                batch.setLength(0);
            }
        }
    }

    /** Runs the main job on the session's trace and returns its stroke picture's pixels. */
    int[] replay(String session, String... options) throws Exception {
        Answer trace = send("GET", "api/trace?session=" + session, null);
        assertEquals(trace.body, 200, trace.status);
        Path file = Files.createTempFile("lab", ".trace");
        try {
            Files.writeString(file, trace.body, StandardCharsets.UTF_8);
            return replayFile(file, options);
        } finally {
            Files.delete(file);
        }
    }

    /** Runs the main job on a trace file and returns its stroke picture's pixels. */
    static int[] replayFile(Path file, String... options) throws Exception {
        Path dir = Files.createTempDirectory("lab-replay");
        try {
            List<String> command = new ArrayList<>(List.of(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
                    "-Djava.awt.headless=true", "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", System.getProperty("java.class.path"), "com.orvane.android.sdk.pen.tools.DrawStroke",
                    "--trace", file.toString(), "--out", dir.toString()));
            command.addAll(List.of(options));
            ProcessBuilder builder = new ProcessBuilder(command);
            builder.environment().remove("LD_PRELOAD");
            File log = dir.resolve("log").toFile();
            builder.redirectErrorStream(true).redirectOutput(log);
            Process process = builder.start();
            assertTrue("the main job did not end within 120 s", process.waitFor(120, TimeUnit.SECONDS));
            String output = Files.readString(log.toPath(), StandardCharsets.UTF_8);
            assertEquals(output, 0, process.exitValue());
            BufferedImage image = ImageIO.read(dir.resolve("stroke.png").toFile());
            return image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
        } finally {
            try (var files = Files.walk(dir)) {
                files.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    /** Pixels that are not paper, inside and outside a rectangle [left, top, right, bottom). */
    static int[] inkInsideOutside(int[] pixels, int width, int left, int top, int right, int bottom) {
        int inside = 0;
        int outside = 0;
        for (int i = 0; i < pixels.length; i++) {
            if (pixels[i] == LabSession.PAPER) continue;
            int x = i % width;
            int y = i / width;
            if (x >= left && x < right && y >= top && y < bottom) {
                inside++;
            } else {
                outside++;
            }
        }
        return new int[] {inside, outside};
    }
}
