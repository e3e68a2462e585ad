package com.orvane.android.sdk.pen.lab;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.orvane.android.sdk.pen.tools.StrokeTrace;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.io.StringReader;
import java.net.InetAddress;
import java.net.Socket;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.net.http.WebSocket;
import java.net.http.WebSocketHandshakeException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/**
 * The lab's server as pages use it, over HTTP on the loopback address: bad
 * messages, pages that vanish mid-stroke, two pages at once, and the trace
 * it records replayed by the main job.
 */
public class PenLabServerTest {
    private static final int W = 240;
    private static final int H = 160;
    private PenLab mLab;
    private LabClient mClient;

    @Before
    public void start() throws Exception {
        mLab = new PenLab(0, W, H, PenLab.shippedPlugins());
        mClient = new LabClient(mLab);
    }

    @After
    public void stop() {
        if (mLab != null) mLab.close();
    }

    @Test
    public void listensOnTheLoopbackAddressOnlyAndOffersTheShippedPens() throws Exception {
        assertEquals("127.0.0.1", mLab.address().getAddress().getHostAddress());
        assertEquals(List.of("InkPen", "DefaultPen"), mLab.pens());
        LabClient.Answer pens = mClient.send("GET", "api/pens", null);
        assertEquals(200, pens.status);
        assertTrue(pens.body, pens.body.contains("\"pens\":[\"InkPen\",\"DefaultPen\"]"));
    }

    @Test
    public void badMessagesAreAnsweredWithTheirFaultAndTheNextStrokeStillDraws() throws Exception {
        String s = mClient.session("pen=InkPen");
        String big = "move 1 1.0 1.0 0.5 0 0\n".repeat(PenLab.MAX_EVENT_BYTES / 20);
        String many = "move 1 1.0 1.0 0.5 0 0\n".repeat(EventMessage.MAX_SAMPLES + 1);
        Object[][] cases = {
            // method, path after /api/, body, status, part of the error
            {"POST", "event?session=" + s, "garbage\n", 400, "expected 7 fields"},
            {"POST", "event?session=" + s, "", 400, "no samples"},
            {"POST", "event?session=" + s, "down 0 NaN 2 0.5 0 0\n", 400, "x is not a decimal number"},
            {"POST", "event?session=" + s, "down 0 1e99 2 0.5 0 0\n", 400, "x is not a decimal number"},
            {"POST", "event?session=" + s, "down 0 1 2 1.5 0 0\n", 400, "pressure is outside 0 to 1"},
            {"POST", "event?session=" + s, "down -3 1 2 0.5 0 0\n", 400, "time_ms is not a whole number"},
            {"POST", "event?session=" + s, "down 0 1 2 0.5 0 0\ndown 1 2 2 0.5 0 0\n", 400, "one sample"},
            {"POST", "event?session=" + s, "move 5 1 2 0.5 0 0\nup 6 2 2 0.5 0 0\n", 400, "the event's action"},
            {"POST", "event?session=" + s, "move 5 1 2 0.5 0 0\nmove 4 2 2 0.5 0 0\n", 400, "time goes back"},
            {"POST", "event?session=" + s, "hover 0 1 2 0.5 0 0\n", 400, "action is not down, move or up"},
            {"POST", "event?session=" + s, many, 400, "more than " + EventMessage.MAX_SAMPLES + " samples"},
            {"POST", "event?session=" + s, big, 413, "message too large"},
            {"POST", "event?session=" + s + "&tool=trackball", "down 0 1 2 0.5 0 0\n", 400, "tool is not"},
            {"POST", "event?session=" + s, "move 5 1 2 0.5 0 0\n", 409, "outside a stroke"},
            {"POST", "event?session=nosuchsession", "down 0 1 2 0.5 0 0\n", 404, "no session"},
            {"POST", "event", "down 0 1 2 0.5 0 0\n", 400, "needs session="},
            {"GET", "event?session=" + s, null, 405, "use POST"},
            {"POST", "settings?session=" + s + "&pen=NoSuchPen", null, 400, "no pen NoSuchPen"},
            {"POST", "settings?session=" + s + "&color=blue", null, 400, "color takes RRGGBB"},
            {"POST", "settings?session=" + s + "&size=-1", null, 400, "size takes a number"},
            {"POST", "check-trace", "0 down 0 1 2 0.5 0 0\n1 move 4 1 2 0.5 0 0\n", 400, "line 2: the trace ends"},
            {"GET", "nothing", null, 404, "no such path"},
        };
        for (Object[] c : cases) {
            LabClient.Answer a = mClient.send((String) c[0], "api/" + c[1], (String) c[2]);
            String what = c[0] + " " + c[1] + " " + (c[2] == null ? "" : ((String) c[2]).lines().findFirst().orElse(""));
            assertEquals(what + ": " + a.body, (int) (Integer) c[3], a.status);
            assertTrue(what + ": " + a.body, a.body.startsWith("{\"error\":\"") && a.body.contains((String) c[4]));
        }
        assertTrue("a refused message drew something", noInk(mLab.pixels(s)));

        mClient.stroke(s, 20, 80, 220, 80, 100);
        int[] drawn = mLab.pixels(s);
        int[] ink = LabClient.inkInsideOutside(drawn, W, 10, 60, 230, 100);
        assertTrue("the stroke after the bad messages drew nothing", ink[0] > 200);
        assertEquals("ink away from the stroke", 0, ink[1]);
        // Only what was drawn is in the trace: the main job makes the same picture of it.
        assertArrayEquals(drawn, mClient.replay(s, "--bitmap", W + "x" + H));
    }

    @Test
    public void aPageGoneMidStrokeLeavesTheLabReadyAndItsTraceWhole() throws Exception {
        String gone = mClient.session("pen=InkPen");
        assertEquals(200, mClient.event(gone, "down 0 30 30 0.5 0 0\n").status);
        assertEquals(200, mClient.event(gone, "move 8 60 40 0.5 0 0\nmove 16 90 50 0.5 0 0\n").status);

        String next = mClient.session("pen=DefaultPen");
        mClient.stroke(next, 20, 120, 200, 120, 0);
        assertTrue(LabClient.inkInsideOutside(mLab.pixels(next), W, 0, 100, W, 140)[0] > 200);

        // The same page coming back with a new down: the open stroke ends where it stopped.
        mClient.stroke(gone, 40, 130, 200, 130, 20);
        String trace = mClient.send("GET", "api/trace?session=" + gone, null).body;
        assertEquals(2, StrokeTrace.parse(new StringReader(trace)).events().stream()
                .filter(e -> e.action == KelvoMotionEvent.ACTION_DOWN).count());
        assertArrayEquals(mLab.pixels(gone), mClient.replay(gone, "--bitmap", W + "x" + H));
    }

    @Test
    public void twoPagesDrawingAtOnceKeepTheirOwnPensAndBitmaps() throws Exception {
        String top = mClient.session("pen=InkPen&color=C81E1E&size=5");
        String bottom = mClient.session("pen=DefaultPen&color=1EC81E&size=9");
        ExecutorService pages = Executors.newFixedThreadPool(2);
        try {
            for (int round = 0; round < 4; round++) {
                long start = 200L * round;
                float offset = 8 * round;
                Callable<Void> a = () -> {
                    mClient.stroke(top, 10, 20 + offset, 230, 30, start);
                    return null;
                };
                Callable<Void> b = () -> {
                    mClient.stroke(bottom, 230, 120 + offset, 10, 140, start);
                    return null;
                };
                List<Future<Void>> done = pages.invokeAll(List.of(a, b), 60, TimeUnit.SECONDS);
                for (Future<Void> f : done) f.get();
            }
        } finally {
            pages.shutdownNow();
        }
        int[] topPixels = mLab.pixels(top);
        int[] bottomPixels = mLab.pixels(bottom);
        assertEquals("the top page's ink strayed", 0, LabClient.inkInsideOutside(topPixels, W, 0, 0, W, 70)[1]);
        assertEquals("the bottom page's ink strayed", 0,
                LabClient.inkInsideOutside(bottomPixels, W, 0, 100, W, H)[1]);
        // Each page's bitmap is what its strokes alone make.
        assertArrayEquals(topPixels, mClient.replay(top, "--pen", "InkPen", "--color", "C81E1E", "--size", "5",
                "--bitmap", W + "x" + H));
        assertArrayEquals(bottomPixels, mClient.replay(bottom, "--pen", "DefaultPen", "--color", "1EC81E",
                "--size", "9", "--bitmap", W + "x" + H));
        assertEquals(2, mLab.sessionCount());
    }

    @Test
    public void stalledClientsNeitherHoldUpAnotherPageNorStayConnected() throws Exception {
        List<java.net.Socket> stalled = new ArrayList<>();
        String port = Integer.toString(mLab.address().getPort());
        String[] halves = {
            "GET /api/pens HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Slow: ",  // headers never end
            "POST /api/check-trace HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n0 down",  // a body cut short
            "GET /api/stream?session=x HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n",
            "G",
        };
        try {
            for (String half : halves) {
                Socket socket = new Socket(mLab.address().getAddress(), mLab.address().getPort());
                socket.getOutputStream().write(half.getBytes(StandardCharsets.US_ASCII));
                socket.getOutputStream().flush();
                stalled.add(socket);
            }
            // A fifth page draws meanwhile, as if they were not there.
            long start = System.nanoTime();
            String s = mClient.session("pen=InkPen");
            mClient.stroke(s, 20, 80, 220, 80, 0);
            long tookMs = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - start);
            assertTrue("a page drew a stroke in " + tookMs + " ms beside four stalled clients", tookMs < 5000);
            assertTrue(LabClient.inkInsideOutside(mLab.pixels(s), W, 0, 60, W, 100)[0] > 200);
            // And the stalled ones are cut off after the time limit.
            for (Socket socket : stalled) {
                socket.setSoTimeout((PenLab.REQUEST_SECONDS + 10) * 1000);
                long before = System.nanoTime();
                int first = socket.getInputStream().read();
                long waited = TimeUnit.NANOSECONDS.toSeconds(System.nanoTime() - before);
                assertEquals("a stalled client got an answer", -1, first);
                assertTrue("cut off after " + waited + " s", waited <= PenLab.REQUEST_SECONDS + 2);
            }
        } finally {
            for (Socket socket : stalled) socket.close();
        }
    }

    @Test
    public void aPenThatCannotBeMadeIsLeftOutWithItsReasonInOneLine() throws Exception {
        // A plug-in folder holding the ink pen under a name that is no row,
        // and, from the build, plug-ins that fail each their own way.
        java.nio.file.Path dir = java.nio.file.Files.createTempDirectory("lab-plugins");
        java.nio.file.Path lib = java.nio.file.Path.of(System.getProperty("java.library.path").split(":")[0]);
        java.nio.file.Files.copy(lib.resolve("libKelvoInkPen.so"), dir.resolve("libKelvoMyPen.so"));
        java.nio.file.Files.copy(lib.resolve("libKelvoPenCommon.so"), dir.resolve("libKelvoPenCommon.so"));
        List<String> names = new ArrayList<>(PenLab.shippedPlugins());
        names.addAll(List.of("Marker2", "MosaicPen", "FountainPen", "BlurPen", "Crayon"));
        java.io.PrintStream terminal = System.out;
        java.io.ByteArrayOutputStream said = new java.io.ByteArrayOutputStream();
        System.setOut(new java.io.PrintStream(said, true, StandardCharsets.UTF_8));
        List<String> offered;
        try (PenLab lab = new PenLab(InetAddress.getLoopbackAddress(), 0, false, W, H, names, dir)) {
            offered = lab.pens();
        } finally {
            System.setOut(terminal);
            for (String f : new String[] {"libKelvoMyPen.so", "libKelvoPenCommon.so"}) java.nio.file.Files.delete(dir.resolve(f));
            java.nio.file.Files.delete(dir);
        }
        String out = said.toString(StandardCharsets.UTF_8);
        assertEquals(out, PenLab.shippedPlugins(), offered);
        String[] expected = {
            "pen-lab: no pen named com.orvane.android.sdk.pen.pen.preload.MyPen: MyPen is no row of the registry's table",
            "pen-lab: cannot create Marker2: ", "with C++ linkage: declare it extern \"C\"",
            "pen-lab: cannot create MosaicPen: createPenInst of ", "libKelvoMosaicPen.so gave null",
            "pen-lab: cannot create FountainPen: createPenInst of ", "threw: FountainPen fixture: the constructor throws",
            "pen-lab: cannot create BlurPen: libKelvoBlurPen.so did not load: ", "undefined symbol",
            "pen-lab: cannot create Crayon: no libKelvoCrayon.so was found; the loader looked in",
        };
        for (String e : expected) assertTrue(e + "\n" + out, out.contains(e));
        // The toolkit's own library in the folder is no plug-in: nothing is said of it.
        assertTrue(out, !out.contains("PenCommon is no row") && !out.contains("create PenCommon"));
        assertEquals(out, 6, out.lines().filter(l -> l.startsWith("pen-lab: ")).count());
    }

    @Test
    public void onAnotherAddressEveryRequestAndStreamNeedsTheToken() throws Exception {
        // The loopback address, listened on as any other would be.
        try (PenLab open = new PenLab(InetAddress.getByName("127.0.0.1"), 0, true, W, H,
                PenLab.shippedPlugins())) {
            String url = open.url();
            Matcher m = Pattern.compile("^http://127\\.0\\.0\\.1:\\d+/\\?token=([0-9a-f]{32})$")
                    .matcher(url);
            assertTrue(url, m.matches());
            String token = m.group(1);
            String base = url.substring(0, url.indexOf('?'));
            HttpClient http = HttpClient.newHttpClient();
            String wrong = token.substring(1) + (token.charAt(0) == 'a' ? 'b' : 'a');
            String[][] refused = {
                // method, path and query, cookie
                {"GET", "", null}, {"GET", "lab.js", null}, {"GET", "api/pens", null},
                {"POST", "api/session", null}, {"GET", "api/pens?token=" + wrong, null},
                {"GET", "api/pens", PenLab.TOKEN_COOKIE + "=" + wrong}, {"GET", "api/pens?token=", null},
            };
            for (String[] r : refused) {
                HttpRequest.Builder b = HttpRequest.newBuilder(URI.create(base + r[1]))
                        .method(r[0], HttpRequest.BodyPublishers.noBody());
                if (r[2] != null) b.header("Cookie", r[2]);
                HttpResponse<String> a = http.send(b.build(), HttpResponse.BodyHandlers.ofString());
                assertEquals(String.join(" ", r[0], r[1], String.valueOf(r[2])) + ": " + a.body(), 403, a.statusCode());
            }
            // The page with the token sets the cookie its own requests then carry.
            HttpResponse<String> page = http.send(HttpRequest.newBuilder(URI.create(url)).build(),
                    HttpResponse.BodyHandlers.ofString());
            assertEquals(200, page.statusCode());
            String cookie = page.headers().firstValue("Set-Cookie").orElse("");
            assertTrue(cookie, cookie.startsWith(PenLab.TOKEN_COOKIE + "=" + token + ";") && cookie.contains("HttpOnly"));
            HttpResponse<String> session = http.send(HttpRequest.newBuilder(
                    URI.create(base + "api/session")).header("Cookie", PenLab.TOKEN_COOKIE + "=" + token)
                    .POST(HttpRequest.BodyPublishers.noBody()).build(),
                    HttpResponse.BodyHandlers.ofString());
            assertEquals(session.body(), 200, session.statusCode());
            String id = new LabClient.Answer(200, session.body()).field("session");

            // The stream: refused without the token, opened with it.
            String ws = "ws://127.0.0.1:" + open.address().getPort() + "/api/stream?session=" + id;
            try {
                http.newWebSocketBuilder().buildAsync(URI.create(ws), new WebSocket.Listener() {})
                        .get(10, TimeUnit.SECONDS).abort();
                throw new AssertionError("a stream opened without the token");
            } catch (ExecutionException e) {
                assertTrue(String.valueOf(e.getCause()), e.getCause() instanceof WebSocketHandshakeException);
                assertEquals(403, ((WebSocketHandshakeException) e.getCause()).getResponse().statusCode());
            }
            http.newWebSocketBuilder().buildAsync(URI.create(ws + "&token=" + token),
                    new WebSocket.Listener() {}).get(10, TimeUnit.SECONDS).abort();
        }
    }

    private static boolean noInk(int[] pixels) {
        for (int p : pixels) {
            if (p != LabSession.PAPER) return false;
        }
        return true;
    }
}
