package com.orvane.android.sdk.pen.lab;

import android.graphics.RectF;
import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.tools.StrokeTrace;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.StringReader;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import javax.imageio.ImageIO;

/**
 * The pen lab: a page to draw on in a browser, drawn live through the
 * library by this server, which is the toolkit's Java side. Each page gets a
 * session (its own pen, Java bitmap and filters); the page sends every motion
 * event, and the answer carries the update rectangle with its pixels, the
 * time native_draw took, and the library's filtered and predicted points.
 *
 * <pre>
 * java -Djava.library.path=LIB -cp KelvoPen.jar:KelvoPenTools.jar:KelvoPenLab.jar \
 *     com.orvane.android.sdk.pen.lab.PenLab [--port N] [--bitmap WxH]
 * </pre>
 *
 * The library has one Java caller thread, and the HTTP server answers on
 * threads of its own: every native call of every page is handed to one
 * drawing thread and waited for, as a UI thread would make them. The server
 * listens on the loopback address only.
 */
public final class PenLab implements AutoCloseable {
    static final String PEN_NAME_PREFIX = "com.orvane.android.sdk.pen.pen.preload.";
    static final int MAX_EVENT_BYTES = 64 * 1024;
    static final int MAX_TRACE_BYTES = 8 * 1024 * 1024;
    static final int MAX_SESSIONS = 8;
    private static final long MAX_DRAIN_BYTES = 16L * 1024 * 1024;
    private static final long IDLE_NANOS = TimeUnit.MINUTES.toNanos(30);
    private static final long CALL_TIMEOUT_SECONDS = 30;
    private static final String WEB = "web/";
    private static final Map<String, String> PAGES = Map.of(
            "/", "index.html",
            "/index.html", "index.html",
            "/lab.js", "lab.js");

    /** An answer other than 200: its status and a message for the page. */
    static final class HttpError extends Exception {
        private static final long serialVersionUID = 1L;
        final int status;

        HttpError(int status, String message) {
            super(message);
            this.status = status;
        }
    }

    private final HttpServer mServer;
    private final ExecutorService mHttpThreads;
    private final ExecutorService mDrawThread;
    private final int mWidth;
    private final int mHeight;
    private final List<String> mPens;
    private final SecureRandom mRandom = new SecureRandom();
    // Touched on the drawing thread only, in order of use (least recent first).
    private final LinkedHashMap<String, LabSession> mSessions = new LinkedHashMap<>(16, 0.75f, true);

    /**
     * Starts the server on 127.0.0.1:port (0: a free port). The pens offered
     * are the named plug-ins that the library can create a pen from.
     */
    public PenLab(int port, int width, int height, List<String> pluginNames) throws IOException {
        mWidth = width;
        mHeight = height;
        mDrawThread = Executors.newSingleThreadExecutor(r -> new Thread(r, "lab-draw"));
        try {
            mPens = onDrawThread(() -> presentPens(pluginNames));
        } catch (HttpError e) {
            mDrawThread.shutdownNow();
            throw new IOException("cannot load the library: " + e.getMessage());
        }
        mServer = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), port), 16);
        mHttpThreads = Executors.newFixedThreadPool(4, r -> {
            Thread t = new Thread(r, "lab-http");
            t.setDaemon(true);
            return t;
        });
        mServer.setExecutor(mHttpThreads);
        mServer.createContext("/", this::handle);
        mServer.start();
    }

    public InetSocketAddress address() {
        return mServer.getAddress();
    }

    public String url() {
        return "http://127.0.0.1:" + address().getPort() + "/";
    }

    /** The pens a page can choose, by the part of the pen name after the prefix. */
    public List<String> pens() {
        return mPens;
    }

    /** The session's bitmap pixels (0xAARRGGBB, row after row), or null for no such session. */
    public int[] pixels(String session) throws IOException {
        try {
            return onDrawThread(() -> {
                LabSession s = mSessions.get(session);
                return s == null ? null : s.pixels();
            });
        } catch (HttpError e) {
            throw new IOException(e.getMessage());
        }
    }

    /** Sessions alive: pages that have not closed or been dropped. */
    public int sessionCount() throws IOException {
        try {
            return onDrawThread(mSessions::size);
        } catch (HttpError e) {
            throw new IOException(e.getMessage());
        }
    }

    @Override
    public void close() {
        mServer.stop(0);
        mHttpThreads.shutdownNow();
        try {
            onDrawThread(() -> {
                for (LabSession s : mSessions.values()) s.close();
                mSessions.clear();
                return null;
            });
        } catch (HttpError e) {
            // Closing anyway: the pens go with the process.
        }
        mDrawThread.shutdown();
    }

    public static void main(String[] args) {
        int port = 8765;
        int width = 800;
        int height = 400;
        List<String> plugins = new ArrayList<>();
        boolean pluginsNamed = false;
        try {
            for (int i = 0; i < args.length; i++) {
                if (i + 1 >= args.length) throw new IllegalArgumentException(args[i] + " needs a value");
                String value = args[++i];
                switch (args[i - 1]) {
                    case "--port":
                        port = value.matches("[0-9]{1,5}") ? Integer.parseInt(value) : -1;
                        if (port < 0 || port > 65535) {
                            throw new IllegalArgumentException("--port takes 0 to 65535, not '" + value + "'");
                        }
                        break;
                    case "--bitmap":
                        width = 0;
                        if (value.matches("[0-9]{1,4}x[0-9]{1,4}")) {
                            width = Integer.parseInt(value.substring(0, value.indexOf('x')));
                            height = Integer.parseInt(value.substring(value.indexOf('x') + 1));
                        }
                        if (width < 1 || height < 1 || width > 4096 || height > 4096) {
                            throw new IllegalArgumentException("--bitmap takes WxH, each 1 to 4096, not '" + value + "'");
                        }
                        break;
                    case "--plugins":
                        plugins.addAll(readPluginList(Files.readAllLines(Path.of(value), StandardCharsets.UTF_8)));
                        pluginsNamed = true;
                        break;
                    default:
                        throw new IllegalArgumentException("unknown option " + args[i - 1]);
                }
            }
            if (!pluginsNamed) plugins.addAll(shippedPlugins());
        } catch (IllegalArgumentException | IOException e) {
            System.err.println("pen-lab: " + e.getMessage());
            System.err.println("usage: PenLab [--port N] [--bitmap WxH] [--plugins FILE]");
            System.err.println("  --plugins FILE  the plug-ins to offer, one a line; default the ones that ship");
            System.exit(2);
        }
        try {
            PenLab lab = new PenLab(port, width, height, plugins);
            System.out.println("pen lab: " + lab.url() + "  (pens: " + String.join(", ", lab.pens())
                    + "; Ctrl-C ends it)");
            Runtime.getRuntime().addShutdownHook(new Thread(lab::close));
        } catch (IOException | UnsatisfiedLinkError e) {
            System.err.println("pen-lab: " + e.getMessage());
            System.exit(1);
        }
    }

    /** The plug-ins that ship with the library, as the build listed them. */
    public static List<String> shippedPlugins() throws IOException {
        try (InputStream in = PenLab.class.getResourceAsStream("lab-plugins.txt")) {
            if (in == null) throw new IOException("the list of plug-ins is missing from the lab's jar");
            return readPluginList(new String(in.readAllBytes(), StandardCharsets.UTF_8).lines().toList());
        }
    }

    // Plug-in library names, one a line ("KelvoInkPen", "libKelvoInkPen.so" or "InkPen").
    static List<String> readPluginList(List<String> lines) {
        List<String> names = new ArrayList<>();
        for (String line : lines) {
            String name = line.strip().replaceFirst("^lib", "").replaceFirst("\\.so$", "").replaceFirst("^Kelvo", "");
            if (!name.isEmpty() && !name.startsWith("#")) names.add(name);
        }
        return names;
    }

    // The named plug-ins whose pens the library creates, on the drawing thread.
    private static List<String> presentPens(List<String> names) {
        List<String> present = new ArrayList<>();
        for (String name : names) {
            KelvoPen pen = KelvoPenManager.createPen(PEN_NAME_PREFIX + name);
            if (pen != null) {
                present.add(name);
                pen.close();
            }
        }
        return List.copyOf(present);
    }

    private <T> T onDrawThread(Callable<T> call) throws HttpError {
        try {
            return mDrawThread.submit(call).get(CALL_TIMEOUT_SECONDS, TimeUnit.SECONDS);
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            if (cause instanceof HttpError) throw (HttpError) cause;
            if (cause instanceof LabSession.StateException) throw new HttpError(409, cause.getMessage());
            throw new HttpError(500, "the drawing thread failed: " + cause);
        } catch (TimeoutException e) {
            throw new HttpError(503, "the drawing thread is busy");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new HttpError(503, "interrupted");
        } catch (java.util.concurrent.RejectedExecutionException e) {
            throw new HttpError(503, "the lab is closing");
        }
    }

    private void handle(HttpExchange exchange) throws IOException {
        try (exchange) {
            try {
                route(exchange);
            } catch (HttpError e) {
                sendJson(exchange, e.status, "{\"error\":" + quote(e.getMessage()) + "}");
            } catch (RuntimeException e) {
                sendJson(exchange, 500, "{\"error\":" + quote("internal error: " + e) + "}");
            }
        } catch (IOException e) {
            // The page went away before its answer: nothing to tell it.
        }
    }

    private void route(HttpExchange ex) throws IOException, HttpError {
        String path = ex.getRequestURI().getPath();
        String method = ex.getRequestMethod();
        Map<String, String> q = query(ex.getRequestURI().getRawQuery());
        if (PAGES.containsKey(path)) {
            requireMethod(method, "GET");
            sendPage(ex, PAGES.get(path));
            return;
        }
        switch (path) {
            case "/api/pens":
                requireMethod(method, "GET");
                sendJson(ex, 200, "{\"pens\":" + stringArray(mPens) + ",\"width\":" + mWidth + ",\"height\":"
                        + mHeight + ",\"maxEventBytes\":" + MAX_EVENT_BYTES + "}");
                return;
            case "/api/session":
                requireMethod(method, "POST");
                sendJson(ex, 200, onDrawThread(() -> newSession(q)));
                return;
            case "/api/settings":
                requireMethod(method, "POST");
                sendJson(ex, 200, onDrawThread(() -> {
                    LabSession s = session(q);
                    configure(s, q);
                    return settingsJson(s);
                }));
                return;
            case "/api/clear":
                requireMethod(method, "POST");
                sendJson(ex, 200, onDrawThread(() -> {
                    LabSession s = session(q);
                    s.clear();
                    return settingsJson(s);
                }));
                return;
            case "/api/close":
                requireMethod(method, "POST");
                onDrawThread(() -> {
                    LabSession s = mSessions.remove(required(q, "session"));
                    if (s != null) s.close();
                    return null;
                });
                sendJson(ex, 200, "{\"closed\":true}");
                return;
            case "/api/event":
                requireMethod(method, "POST");
                drawEvent(ex, q);
                return;
            case "/api/trace":
                requireMethod(method, "GET");
                sendBytes(ex, 200, "text/plain; charset=utf-8",
                        onDrawThread(() -> session(q).trace()).getBytes(StandardCharsets.UTF_8),
                        "lab-" + required(q, "session").substring(0, 6) + ".trace");
                return;
            case "/api/bitmap.png":
                requireMethod(method, "GET");
                sendBytes(ex, 200, "image/png", png(onDrawThread(() -> session(q).pixels())),
                        "lab-" + required(q, "session").substring(0, 6) + ".png");
                return;
            case "/api/check-trace":
                requireMethod(method, "POST");
                sendJson(ex, 200, checkTrace(readBody(ex, MAX_TRACE_BYTES)));
                return;
            default:
                throw new HttpError(404, "no such path: " + path);
        }
    }

    private String newSession(Map<String, String> q) throws HttpError, LabSession.StateException {
        long now = System.nanoTime();
        mSessions.values().removeIf(s -> {
            boolean idle = now - s.lastUsedNanos > IDLE_NANOS;
            if (idle) s.close();
            return idle;
        });
        // A page that went away without closing its session gives way to the new one.
        while (mSessions.size() >= MAX_SESSIONS) {
            String oldest = mSessions.keySet().iterator().next();
            mSessions.remove(oldest).close();
        }
        if (mPens.isEmpty()) throw new HttpError(409, "no pen plug-in is present beside the library");
        byte[] id = new byte[12];
        mRandom.nextBytes(id);
        StringBuilder hex = new StringBuilder();
        for (byte b : id) hex.append(String.format(Locale.ROOT, "%02x", b & 0xFF));
        LabSession s = new LabSession(hex.toString(), mWidth, mHeight);
        try {
            String pen = q.getOrDefault("pen", mPens.contains("InkPen") ? "InkPen" : mPens.get(0));
            if (!mPens.contains(pen)) throw new HttpError(400, "no pen " + pen + " in this lab");
            s.configure(pen, parseColor(q.getOrDefault("color", "1E4FC8")), parseSize(q.getOrDefault("size", "7")));
        } catch (HttpError | LabSession.StateException | RuntimeException e) {
            s.close();
            throw e;
        }
        mSessions.put(s.id, s);
        return settingsJson(s);
    }

    private void configure(LabSession s, Map<String, String> q) throws HttpError, LabSession.StateException {
        String pen = q.getOrDefault("pen", s.penName());
        if (!mPens.contains(pen)) throw new HttpError(400, "no pen " + pen + " in this lab");
        int color = q.containsKey("color") ? parseColor(q.get("color")) : s.color();
        float size = q.containsKey("size") ? parseSize(q.get("size")) : s.sizePx();
        s.configure(pen, color, size);
    }

    private String settingsJson(LabSession s) {
        return String.format(Locale.ROOT,
                "{\"session\":\"%s\",\"pen\":%s,\"color\":\"%06X\",\"size\":%s,\"minSize\":%s,\"maxSize\":%s,"
                        + "\"width\":%d,\"height\":%d}",
                s.id, quote(s.penName()), s.color() & 0xFFFFFF, num(s.sizePx()), num(s.minSizePx()),
                num(s.maxSizePx()), s.bitmap.getWidth(), s.bitmap.getHeight());
    }

    private void drawEvent(HttpExchange ex, Map<String, String> q) throws IOException, HttpError {
        String body = readBody(ex, MAX_EVENT_BYTES);
        EventMessage message;
        try {
            message = EventMessage.parse(body, EventMessage.toolType(q.get("tool")));
        } catch (EventMessage.MalformedException e) {
            throw new HttpError(400, "malformed event: " + e.getMessage());
        }
        String json = onDrawThread(() -> {
            LabSession s = session(q);
            LabSession.Drawn d = s.draw(message);
            StringBuilder out = new StringBuilder("{\"event\":").append(d.eventId)
                    .append(",\"drawUs\":").append(num(d.drawNanos / 1000.0f))
                    .append(",\"filtered\":").append(floatArray(d.filtered))
                    .append(",\"predicted\":").append(floatArray(d.predicted));
            int[] r = clampRect(d.update, s.bitmap.getWidth(), s.bitmap.getHeight());
            if (r != null) {
                int w = r[2] - r[0];
                int h = r[3] - r[1];
                int[] pixels = new int[w * h];
                s.bitmap.getPixels(pixels, 0, w, r[0], r[1], w, h);
                out.append(",\"rect\":[").append(r[0]).append(',').append(r[1]).append(',').append(w).append(',')
                        .append(h).append("],\"pixels\":\"").append(rgba(pixels)).append('"');
            }
            if (d.finished) out.append(",\"bitmap\":\"").append(rgba(s.pixels())).append('"');
            return out.append('}').toString();
        });
        sendJson(ex, 200, json);
    }

    // Whole pixels covering the update rectangle, inside the bitmap; null when empty.
    private static int[] clampRect(RectF r, int width, int height) {
        if (!(r.left < r.right && r.top < r.bottom)) return null;
        int left = (int) Math.max(0, Math.floor(r.left));
        int top = (int) Math.max(0, Math.floor(r.top));
        int right = (int) Math.min(width, Math.ceil(r.right));
        int bottom = (int) Math.min(height, Math.ceil(r.bottom));
        return left < right && top < bottom ? new int[] {left, top, right, bottom} : null;
    }

    private static String checkTrace(String text) throws HttpError {
        try {
            StrokeTrace trace = StrokeTrace.parse(new StringReader(text));
            int strokes = 0;
            for (StrokeTrace.Event e : trace.events()) {
                if (e.samples().size() > EventMessage.MAX_SAMPLES) {
                    throw new HttpError(400, "the event of line " + e.line + " has more than "
                            + EventMessage.MAX_SAMPLES + " samples");
                }
                if (e.action == com.orvane.android.sdk.pen.view.KelvoMotionEvent.ACTION_DOWN) strokes++;
            }
            return "{\"events\":" + trace.events().size() + ",\"samples\":" + trace.sampleCount() + ",\"strokes\":"
                    + strokes + "}";
        } catch (StrokeTrace.FormatException e) {
            throw new HttpError(400, "malformed trace: " + e.getMessage());
        } catch (IOException e) {
            throw new HttpError(400, "unreadable trace: " + e.getMessage());
        }
    }

    private LabSession session(Map<String, String> q) throws HttpError {
        String id = required(q, "session");
        LabSession s = mSessions.get(id);
        if (s == null) throw new HttpError(404, "no session " + id + " (the lab restarted or dropped it: reload)");
        s.lastUsedNanos = System.nanoTime();
        return s;
    }

    private static String required(Map<String, String> q, String name) throws HttpError {
        String value = q.get(name);
        if (value == null || value.isEmpty()) throw new HttpError(400, "the request needs " + name + "=");
        return value;
    }

    private static void requireMethod(String method, String expected) throws HttpError {
        if (!method.equals(expected)) throw new HttpError(405, method + " is not answered here; use " + expected);
    }

    private static int parseColor(String value) throws HttpError {
        String hex = value.startsWith("#") ? value.substring(1) : value;
        if (hex.matches("[0-9a-fA-F]{6}")) return 0xFF000000 | Integer.parseInt(hex, 16);
        throw new HttpError(400, "color takes RRGGBB in hexadecimal, not '" + value + "'");
    }

    private static float parseSize(String value) throws HttpError {
        try {
            float size = Float.parseFloat(value);
            if (Float.isFinite(size) && size > 0.0f) return size;
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new HttpError(400, "size takes a number of pixels above 0, not '" + value + "'");
    }

    private static Map<String, String> query(String raw) throws HttpError {
        Map<String, String> q = new HashMap<>();
        if (raw == null || raw.isEmpty()) return q;
        if (raw.length() > 2048) throw new HttpError(414, "query too long");
        for (String part : raw.split("&")) {
            int eq = part.indexOf('=');
            try {
                String name = URLDecoder.decode(eq < 0 ? part : part.substring(0, eq), StandardCharsets.UTF_8);
                q.put(name, eq < 0 ? "" : URLDecoder.decode(part.substring(eq + 1), StandardCharsets.UTF_8));
            } catch (IllegalArgumentException e) {
                throw new HttpError(400, "malformed query: " + e.getMessage());
            }
        }
        return q;
    }

    private static String readBody(HttpExchange ex, int limit) throws IOException, HttpError {
        InputStream in = ex.getRequestBody();
        byte[] body = in.readNBytes(limit + 1);
        if (body.length > limit) {
            // Read to its end (within reason), or the client sees its connection reset instead of the answer.
            byte[] buffer = new byte[8192];
            long drained = 0;
            for (int n; drained < MAX_DRAIN_BYTES && (n = in.read(buffer)) > 0;) drained += n;
            throw new HttpError(413, "message too large: more than " + limit + " bytes");
        }
        return new String(body, StandardCharsets.UTF_8);
    }

    private void sendPage(HttpExchange ex, String name) throws IOException, HttpError {
        try (InputStream in = PenLab.class.getResourceAsStream(WEB + name)) {
            if (in == null) throw new HttpError(404, "the page " + name + " is missing from the lab's jar");
            String type = name.endsWith(".js") ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8";
            sendBytes(ex, 200, type, in.readAllBytes(), null);
        }
    }

    private static void sendJson(HttpExchange ex, int status, String json) throws IOException {
        sendBytes(ex, status, "application/json; charset=utf-8", json.getBytes(StandardCharsets.UTF_8), null);
    }

    private static void sendBytes(HttpExchange ex, int status, String type, byte[] body, String download)
            throws IOException {
        ex.getResponseHeaders().set("Content-Type", type);
        ex.getResponseHeaders().set("Cache-Control", "no-store");
        if (download != null) {
            ex.getResponseHeaders().set("Content-Disposition", "attachment; filename=\"" + download + "\"");
        }
        ex.sendResponseHeaders(status, body.length == 0 ? -1 : body.length);
        if (body.length > 0) {
            try (OutputStream out = ex.getResponseBody()) {
                out.write(body);
            }
        }
    }

    private byte[] png(int[] pixels) throws HttpError {
        BufferedImage image = new BufferedImage(mWidth, mHeight, BufferedImage.TYPE_INT_ARGB);
        image.setRGB(0, 0, mWidth, mHeight, pixels, 0, mWidth);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try {
            ImageIO.write(image, "png", out);
        } catch (IOException e) {
            throw new HttpError(500, "cannot encode the PNG: " + e.getMessage());
        }
        return out.toByteArray();
    }

    // 0xAARRGGBB pixels as the bytes of a canvas's ImageData, R G B A, in base64.
    private static String rgba(int[] pixels) {
        byte[] bytes = new byte[pixels.length * 4];
        for (int i = 0; i < pixels.length; i++) {
            int p = pixels[i];
            bytes[4 * i] = (byte) (p >> 16);
            bytes[4 * i + 1] = (byte) (p >> 8);
            bytes[4 * i + 2] = (byte) p;
            bytes[4 * i + 3] = (byte) (p >>> 24);
        }
        return Base64.getEncoder().encodeToString(bytes);
    }

    private static String floatArray(float[] values) {
        StringBuilder out = new StringBuilder("[");
        for (int i = 0; i < values.length; i++) {
            if (i > 0) out.append(',');
            out.append(num(values[i]));
        }
        return out.append(']').toString();
    }

    private static String stringArray(List<String> values) {
        StringBuilder out = new StringBuilder("[");
        for (int i = 0; i < values.size(); i++) {
            if (i > 0) out.append(',');
            out.append(quote(values.get(i)));
        }
        return out.append(']').toString();
    }

    // JSON has no NaN or infinity.
    private static String num(float value) {
        return Float.isFinite(value) ? Float.toString(value) : "null";
    }

    static String quote(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20) {
                out.append(String.format(Locale.ROOT, "\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.append('"').toString();
    }
}
