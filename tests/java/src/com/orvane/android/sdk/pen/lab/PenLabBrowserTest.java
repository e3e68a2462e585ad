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
    private static final long PROBE_NANOS = 4_000_000;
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

        // The picture: a stroke in progress below the signature, its predicted tip showing.
        String origin = mPage.evaluate("(() => { const r = document.getElementById('paper').getBoundingClientRect();"
                + " return r.left + ',' + r.top; })()");
        double left = Double.parseDouble(origin.split(",")[0]);
        double top = Double.parseDouble(origin.split(",")[1]);
        double wall = System.currentTimeMillis() / 1000.0;
        int steps = 80;
        mPage.call("Input.dispatchMouseEvent", penEvent("mousePressed", left + waveX(0), top + waveY(0), wall));
        List<java.util.concurrent.CompletableFuture<String>> moves = new ArrayList<>();
        for (int i = 1; i <= steps; i++) {
            // At 240 Hz: a few samples each display frame, as a stylus gives them.
            Thread.sleep(4);
            moves.add(mPage.send("Input.dispatchMouseEvent", penEvent("mouseMoved", left + waveX(i), top + waveY(i),
                    wall + 0.004 * i)));
        }
        for (java.util.concurrent.CompletableFuture<String> f : moves) f.get(20, TimeUnit.SECONDS);
        // A few more sent at once, so that they reach the page in one display
        // frame: an event with history, which is predicted. Tried again where
        // the browser split them.
        String predicted = mPage.evaluate("lab.whenIdle().then(() => String(lab.events[lab.events.length - 1]"
                + ".predicted.length > 0))");
        for (int burst = 0; burst < 5 && !predicted.equals("true"); burst++) {
            List<java.util.concurrent.CompletableFuture<String>> sent = new ArrayList<>();
            for (int k = 0; k < 3; k++) {
                steps++;
                sent.add(mPage.send("Input.dispatchMouseEvent", penEvent("mouseMoved", left + waveX(steps),
                        top + waveY(steps), wall + 0.004 * steps)));
            }
            for (java.util.concurrent.CompletableFuture<String> f : sent) f.get(20, TimeUnit.SECONDS);
            predicted = mPage.evaluate("lab.whenIdle().then(() => String(lab.events[lab.events.length - 1]"
                    + ".predicted.length > 0))");
        }
        assertEquals("the stroke in progress shows no prediction", "true", predicted);
        String shot = System.getenv("KELVO_LAB_SCREENSHOT");
        saveScreenshot(shot != null ? Path.of(shot) : Path.of(System.getProperty("java.io.tmpdir"), "lab.png"));
        mPage.call("Input.dispatchMouseEvent", penEvent("mouseReleased", left + waveX(steps), top + waveY(steps),
                wall + 0.004 * steps + 0.1));
        assertEquals("0 none", mPage.evaluate(
                "lab.whenIdle().then(() => (lab.sent - lab.handled) + ' ' + (lab.lastError || 'none'))"));
        assertArrayEquals("the canvas differs from the bitmap after the last stroke", mLab.pixels(session),
                canvasPixels());
    }

    @Test
    public void aPluginRebuiltWhileThePageIsOpenDrawsTheNextStroke() throws Exception {
        Path lib = Path.of(System.getProperty("java.library.path"));
        Path dir = Files.createTempDirectory("lab-plugins");
        Path plugin = dir.resolve("libKelvoVerandelCalligraphyPen.so");
        Files.copy(lib.resolve(plugin.getFileName()), plugin);
        Path log = dir.resolve("lab.log");
        ProcessBuilder builder = new ProcessBuilder("bash", "scripts/lab.sh", "--port", "0", "--plugin-dir", dir.toString());
        builder.environment().put("KELVO_LAB_PREBUILT", lib.getParent().toString());
        builder.environment().put("KELVO_LAB_LOG", log.toString());
        builder.environment().remove("LD_PRELOAD");
        Process script = builder.redirectErrorStream(true).start();
        try {
            java.io.BufferedReader out = new java.io.BufferedReader(
                    new java.io.InputStreamReader(script.getInputStream(), java.nio.charset.StandardCharsets.UTF_8));
            String url = null;
            for (String line; url == null && (line = out.readLine()) != null;) {
                Matcher m = Pattern.compile("pen lab: (http://127\\.0\\.0\\.1:\\d+/)").matcher(line);
                if (m.find()) url = m.group(1);
            }
            assertTrue("the lab printed no address; log: " + Files.readString(log), url != null);
            mPage.call("Page.navigate", "{\"url\":" + PenLab.quote(url) + "}");
            waitFor("location.href === " + PenLab.quote(url) + " && !!window.lab && window.lab.ready === true");
            assertEquals("VerandelCalligraphyPen 1", mPage.evaluate("(() => { const pen = document.getElementById('pen');"
                    + " pen.value = 'VerandelCalligraphyPen'; pen.dispatchEvent(new Event('change'));"
                    + " return lab.whenIdle().then(() => pen.value + ' ' + document.getElementById('size').min); })()"));

            // Size 7 at pressure 0.5: dabs of 1.75 px radius; the rebuild's
            // smallest size, 20, gives 5 px.
            drawStroke(line(100, 700, 100));
            int first = inkAcross(canvasPixels(), 400, 100);
            assertTrue("the first build's stroke is " + first + " px across, not about 4", first >= 3 && first <= 6);

            // Rebuilt as a linker writes it: a new file in the old one's place.
            Path rebuilt = dir.resolve(".rebuilt");
            Files.copy(lib.getParent().resolve("plugins/rebuilt").resolve(plugin.getFileName()), rebuilt);
            Files.move(rebuilt, plugin, java.nio.file.StandardCopyOption.REPLACE_EXISTING,
                    java.nio.file.StandardCopyOption.ATOMIC_MOVE);
            waitFor("document.getElementById('status').textContent.includes('libKelvoVerandelCalligraphyPen.so')");
            drawStroke(line(100, 700, 260));
            int across = inkAcross(canvasPixels(), 400, 260);
            assertTrue("the stroke after the rebuild is " + across + " px across, not the new build's 10 or so",
                    across >= 9 && across <= 13);
            assertEquals("the first stroke changed", first, inkAcross(canvasPixels(), 400, 100));
        } finally {
            script.destroy();
            script.waitFor(20, TimeUnit.SECONDS);
            script.descendants().forEach(ProcessHandle::destroyForcibly);
            try (var files = Files.walk(dir)) {
                files.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    // The stroke in progress of the picture.
    private static double waveX(int i) {
        return 160 + 4 * i;
    }

    private static double waveY(int i) {
        return 360 - 18 * Math.sin(i / 14.0);
    }

    private static List<Touch> line(double x0, double x1, double y) {
        List<Touch> touches = new ArrayList<>();
        for (int i = 0; i <= 30; i++) touches.add(new Touch(x0 + (x1 - x0) * i / 30.0, y, 0.5, 0, 0));
        return touches;
    }

    // Ink pixels in column x within 30 px of y.
    private static int inkAcross(int[] pixels, int x, int y) {
        int count = 0;
        for (int row = Math.max(0, y - 30); row < Math.min(H, y + 30); row++) {
            if (pixels[row * W + x] != LabSession.PAPER) count++;
        }
        return count;
    }

    /** How long ink took to show under the pen, over one stroke; milliseconds. */
    private static final class InkLag {
        final int rateHz;
        final double[] sortedMs;
        final int unseen;
        String inPage = "";

        InkLag(int rateHz, double[] sortedMs, int unseen) {
            this.rateHz = rateHz;
            this.sortedMs = sortedMs;
            this.unseen = unseen;
        }

        double percentile(double p) {
            return sortedMs[Math.min(sortedMs.length - 1, (int) Math.ceil(p * sortedMs.length) - 1)];
        }

        double max() {
            return sortedMs[sortedMs.length - 1];
        }

        @Override
        public String toString() {
            return String.format(Locale.ROOT, "ink lag at %d Hz: p50 %.1f ms, p95 %.1f ms, max %.1f ms over %d events"
                    + " (in the page, sent to painted: %s)", rateHz, percentile(0.5), percentile(0.95), max(),
                    sortedMs.length, inPage);
        }
    }

    @Test
    public void inkFollowsThePenWhileItMovesWithThePredictionAheadOfIt() throws Exception {
        List<InkLag> lags = new ArrayList<>();
        for (int rateHz : new int[] {120, 240}) {
            InkLag lag = measureInkLag(rateHz, 4.0);
            // Inside the page, for comparison: from a message's sending to the painting of the frame that shows it.
            lag.inPage = mPage.evaluate("(() => { const t = lab.tripMs.slice().sort((a, b) => a - b);"
                    + " const q = (p) => t[Math.min(t.length - 1, Math.ceil(p * t.length) - 1)].toFixed(1);"
                    + " return 'p50 ' + q(0.5) + ' ms, p95 ' + q(0.95) + ' ms'; })()");
            lags.add(lag);
            assertEquals("cleared", mPage.evaluate("document.getElementById('clear').click();"
                    + " lab.whenIdle().then(() => 'cleared')"));
        }
        for (InkLag lag : lags) System.out.println(lag);
        for (InkLag lag : lags) {
            // A few may be missed where the smoothed path cuts a curve by more
            // than the probe's reach; ink only at the lift misses them all.
            assertTrue(lag + ": " + lag.unseen + " events whose position never got ink while the pen moved",
                    lag.unseen * 100 <= lag.sortedMs.length + lag.unseen);
            // The target is 50 ms at 240 Hz (the README has the figures); these
            // bounds are ten times that, so that a machine busy with other
            // builds does not fail the test, and still far below what ink only
            // at the lift or a backlog that grows over the stroke gives (seconds).
            assertTrue(lag.toString(), lag.percentile(0.95) < 500 && lag.max() < 2000);
        }
    }

    // Moves the pen along most of an ellipse at rateHz for the given time,
    // and measures from outside the page, for each event, the time from its
    // dispatch to ink under its position on the page's canvas. A second
    // thread asks the page for the pixels there, again and again, and the
    // time an answer that shows ink comes back counts (so the figures include
    // up to one such round trip); it also looks, a few times a second, for
    // the prediction ahead of the drawn stroke.
    private InkLag measureInkLag(int rateHz, double seconds) throws Exception {
        int n = (int) Math.round(rateHz * seconds);
        double[] xs = new double[n];
        double[] ys = new double[n];
        for (int i = 0; i < n; i++) {
            double angle = Math.PI + 1.8 * Math.PI * i / (n - 1);
            xs[i] = 400 + 300 * Math.cos(angle);
            ys[i] = 200 + 140 * Math.sin(angle);
        }
        String origin = mPage.evaluate("(() => { const r = document.getElementById('paper').getBoundingClientRect();"
                + " return r.left + ',' + r.top; })()");
        double left = Double.parseDouble(origin.split(",")[0]);
        double top = Double.parseDouble(origin.split(",")[1]);
        // Ink under a point: any of the 5 x 5 pixels around it is not paper
        // (the drawn stroke is the smoothed path, which cuts a curve a little).
        mPage.evaluate("window.inkUnder = (xy) => { const c = document.getElementById('paper').getContext('2d');"
                + " let out = ''; for (let k = 0; k + 1 < xy.length; k += 2) {"
                + " const d = c.getImageData(Math.round(xy[k]) - 2, Math.round(xy[k + 1]) - 2, 5, 5).data; let ink = false;"
                + " for (let i = 0; i < d.length; i += 4) ink = ink || d[i] < 255 || d[i + 1] < 255 || d[i + 2] < 255;"
                + " out += ink ? '1' : '0'; } return out; }; 'ready'");

        long[] dispatchedAt = new long[n];
        double[] lagMs = new double[n];
        java.util.Arrays.fill(lagMs, -1);
        java.util.concurrent.atomic.AtomicInteger dispatched = new java.util.concurrent.atomic.AtomicInteger();
        java.util.concurrent.atomic.AtomicBoolean moving = new java.util.concurrent.atomic.AtomicBoolean(true);
        java.util.concurrent.atomic.AtomicLong giveUpAt = new java.util.concurrent.atomic.AtomicLong(Long.MAX_VALUE);
        double wall = System.currentTimeMillis() / 1000.0;
        long periodNanos = 1_000_000_000L / rateHz;

        mPage.call("Input.dispatchMouseEvent", penEvent("mousePressed", left + xs[0], top + ys[0], wall));
        assertEquals("0 none", mPage.evaluate(
                "lab.whenIdle().then(() => (lab.sent - lab.handled) + ' ' + (lab.lastError || 'none'))"));
        PredictionLooks prediction = new PredictionLooks();
        Thread probe = new Thread(() -> {
            try {
                int first = 1;
                long nextProbe = System.nanoTime();
                long nextLook = System.nanoTime() + 500_000_000L;
                while (true) {
                    if (moving.get() && dispatched.get() < n && System.nanoTime() > nextLook) {
                        lookAtPrediction(prediction);
                        nextLook += 250_000_000L;
                    }
                    int upTo = dispatched.get();
                    while (first < upTo && lagMs[first] >= 0) first++;
                    // Events still without ink two seconds after the last dispatch count as never seen.
                    if (first >= n || System.nanoTime() > giveUpAt.get()) return;
                    StringBuilder xy = new StringBuilder("[");
                    List<Integer> asked = new ArrayList<>();
                    for (int i = first; i < upTo && asked.size() < 48; i++) {
                        if (lagMs[i] >= 0) continue;
                        if (!asked.isEmpty()) xy.append(',');
                        xy.append(String.format(Locale.ROOT, "%.2f,%.2f", xs[i], ys[i]));
                        asked.add(i);
                    }
                    if (asked.isEmpty()) {
                        Thread.sleep(1);
                        continue;
                    }
                    String seen = mPage.evaluate("inkUnder(" + xy + "])");
                    long now = System.nanoTime();
                    for (int k = 0; k < asked.size(); k++) {
                        int i = asked.get(k);
                        if (seen.charAt(k) == '1') lagMs[i] = (now - dispatchedAt[i]) / 1e6;
                    }
                    // At most one look every PROBE_NANOS: looking costs the
                    // page and the browser time the drawing needs.
                    nextProbe = Math.max(nextProbe + PROBE_NANOS, now);
                    for (long wait; (wait = nextProbe - System.nanoTime()) > 0;) {
                        java.util.concurrent.locks.LockSupport.parkNanos(wait);
                    }
                }
            } catch (Exception e) {
                throw new RuntimeException(e);
            }
        }, "ink-probe");
        probe.start();
        long start = System.nanoTime();
        for (int i = 1; i < n; i++) {
            long due = start + i * periodNanos;
            for (long wait; (wait = due - System.nanoTime()) > 0;) java.util.concurrent.locks.LockSupport.parkNanos(wait);
            dispatchedAt[i] = System.nanoTime();
            mPage.send("Input.dispatchMouseEvent", penEvent("mouseMoved", left + xs[i], top + ys[i],
                    wall + (dispatchedAt[i] - start) / 1e9));
            dispatched.set(i + 1);
        }
        long movedNanos = System.nanoTime() - start;
        moving.set(false);
        giveUpAt.set(System.nanoTime() + 2_000_000_000L);
        probe.join(30_000);
        assertTrue("the events took " + movedNanos / 1e6 + " ms to dispatch, not about " + seconds * 1000,
                movedNanos < (seconds + 0.5) * 1e9);

        // The prediction: ink ahead of the newest sample, along the way the pen went.
        assertTrue("predicted ink ahead of the drawn stroke in " + prediction.leading + " of " + prediction.asked
                + " looks at the page while the pen moved", prediction.asked >= 4 && 2 * prediction.leading >= prediction.asked);
        mPage.call("Input.dispatchMouseEvent", penEvent("mouseReleased", left + xs[n - 1], top + ys[n - 1],
                wall + seconds + 1.0));
        String state = mPage.evaluate("lab.whenIdle().then(() => (lab.sent - lab.handled) + ' ' + (lab.lastError || 'none'))");
        assertEquals("0 none", state);
        // At the lift the page shows the Java bitmap: the stroke, and no prediction.
        int[] bitmap = mLab.pixels(mPage.evaluate("lab.session"));
        assertArrayEquals("the canvas differs from the Java bitmap after the lift", bitmap, canvasPixels());

        List<Double> seen = new ArrayList<>();
        int unseen = 0;
        for (int i = 1; i < n; i++) {
            if (lagMs[i] >= 0) {
                seen.add(lagMs[i]);
            } else if (i < n - 2) {
                // The last samples before the pen stops may get their ink only at
                // the lift: the drawn stroke trails them, and an event of one
                // sample has no history to predict from.
                unseen++;
            }
        }
        assertTrue("no event got ink", !seen.isEmpty());
        return new InkLag(rateHz, seen.stream().mapToDouble(Double::doubleValue).sorted().toArray(), unseen);
    }

    /** Looks at the page's newest frame while the pen moves: does predicted ink lead the stroke? */
    private static final class PredictionLooks {
        int asked;
        int leading;
    }

    // In one turn of the page, so that no frame is painted in between: the
    // newest frame's prediction, the end of its drawn (filtered) stroke, and
    // the canvas under the predicted tip. The prediction leads when its tip
    // lies more than a dab beyond the drawn stroke's end, towards the newest
    // sample, in ink of the prediction's lighter colour (the stroke's own
    // colour is 1E4FC8; nothing but the prediction is drawn there yet).
    private void lookAtPrediction(PredictionLooks looks) throws Exception {
        String seen = mPage.evaluate("(() => { const e = lab.events[lab.events.length - 1];"
                + " if (!e || e.down || e.predicted.length < 2 || e.filtered.length < 2) return 'none';"
                + " const [px, py] = e.predicted.slice(-2), [fx, fy] = e.filtered.slice(-2), [rx, ry] = e.raw.slice(-2);"
                + " const d = document.getElementById('paper').getContext('2d')"
                + ".getImageData(Math.round(px), Math.round(py), 1, 1).data;"
                + " return [px, py, fx, fy, rx, ry, d[0], d[1], d[2]].join(','); })()");
        looks.asked++;
        if (seen.equals("none")) return;
        double[] v = java.util.Arrays.stream(seen.split(",")).mapToDouble(Double::parseDouble).toArray();
        double tipToStroke = Math.hypot(v[0] - v[2], v[1] - v[3]);
        double tipToPen = Math.hypot(v[0] - v[4], v[1] - v[5]);
        double strokeToPen = Math.hypot(v[2] - v[4], v[3] - v[5]);
        boolean lighterInk = v[6] > 0x1E + 40 && v[6] < 250 && v[8] > v[6];
        if (tipToStroke > 4 && tipToPen < strokeToPen && lighterInk) looks.leading++;
    }

    private static String penEvent(String type, double x, double y, double seconds) {
        return String.format(Locale.ROOT,
                "{\"type\":\"%s\",\"x\":%.3f,\"y\":%.3f,\"button\":\"left\",\"buttons\":%d,\"clickCount\":1,"
                        + "\"pointerType\":\"pen\",\"force\":0.5,\"tiltX\":20,\"tiltY\":10,\"timestamp\":%.4f}",
                type, x, y, type.equals("mouseReleased") ? 0 : 1, seconds);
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
            // Asked for only at the end: while the page loads it has no status yet.
            if (System.nanoTime() > deadline) {
                throw new AssertionError("the page never got to " + condition + "; status: "
                        + mPage.evaluate("String((document.getElementById('status') || {}).textContent)"));
            }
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
