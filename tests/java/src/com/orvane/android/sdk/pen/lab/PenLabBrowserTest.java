package com.orvane.android.sdk.pen.lab;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.orvane.android.sdk.pen.tools.StrokeTrace;
import java.io.File;
import java.io.StringReader;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.After;
import org.junit.Assume;
import org.junit.Before;
import org.junit.Test;

/**
 * The lab's page in a headless browser, drawn on with pen-type pointer
 * events carrying pressure and tilt through the browser's DevTools protocol
 * (Input.dispatchMouseEvent with pointerType pen, the way a stylus reaches a
 * page). Saves a picture of the page in use where KELVO_LAB_SCREENSHOT
 * says (lab.png in the temporary folder otherwise). Runs in the source tree,
 * for its bundled traces.
 */
public class PenLabBrowserTest {
    private static final int W = 800;
    private static final int H = 400;
    private static final int NEAR_PX = 10;
    private static final double FAR_PX = 16;
    private PenLab mLab;
    private Process mBrowser;
    private Path mProfile;
    private DevToolsClient mPage;

    /** A point of a stroke as the test sends it, in the canvas's pixels. */
    private static final class Touch {
        final double x;
        final double y;
        final double force;
        final int tiltX;
        final int tiltY;

        Touch(double x, double y, double force, int tiltX, int tiltY) {
            this.x = x;
            this.y = y;
            this.force = force;
            this.tiltX = tiltX;
            this.tiltY = tiltY;
        }
    }

    @Before
    public void start() throws Exception {
        Path chromium = findChromium();
        if (chromium == null) {
            System.err.println("PenLabBrowserTest skipped: no chromium on PATH (scripts/setup-deps.sh installs it)");
        }
        Assume.assumeTrue("chromium is not installed", chromium != null);
        mLab = new PenLab(0, W, H, PenLab.shippedPlugins());
        mProfile = Files.createTempDirectory("lab-chromium");
        ProcessBuilder builder = new ProcessBuilder(chromium.toString(), "--headless", "--no-sandbox",
                "--disable-gpu", "--user-data-dir=" + mProfile, "--remote-debugging-address=127.0.0.1",
                "--remote-debugging-port=0", "--window-size=860,720", "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps",
                // Nothing but the lab on the loopback address is reachable from the browser.
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                "about:blank");
        // The browser's own chatter stays out of the test's output.
        builder.redirectErrorStream(true).redirectOutput(mProfile.resolve("browser.log").toFile());
        builder.environment().remove("LD_PRELOAD");
        mBrowser = builder.start();
        mPage = new DevToolsClient(pageWebSocket(devToolsPort()));
        mPage.call("Page.enable", "{}");
        // Room for the whole page, its figures included, in the picture.
        mPage.call("Emulation.setDeviceMetricsOverride",
                "{\"width\":860,\"height\":660,\"deviceScaleFactor\":1,\"mobile\":false}");
        mPage.call("Page.navigate", "{\"url\":" + PenLab.quote(mLab.url()) + "}");
        waitFor("!!window.lab && window.lab.ready === true");
    }

    @After
    public void stop() throws Exception {
        if (mPage != null) {
            try {
                mPage.call("Browser.close", "{}");
            } catch (Exception | AssertionError e) {
                // The browser is ended below anyway.
            }
            mPage.close();
        }
        if (mBrowser != null) {
            if (!mBrowser.waitFor(10, TimeUnit.SECONDS)) mBrowser.destroy();
            mBrowser.descendants().forEach(ProcessHandle::destroyForcibly);
            if (!mBrowser.waitFor(10, TimeUnit.SECONDS)) mBrowser.destroyForcibly().waitFor(10, TimeUnit.SECONDS);
        }
        if (mProfile != null) {
            try (var files = Files.walk(mProfile)) {
                files.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        if (mLab != null) mLab.close();
    }

    @Test
    public void aPenStrokeDrawnInThePageIsTheLibrarysBitmapAndReplaysThroughTheMainJob() throws Exception {
        List<Touch> first = new ArrayList<>();
        for (int i = 0; i <= 60; i++) {
            double t = i / 60.0;
            first.add(new Touch(100 + 600 * t, 180 + 70 * Math.sin(2 * Math.PI * t), 0.2 + 0.6 * Math.sin(Math.PI * t),
                    (int) Math.round(40 - 50 * t), -25));
        }
        drawStroke(first);
        String session = mPage.evaluate("lab.session");
        int[] bitmap = mLab.pixels(session);
        assertArrayEquals("the page's canvas differs from the lab's Java bitmap", bitmap, canvasPixels());
        checkInkFollows(bitmap, first);

        // What reached the pen: the browser's pressure and tilt, in the motion events' units.
        String trace = new LabClient(mLab).send("GET", "api/trace?session=" + session, null).body;
        List<StrokeTrace.Event> events = StrokeTrace.parse(new StringReader(trace)).events();
        StrokeTrace.Sample down = events.get(0).samples().get(0);
        Touch t0 = first.get(0);
        double tx = Math.tan(Math.toRadians(t0.tiltX));
        double ty = Math.tan(Math.toRadians(t0.tiltY));
        assertEquals(t0.x, down.x, 0.01);
        assertEquals(t0.y, down.y, 0.01);
        assertEquals(t0.force, down.pressure, 1e-3);
        assertEquals(Math.atan(Math.hypot(tx, ty)), down.tilt, 1e-3);
        assertEquals(Math.atan2(ty, tx) + Math.PI / 2, down.orientation, 1e-3);
        assertTrue("an event per dispatched point, or fewer where the browser coalesced them: " + events.size(),
                events.size() <= first.size() && events.size() >= 3);

        // A malformed message is answered with its fault, and the next stroke still draws.
        String refused = mPage.evaluate("fetch('/api/event?session=' + lab.session, {method: 'POST', body: 'scribble'})"
                + ".then(async (r) => r.status + ' ' + (await r.json()).error)");
        assertTrue(refused, refused.startsWith("400 malformed event: line 1: expected 7 fields"));
        List<Touch> second = new ArrayList<>();
        for (int i = 0; i <= 30; i++) {
            double t = i / 30.0;
            second.add(new Touch(150 + 500 * t, 330, 0.5, 20, 20));
        }
        drawStroke(second);
        bitmap = mLab.pixels(session);
        assertArrayEquals("the canvas differs from the bitmap after the second stroke", bitmap, canvasPixels());
        List<Touch> both = new ArrayList<>(first);
        both.addAll(second);
        checkInkFollows(bitmap, both);

        // The page's trace download, replayed by the main job, draws the same picture.
        String link = mPage.evaluate("document.getElementById('downloadTrace').href");
        HttpResponse<String> download = HttpClient.newHttpClient().send(
                HttpRequest.newBuilder(URI.create(link)).timeout(Duration.ofSeconds(30)).build(),
                HttpResponse.BodyHandlers.ofString());
        assertEquals(200, download.statusCode());
        assertTrue(download.headers().firstValue("Content-Disposition").orElse("").contains(".trace"));
        assertArrayEquals("the main job's replay of the downloaded trace differs", bitmap,
                new LabClient(mLab).replay(session));


        // A bundled trace loaded into the page replays at its recorded pace into the main job's picture of it.
        assertEquals("cleared", mPage.evaluate("document.getElementById('clear').click();"
                + " lab.whenIdle().then(() => 'cleared')"));
        Path signature = Path.of("traces", "signature.trace").toAbsolutePath();
        String document = mPage.call("DOM.getDocument", "{}");
        String input = mPage.call("DOM.querySelector", "{\"nodeId\":" + DevToolsClient.stringField(document, "nodeId")
                + ",\"selector\":\"#traceFile\"}");
        mPage.call("DOM.setFileInputFiles", "{\"files\":[" + PenLab.quote(signature.toString()) + "],\"nodeId\":"
                + DevToolsClient.stringField(input, "nodeId") + "}");
        long start = System.nanoTime();
        waitFor("document.getElementById('status').textContent.startsWith('replayed')");
        long tookMs = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - start);
        List<StrokeTrace.Event> recorded = StrokeTrace.read(signature).events();
        long spanMs = recorded.get(recorded.size() - 1).samples().get(0).timeMs - recorded.get(0).samples().get(0).timeMs;
        assertTrue("replayed in " + tookMs + " ms, the trace spans " + spanMs + " ms", tookMs >= spanMs);
        bitmap = mLab.pixels(session);
        assertArrayEquals("the canvas differs from the bitmap after the replay", bitmap, canvasPixels());
        assertArrayEquals("the page's replay differs from the main job's", LabClient.replayFile(signature), bitmap);
        assertEquals("the filters predicted nothing", "true",
                mPage.evaluate("String(lab.events.some((e) => e.predicted.length > 0))"));

        String shot = System.getenv("KELVO_LAB_SCREENSHOT");
        saveScreenshot(shot != null ? Path.of(shot) : Path.of(System.getProperty("java.io.tmpdir"), "lab.png"));
    }

    private void drawStroke(List<Touch> touches) throws Exception {
        String origin = mPage.evaluate("(() => { const r = document.getElementById('paper').getBoundingClientRect();"
                + " return r.left + ',' + r.top; })()");
        String[] xy = origin.split(",");
        double left = Double.parseDouble(xy[0]);
        double top = Double.parseDouble(xy[1]);
        double seconds = System.currentTimeMillis() / 1000.0;
        for (int i = 0; i < touches.size(); i++) {
            Touch t = touches.get(i);
            String type = i == 0 ? "mousePressed" : i == touches.size() - 1 ? "mouseReleased" : "mouseMoved";
            mPage.call("Input.dispatchMouseEvent", String.format(Locale.ROOT,
                    "{\"type\":\"%s\",\"x\":%.3f,\"y\":%.3f,\"button\":\"left\",\"buttons\":%d,\"clickCount\":1,"
                            + "\"pointerType\":\"pen\",\"force\":%.4f,\"tiltX\":%d,\"tiltY\":%d,\"timestamp\":%.3f}",
                    type, left + t.x, top + t.y, type.equals("mouseReleased") ? 0 : 1, t.force, t.tiltX, t.tiltY,
                    seconds + 0.008 * i));
        }
        String state = mPage.evaluate("lab.whenIdle().then(() => (lab.sent - lab.handled) + ' ' + (lab.lastError || 'none'))");
        assertEquals("0 none", state);
    }

    // Ink near every point the events went through, and none far from all of
    // them. The pen draws the filtered positions, which trail the raw ones on
    // a fast curve by a few pixels.
    private static void checkInkFollows(int[] pixels, List<Touch> touches) {
        for (Touch t : touches) {
            boolean near = false;
            for (int dy = -NEAR_PX; dy <= NEAR_PX && !near; dy++) {
                for (int dx = -NEAR_PX; dx <= NEAR_PX && !near; dx++) {
                    int x = (int) Math.round(t.x) + dx;
                    int y = (int) Math.round(t.y) + dy;
                    near = x >= 0 && y >= 0 && x < W && y < H && pixels[y * W + x] != LabSession.PAPER;
                }
            }
            assertTrue(String.format(Locale.ROOT, "no ink near (%.1f, %.1f)", t.x, t.y), near);
        }
        for (int i = 0; i < pixels.length; i++) {
            if (pixels[i] == LabSession.PAPER) continue;
            int x = i % W;
            int y = i / W;
            double nearest = Double.MAX_VALUE;
            for (int k = 0; k + 1 < touches.size(); k++) {
                nearest = Math.min(nearest, segmentDistance(x + 0.5, y + 0.5, touches.get(k), touches.get(k + 1)));
            }
            assertTrue("ink at (" + x + ", " + y + "), " + nearest + " px from the stroke", nearest < FAR_PX);
        }
    }

    private static double segmentDistance(double px, double py, Touch a, Touch b) {
        double dx = b.x - a.x;
        double dy = b.y - a.y;
        double len2 = dx * dx + dy * dy;
        double t = len2 == 0 ? 0 : Math.max(0, Math.min(1, ((px - a.x) * dx + (py - a.y) * dy) / len2));
        return Math.hypot(px - (a.x + t * dx), py - (a.y + t * dy));
    }

    // The page's canvas as 0xAARRGGBB pixels.
    private int[] canvasPixels() throws Exception {
        String base64 = mPage.evaluate("(() => { const c = document.getElementById('paper');"
                + " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let s = '';"
                + " for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));"
                + " return btoa(s); })()");
        byte[] rgba = Base64.getDecoder().decode(base64);
        assertEquals(W * H * 4, rgba.length);
        int[] pixels = new int[W * H];
        for (int i = 0; i < pixels.length; i++) {
            pixels[i] = (rgba[4 * i + 3] & 0xFF) << 24 | (rgba[4 * i] & 0xFF) << 16 | (rgba[4 * i + 1] & 0xFF) << 8
                    | (rgba[4 * i + 2] & 0xFF);
        }
        return pixels;
    }

    private void saveScreenshot(Path file) throws Exception {
        mPage.evaluate("(() => { for (const id of ['showRaw', 'showFiltered', 'showPredicted']) {"
                + " const box = document.getElementById(id); box.checked = true; box.dispatchEvent(new Event('change')); }"
                + " showStats(); return 'on'; })()");
        String shot = mPage.call("Page.captureScreenshot", "{\"format\":\"png\"}");
        Files.write(file, Base64.getDecoder().decode(DevToolsClient.stringField(shot, "data")));
        System.out.println("page in use: " + file.toAbsolutePath());
    }

    private void waitFor(String condition) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!"true".equals(mPage.evaluate("String(" + condition + ")"))) {
            assertTrue("the page never got to " + condition + "; status: "
                    + mPage.evaluate("document.getElementById('status').textContent"), System.nanoTime() < deadline);
            Thread.sleep(50);
        }
    }

    // The browser writes the port it chose into its profile folder.
    private int devToolsPort() throws Exception {
        Path file = mProfile.resolve("DevToolsActivePort");
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (true) {
            if (Files.isRegularFile(file)) {
                List<String> lines = Files.readAllLines(file);
                if (!lines.isEmpty() && lines.get(0).matches("[0-9]+")) return Integer.parseInt(lines.get(0));
            }
            assertTrue("the browser did not start: " + Files.readString(mProfile.resolve("browser.log")),
                    mBrowser.isAlive() && System.nanoTime() < deadline);
            Thread.sleep(50);
        }
    }

    private static String pageWebSocket(int port) throws Exception {
        HttpResponse<String> list = HttpClient.newHttpClient().send(
                HttpRequest.newBuilder(URI.create("http://127.0.0.1:" + port + "/json/list"))
                        .timeout(Duration.ofSeconds(20)).build(),
                HttpResponse.BodyHandlers.ofString());
        Matcher m = Pattern.compile("\"type\":\\s*\"page\"[^}]*?\"webSocketDebuggerUrl\":\\s*\"(ws://[^\"]+)\"")
                .matcher(list.body());
        assertTrue("no page in " + list.body(), m.find());
        return m.group(1);
    }

    private static Path findChromium() {
        for (String dir : System.getenv().getOrDefault("PATH", "/usr/bin").split(File.pathSeparator)) {
            Path candidate = Path.of(dir, "chromium");
            if (Files.isExecutable(candidate)) return candidate;
        }
        return null;
    }
}
