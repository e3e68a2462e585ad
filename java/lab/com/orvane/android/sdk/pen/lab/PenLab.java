package com.orvane.android.sdk.pen.lab;

import android.graphics.RectF;
import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.tools.PenTable;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import com.orvane.android.sdk.pen.tools.StrokeTrace;
import io.netty.bootstrap.ServerBootstrap;
import io.netty.buffer.ByteBuf;
import io.netty.buffer.Unpooled;
import io.netty.channel.Channel;
import io.netty.channel.ChannelFuture;
import io.netty.channel.ChannelFutureListener;
import io.netty.channel.ChannelHandlerContext;
import io.netty.channel.ChannelInboundHandlerAdapter;
import io.netty.channel.ChannelInitializer;
import io.netty.channel.ChannelPipeline;
import io.netty.channel.EventLoopGroup;
import io.netty.channel.SimpleChannelInboundHandler;
import io.netty.channel.nio.NioEventLoopGroup;
import io.netty.channel.socket.SocketChannel;
import io.netty.channel.socket.nio.NioServerSocketChannel;
import io.netty.handler.codec.http.DefaultFullHttpResponse;
import io.netty.handler.codec.http.FullHttpRequest;
import io.netty.handler.codec.http.FullHttpResponse;
import io.netty.handler.codec.http.HttpHeaderNames;
import io.netty.handler.codec.http.HttpObjectAggregator;
import io.netty.handler.codec.http.HttpResponseStatus;
import io.netty.handler.codec.http.HttpServerCodec;
import io.netty.handler.codec.http.HttpUtil;
import io.netty.handler.codec.http.HttpVersion;
import io.netty.handler.codec.http.QueryStringDecoder;
import io.netty.handler.codec.http.cookie.Cookie;
import io.netty.handler.codec.http.cookie.ServerCookieDecoder;
import io.netty.handler.codec.http.websocketx.BinaryWebSocketFrame;
import io.netty.handler.codec.http.websocketx.CloseWebSocketFrame;
import io.netty.handler.codec.http.websocketx.PingWebSocketFrame;
import io.netty.handler.codec.http.websocketx.PongWebSocketFrame;
import io.netty.handler.codec.http.websocketx.TextWebSocketFrame;
import io.netty.handler.codec.http.websocketx.WebSocketFrame;
import io.netty.handler.codec.http.websocketx.WebSocketFrameAggregator;
import io.netty.handler.codec.http.websocketx.WebSocketServerHandshaker;
import io.netty.handler.codec.http.websocketx.WebSocketServerHandshakerFactory;
import io.netty.handler.timeout.IdleState;
import io.netty.handler.timeout.IdleStateEvent;
import io.netty.handler.timeout.IdleStateHandler;
import io.netty.util.concurrent.DefaultThreadFactory;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.StringReader;
import java.net.BindException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.NetworkInterface;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.Callable;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionException;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import javax.imageio.ImageIO;

/**
 * The pen lab: a page to draw on in a browser, drawn live through the
 * library by this server, which is the toolkit's Java side. Each page gets a
 * session (its own pen, Java bitmap and filters) and a stream, a WebSocket
 * at /api/stream: the page sends its samples as they come, and the server
 * sends back per frame what a device's view shows while the pen moves (the
 * pen's GPU canvases, LabStream), and at the lift the Java bitmap.
 *
 * <pre>
 * java -Djava.library.path=LIB -cp KelvoPen.jar:KelvoPenTools.jar:KelvoPenLab.jar:NETTY_JARS \
 *     com.orvane.android.sdk.pen.lab.PenLab [--port N] [--bitmap WxH] [--listen ADDRESS]
 * </pre>
 *
 * The library has one Java caller thread: every native call of every page
 * is handed to one drawing thread, as a UI thread would make them. The
 * network runs on an event loop of its own (Netty), which never waits for
 * the drawing thread: a page that stalls holds a connection, not a thread,
 * and is cut off after a time limit. The server listens on the loopback
 * address unless told otherwise; on any other address every request needs
 * the access token of the address it prints.
 */
public final class PenLab implements AutoCloseable {
    static final String PEN_NAME_PREFIX = "com.orvane.android.sdk.pen.pen.preload.";
    static final int MAX_EVENT_BYTES = 64 * 1024;
    static final int MAX_TRACE_BYTES = 8 * 1024 * 1024;
    static final int MAX_SESSIONS = 8;
    /** A request must arrive whole within this time of its first byte. */
    static final int REQUEST_SECONDS = 10;
    /** A connection with nothing to do is closed after this time. */
    static final int IDLE_SECONDS = 30;
    /** A stream is pinged when quiet this long, and closed when its page has been silent for STREAM_SILENT_SECONDS. */
    static final int PING_SECONDS = 15;
    static final int STREAM_SILENT_SECONDS = 60;
    static final String TOKEN_COOKIE = "lab-token";
    static final int MAX_CONNECTIONS = 256;
    /** How often a plug-in author's folder is looked at, and how long an unload is awaited. */
    static final long WATCH_MILLIS = 500;
    static final long UNLOAD_SECONDS = 5;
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

    /** An answer to a request. */
    private static final class Answer {
        final int status;
        final String type;
        final byte[] body;
        final String download;  // a file name to save as, or null
        final String cookie;    // a Set-Cookie value, or null

        Answer(int status, String type, byte[] body, String download) {
            this(status, type, body, download, null);
        }

        private Answer(int status, String type, byte[] body, String download, String cookie) {
            this.status = status;
            this.type = type;
            this.body = body;
            this.download = download;
            this.cookie = cookie;
        }

        Answer withCookie(String value) {
            return new Answer(status, type, body, download, value);
        }

        static Answer json(int status, String json) {
            return new Answer(status, "application/json; charset=utf-8", json.getBytes(StandardCharsets.UTF_8), null);
        }
    }

    private final EventLoopGroup mAcceptor;
    private final EventLoopGroup mNetwork;
    private final Channel mListener;
    private final ExecutorService mDrawThread;
    private final InetSocketAddress mAddress;
    private final String mToken;  // null: none asked for (loopback only)
    private final int mWidth;
    private final int mHeight;
    private final List<String> mPens;
    private final SecureRandom mRandom = new SecureRandom();
    private final java.util.concurrent.atomic.AtomicInteger mConnections = new java.util.concurrent.atomic.AtomicInteger();
    // Touched on the drawing thread only, in order of use (least recent first).
    private final LinkedHashMap<String, LabSession> mSessions = new LinkedHashMap<>(16, 0.75f, true);
    private final Map<String, LabStream> mStreams = new HashMap<>();
    // The plug-in author's folder (null: none) and, on the drawing thread,
    // what its plug-in files were when last looked at, by library name, and
    // the builds rebuilt whose old file is still mapped (its inode).
    private final Path mPluginDir;
    private final Map<String, String> mPluginStamps = new HashMap<>();
    private final Map<String, Long> mPluginInodes = new HashMap<>();
    private final Map<String, Long> mUnloading = new HashMap<>();
    private final java.util.concurrent.ScheduledExecutorService mWatch;

    /**
     * Starts the server on 127.0.0.1:port (0: a free port). The pens offered
     * are the named plug-ins that the library can create a pen from.
     */
    public PenLab(int port, int width, int height, List<String> pluginNames) throws IOException {
        this(InetAddress.getLoopbackAddress(), port, false, width, height, pluginNames, null);
    }

    /**
     * Starts the server on address:port. With withToken every request must
     * carry the access token of {@link #url()} (or the cookie the page gets
     * with it); without it, 403.
     */
    public PenLab(InetAddress address, int port, boolean withToken, int width, int height, List<String> pluginNames)
            throws IOException {
        this(address, port, withToken, width, height, pluginNames, null);
    }

    /**
     * As above, and with pluginDir (a plug-in author's build folder, which
     * the process's loader searches first: LD_LIBRARY_PATH) the lab also
     * offers the plug-ins there and watches their files: when one changes,
     * the pens made from it end, the registry unloads the old build, and
     * each page's next stroke makes its pen anew from the new one.
     */
    public PenLab(InetAddress address, int port, boolean withToken, int width, int height, List<String> pluginNames,
            Path pluginDir) throws IOException {
        mWidth = width;
        mHeight = height;
        // As the kernel names mapped files: without links, so that the old
        // build's mapping is found under it.
        mPluginDir = pluginDir != null ? pluginDir.toRealPath() : null;
        List<String> offered = new ArrayList<>(pluginDir != null ? pluginsIn(pluginDir) : List.of());
        for (String name : pluginNames) {
            if (!offered.contains(name)) offered.add(name);
        }
        mDrawThread = Executors.newSingleThreadExecutor(r -> new Thread(r, "lab-draw"));
        try {
            mPens = onDrawThread(() -> presentPens(offered));
        } catch (HttpError e) {
            mDrawThread.shutdownNow();
            throw new IOException("cannot load the library: " + e.getMessage());
        }
        if (withToken) {
            byte[] token = new byte[16];
            mRandom.nextBytes(token);
            mToken = hex(token);
        } else {
            mToken = null;
        }
        mAcceptor = new NioEventLoopGroup(1, new DefaultThreadFactory("lab-accept", true));
        mNetwork = new NioEventLoopGroup(2, new DefaultThreadFactory("lab-net", true));
        ServerBootstrap bootstrap = new ServerBootstrap().group(mAcceptor, mNetwork)
                .channel(NioServerSocketChannel.class)
                .childHandler(new ChannelInitializer<SocketChannel>() {
                    @Override
                    protected void initChannel(SocketChannel ch) {
                        // A client opening connection after connection runs out of them, not the lab of files.
                        if (mConnections.incrementAndGet() > MAX_CONNECTIONS) {
                            mConnections.decrementAndGet();
                            ch.close();
                            return;
                        }
                        ch.closeFuture().addListener(f -> mConnections.decrementAndGet());
                        ch.pipeline().addLast("deadline", new RequestDeadline())
                                .addLast("idle", new IdleStateHandler(0, 0, IDLE_SECONDS))
                                .addLast("http", new HttpServerCodec(4096, 8192, 8192))
                                .addLast("aggregate", new HttpObjectAggregator(MAX_TRACE_BYTES))
                                .addLast("lab", new HttpHandler());
                    }
                });
        try {
            mListener = bootstrap.bind(new InetSocketAddress(address, port)).sync().channel();
        } catch (Exception e) {
            close(false);
            if (e instanceof BindException) {
                throw new IOException("port " + port + " on " + address.getHostAddress() + " is in use ("
                        + e.getMessage() + "): end what listens there, or choose another with --port N");
            }
            throw new IOException("cannot listen on " + address.getHostAddress() + ":" + port + ": " + e, e);
        }
        mAddress = (InetSocketAddress) mListener.localAddress();
        if (pluginDir != null) {
            mWatch = Executors.newSingleThreadScheduledExecutor(r -> {
                Thread t = new Thread(r, "lab-watch");
                t.setDaemon(true);
                return t;
            });
            try {
                onDrawThread(() -> {
                    for (String name : pluginsIn(pluginDir)) mPluginStamps.put(name, stamp(pluginFile(name)));
                    for (String name : pluginsIn(pluginDir)) mPluginInodes.put(name, inode(pluginFile(name)));
                    return null;
                });
            } catch (HttpError e) {
                throw new IOException(e.getMessage());
            }
            mWatch.scheduleWithFixedDelay(() -> {
                try {
                    drawLater(() -> {
                        checkPlugins();
                        return null;
                    }).get();
                } catch (Exception e) {
                    // Looked at again next time.
                }
            }, WATCH_MILLIS, WATCH_MILLIS, TimeUnit.MILLISECONDS);
        } else {
            mWatch = null;
        }
    }

    // ---- a plug-in author's folder ----

    // The library names of the plug-ins in a folder (libKelvo<name>.so).
    static List<String> pluginsIn(Path dir) throws IOException {
        List<String> names = new ArrayList<>();
        try (var files = Files.list(dir)) {
            files.map(f -> f.getFileName().toString()).filter(n -> n.matches("libKelvo.+\\.so")).sorted()
                    .forEach(n -> names.add(n.substring("libKelvo".length(), n.length() - ".so".length())));
        }
        return names;
    }

    private Path pluginFile(String name) {
        return mPluginDir.resolve("libKelvo" + name + ".so");
    }

    // What tells one build of a file from the next: its identity, time and size.
    private static String stamp(Path file) {
        try {
            var a = Files.readAttributes(file, java.nio.file.attribute.BasicFileAttributes.class);
            return a.fileKey() + " " + a.lastModifiedTime().toMillis() + " " + a.size();
        } catch (IOException e) {
            return null;
        }
    }

    private static Long inode(Path file) {
        try {
            return (Long) Files.getAttribute(file, "unix:ino");
        } catch (IOException | UnsupportedOperationException | IllegalArgumentException e) {
            return null;
        }
    }

    // Whether this process still maps the file of that inode at that path
    // (the old build of a replaced file shows as "path (deleted)").
    private static boolean mapped(Path file, long inode) {
        try {
            String path = file.toString();
            for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
                String[] f = line.trim().split("\\s+", 6);
                if (f.length == 6 && f[5].startsWith(path) && f[4].equals(Long.toString(inode))) return true;
            }
            return false;
        } catch (IOException e) {
            return false;
        }
    }

    // [drawing thread] Ends the pens of plug-ins whose file changed, and
    // tells the pages what happens to them.
    private void checkPlugins() throws IOException {
        for (String name : pluginsIn(mPluginDir)) {
            String now = stamp(pluginFile(name));
            if (!mPluginStamps.containsKey(name) || java.util.Objects.equals(now, mPluginStamps.get(name))) continue;
            mPluginStamps.put(name, now);
            Long old = mPluginInodes.put(name, inode(pluginFile(name)));
            if (old != null) mUnloading.put(name, old);
            for (LabSession s : new ArrayList<>(mSessions.values())) {
                if (!name.equals(s.penName())) continue;
                s.retirePen();
                tell(s, "libKelvo" + name + ".so changed on disk: its pen ends"
                        + (s.strokeOpen() ? " at this stroke's lift" : "") + ", the old build is unloaded, and the next "
                        + "stroke draws with a pen made anew from the new build");
            }
        }
        for (var e : new ArrayList<>(mUnloading.entrySet())) {
            if (mapped(pluginFile(e.getKey()), e.getValue())) continue;
            mUnloading.remove(e.getKey());
            for (LabSession s : mSessions.values()) {
                if (e.getKey().equals(s.penName())) tell(s, "the old build of libKelvo" + e.getKey() + ".so is unloaded");
            }
        }
    }

    private void tell(LabSession s, String notice) {
        LabStream stream = mStreams.get(s.id);
        if (stream != null) stream.tell(notice, s);
    }

    // [drawing thread] Before a pen is made: the old build of its plug-in,
    // if it was rebuilt, must be gone first, or the loader would hand it out
    // again. The registry unloads it after the tasks of its pens' teardown.
    private void awaitUnloaded(String name) {
        Long old = mUnloading.get(name);
        if (old == null) return;
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(UNLOAD_SECONDS);
        while (mapped(pluginFile(name), old) && System.nanoTime() < deadline) {
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return;
            }
        }
        // Still mapped: a pen of it lives on somewhere (a page mid-stroke); the
        // new pen then comes from the old build, and the next change is seen.
        if (!mapped(pluginFile(name), old)) mUnloading.remove(name);
    }

    public InetSocketAddress address() {
        return mAddress;
    }

    /** The address to open, with the access token when one is asked for. */
    public String url() {
        InetAddress a = mAddress.getAddress();
        String host = a.isAnyLocalAddress() ? "127.0.0.1" : a.getHostAddress();
        if (host.contains(":")) host = "[" + host + "]";
        return "http://" + host + ":" + mAddress.getPort() + "/" + (mToken != null ? "?token=" + mToken : "");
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
        close(true);
    }

    private void close(boolean listening) {
        if (mWatch != null) mWatch.shutdownNow();
        if (listening && mListener != null) mListener.close().awaitUninterruptibly(5, TimeUnit.SECONDS);
        mAcceptor.shutdownGracefully(0, 1, TimeUnit.SECONDS).awaitUninterruptibly(5, TimeUnit.SECONDS);
        mNetwork.shutdownGracefully(0, 1, TimeUnit.SECONDS).awaitUninterruptibly(5, TimeUnit.SECONDS);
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
        InetAddress listen = InetAddress.getLoopbackAddress();
        boolean listenNamed = false;
        Path pluginDir = null;
        try {
            for (int i = 0; i < args.length; i++) {
                if (args[i].equals("--help") || args[i].equals("-h")) {
                    usage(System.out);
                    return;
                }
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
                    case "--plugin-dir":
                        pluginDir = Path.of(value);
                        if (!Files.isDirectory(pluginDir)) {
                            throw new IllegalArgumentException("--plugin-dir " + value + " is not a folder");
                        }
                        break;
                    case "--listen":
                        // Numbers only: a name would be looked up, and might not be this machine.
                        if (!value.matches("[0-9.]+|[0-9a-fA-F:]*:[0-9a-fA-F:.]*")) {
                            throw new IllegalArgumentException("--listen takes an IP address, not '" + value + "'");
                        }
                        listen = InetAddress.getByName(value);
                        listenNamed = true;
                        break;
                    default:
                        throw new IllegalArgumentException("unknown option " + args[i - 1]);
                }
            }
            if (!pluginsNamed) plugins.addAll(shippedPlugins());
        } catch (IllegalArgumentException | IOException e) {
            System.err.println("pen-lab: " + e.getMessage());
            usage(System.err);
            System.exit(2);
        }
        try {
            PenLab lab = new PenLab(listen, port, listenNamed, width, height, plugins, pluginDir);
            System.out.println("pen lab: " + lab.url() + "  (pens: " + String.join(", ", lab.pens())
                    + "; Ctrl-C ends it)");
            if (listenNamed) {
                for (String url : lab.urlsToShare()) System.out.println("  from another device: " + url);
            }
            Runtime.getRuntime().addShutdownHook(new Thread(lab::close));
        } catch (IOException | UnsatisfiedLinkError e) {
            System.err.println("pen-lab: " + e.getMessage());
            System.exit(1);
        }
    }

    private static void usage(java.io.PrintStream out) {
        out.println("usage: PenLab [--port N] [--bitmap WxH] [--plugins FILE] [--listen ADDRESS] [--plugin-dir DIR]");
        out.println("  --port N          the port to listen on (default 8765; 0: any free one)");
        out.println("  --bitmap WxH      the size of each page's bitmap (default 800x400)");
        out.println("  --plugins FILE    the plug-ins to offer, one a line; default the ones that ship");
        out.println("  --listen ADDRESS  listen on this IP address instead of 127.0.0.1 (0.0.0.0: all of");
        out.println("                    them), for a tablet on the same network; every request then needs");
        out.println("                    the access token of the address printed");
        out.println("  --plugin-dir DIR  also offer the plug-ins built in DIR, made anew when rebuilt; start the");
        out.println("                    JVM with DIR first in LD_LIBRARY_PATH (scripts/lab.sh --plugin-dir does)");
    }

    // The addresses of this machine a device on its network can open, with the token.
    private List<String> urlsToShare() throws IOException {
        List<String> urls = new ArrayList<>();
        InetAddress bound = mAddress.getAddress();
        List<InetAddress> addresses = new ArrayList<>();
        if (bound.isAnyLocalAddress()) {
            for (NetworkInterface nif : java.util.Collections.list(NetworkInterface.getNetworkInterfaces())) {
                if (!nif.isUp() || nif.isLoopback()) continue;
                for (InetAddress a : java.util.Collections.list(nif.getInetAddresses())) {
                    if (a instanceof java.net.Inet4Address) addresses.add(a);
                }
            }
        } else {
            addresses.add(bound);
        }
        for (InetAddress a : addresses) {
            urls.add("http://" + a.getHostAddress() + ":" + mAddress.getPort() + "/?token=" + mToken);
        }
        return urls;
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

    // The named plug-ins whose pens the library creates, on the drawing
    // thread. A plug-in that cannot make its pen is left out with its reason
    // on the terminal, in one line; a file of the folder that is no plug-in
    // at all (no createPenInst, no row: the toolkit's own libraries) is
    // passed over in silence.
    private List<String> presentPens(List<String> names) {
        List<String> present = new ArrayList<>();
        for (String name : names) {
            KelvoPen pen = KelvoPenManager.createPen(PEN_NAME_PREFIX + name);
            if (pen != null) {
                present.add(name);
                pen.close();
            } else if (PenTable.libraryOf(name) != null
                    || (mPluginDir != null && PluginFiles.inspect(pluginFile(name)).entry)) {
                System.out.println("pen-lab: " + PluginFiles.explainCreationFailure(name));
                System.out.flush();
            }
        }
        return List.copyOf(present);
    }

    // Waits for the drawing thread: for callers that may wait (not the network's threads).
    private <T> T onDrawThread(Callable<T> call) throws HttpError {
        try {
            return drawLater(call).get();
        } catch (ExecutionException e) {
            throw asHttpError(e.getCause());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new HttpError(503, "interrupted");
        }
    }

    // Hands a call to the drawing thread; what it gives, later, with a time limit.
    private <T> CompletableFuture<T> drawLater(Callable<T> call) {
        CompletableFuture<T> result = new CompletableFuture<>();
        try {
            mDrawThread.execute(() -> {
                try {
                    result.complete(call.call());
                } catch (Throwable t) {
                    result.completeExceptionally(t);
                }
            });
        } catch (RejectedExecutionException e) {
            result.completeExceptionally(new HttpError(503, "the lab is closing"));
        }
        return result.orTimeout(CALL_TIMEOUT_SECONDS, TimeUnit.SECONDS);
    }

    private static HttpError asHttpError(Throwable cause) {
        if (cause instanceof CompletionException && cause.getCause() != null) cause = cause.getCause();
        if (cause instanceof HttpError) return (HttpError) cause;
        if (cause instanceof LabSession.StateException) return new HttpError(409, cause.getMessage());
        if (cause instanceof TimeoutException) return new HttpError(503, "the drawing thread is busy");
        return new HttpError(500, "the drawing thread failed: " + cause);
    }

    /**
     * Closes a connection whose request has not arrived whole within
     * REQUEST_SECONDS of its first byte: a client that sends slowly, or
     * stops halfway, holds nothing for long.
     */
    private static final class RequestDeadline extends ChannelInboundHandlerAdapter {
        private ScheduledFuture<?> mTimer;

        @Override
        public void channelRead(ChannelHandlerContext ctx, Object msg) {
            if (mTimer == null) mTimer = ctx.executor().schedule(() -> ctx.close(), REQUEST_SECONDS, TimeUnit.SECONDS);
            ctx.fireChannelRead(msg);
        }

        // [network thread] The request arrived whole.
        void arrived() {
            if (mTimer != null) mTimer.cancel(false);
            mTimer = null;
        }

        @Override
        public void channelInactive(ChannelHandlerContext ctx) {
            arrived();
            ctx.fireChannelInactive();
        }
    }

    /** Answers the requests of one connection, on its network thread. */
    private final class HttpHandler extends SimpleChannelInboundHandler<FullHttpRequest> {
        @Override
        protected void channelRead0(ChannelHandlerContext ctx, FullHttpRequest request) {
            RequestDeadline deadline = ctx.pipeline().get(RequestDeadline.class);
            if (deadline != null) deadline.arrived();
            boolean keepAlive = HttpUtil.isKeepAlive(request);
            CompletableFuture<Answer> answer;
            try {
                if (!request.decoderResult().isSuccess()) throw new HttpError(400, "malformed request");
                String uri = request.uri();
                int q = uri.indexOf('?');
                Map<String, String> query = query(q < 0 ? null : uri.substring(q + 1));
                String path = new QueryStringDecoder(uri).path();
                String token = null;
                if (mToken != null) {
                    token = checkToken(request, query);
                }
                if (path.equals("/api/stream")) {
                    openStream(ctx, request, query);
                    return;
                }
                answer = route(request.method().name(), path, query, request.content());
                if (token != null && PAGES.containsKey(path)) {
                    // The page's own requests (its script, its downloads) then carry the token as a cookie.
                    String cookie = TOKEN_COOKIE + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
                    answer = answer.thenApply(a -> a.withCookie(cookie));
                }
            } catch (HttpError e) {
                answer = CompletableFuture.completedFuture(errorAnswer(e));
            } catch (RuntimeException e) {
                answer = CompletableFuture.completedFuture(Answer.json(500, "{\"error\":" + quote("internal error: " + e) + "}"));
            }
            answer.whenComplete((a, failure) -> {
                Answer out = failure == null ? a : errorAnswer(asHttpError(failure));
                respond(ctx, out, keepAlive);
            });
        }

        @Override
        public void userEventTriggered(ChannelHandlerContext ctx, Object event) {
            if (event instanceof IdleStateEvent) ctx.close();
        }

        @Override
        public void exceptionCaught(ChannelHandlerContext ctx, Throwable cause) {
            // A connection reset or a broken request: nothing to tell that client.
            ctx.close();
        }
    }

    // The token the request carries, in its query or its cookie; 403 without it.
    private String checkToken(FullHttpRequest request, Map<String, String> query) throws HttpError {
        String given = query.get("token");
        if (given == null) {
            String header = request.headers().get(HttpHeaderNames.COOKIE);
            if (header != null) {
                for (Cookie c : ServerCookieDecoder.STRICT.decode(header)) {
                    if (c.name().equals(TOKEN_COOKIE)) given = c.value();
                }
            }
        }
        byte[] expected = mToken.getBytes(StandardCharsets.US_ASCII);
        if (given == null || !MessageDigest.isEqual(expected, given.getBytes(StandardCharsets.US_ASCII))) {
            throw new HttpError(403, "this lab needs its access token: open the address it printed");
        }
        return given;
    }

    private static Answer errorAnswer(HttpError e) {
        return Answer.json(e.status, "{\"error\":" + quote(e.getMessage()) + "}");
    }

    private static void respond(ChannelHandlerContext ctx, Answer a, boolean keepAlive) {
        FullHttpResponse response = new DefaultFullHttpResponse(HttpVersion.HTTP_1_1,
                HttpResponseStatus.valueOf(a.status), Unpooled.wrappedBuffer(a.body));
        response.headers().set(HttpHeaderNames.CONTENT_TYPE, a.type)
                .set(HttpHeaderNames.CACHE_CONTROL, "no-store")
                .setInt(HttpHeaderNames.CONTENT_LENGTH, a.body.length);
        if (a.download != null) {
            response.headers().set(HttpHeaderNames.CONTENT_DISPOSITION, "attachment; filename=\"" + a.download + "\"");
        }
        if (a.cookie != null) response.headers().set(HttpHeaderNames.SET_COOKIE, a.cookie);
        HttpUtil.setKeepAlive(response, keepAlive);
        ChannelFuture sent = ctx.writeAndFlush(response);
        if (!keepAlive) sent.addListener(ChannelFutureListener.CLOSE);
    }

    private CompletableFuture<Answer> route(String method, String path, Map<String, String> q, ByteBuf content)
            throws HttpError {
        if (PAGES.containsKey(path)) {
            requireMethod(method, "GET");
            return CompletableFuture.completedFuture(page(PAGES.get(path)));
        }
        switch (path) {
            case "/api/pens":
                requireMethod(method, "GET");
                return CompletableFuture.completedFuture(Answer.json(200, "{\"pens\":" + stringArray(mPens)
                        + ",\"width\":" + mWidth + ",\"height\":" + mHeight + ",\"maxEventBytes\":"
                        + MAX_EVENT_BYTES + "}"));
            case "/api/session":
                requireMethod(method, "POST");
                return json(drawLater(() -> newSession(q)));
            case "/api/settings":
                requireMethod(method, "POST");
                return json(drawLater(() -> {
                    LabSession s = session(q);
                    configure(s, q);
                    return settingsJson(s);
                }));
            case "/api/clear":
                requireMethod(method, "POST");
                return json(drawLater(() -> {
                    LabSession s = session(q);
                    s.clear();
                    return settingsJson(s);
                }));
            case "/api/close":
                requireMethod(method, "POST");
                String id = required(q, "session");
                return json(drawLater(() -> {
                    LabSession s = mSessions.remove(id);
                    if (s != null) s.close();
                    return "{\"closed\":true}";
                }));
            case "/api/event":
                requireMethod(method, "POST");
                return json(drawEvent(body(content, MAX_EVENT_BYTES), q));
            case "/api/trace": {
                requireMethod(method, "GET");
                String name = "lab-" + prefix(required(q, "session")) + ".trace";
                return drawLater(() -> session(q).trace()).thenApply(t -> new Answer(200,
                        "text/plain; charset=utf-8", t.getBytes(StandardCharsets.UTF_8), name));
            }
            case "/api/bitmap.png": {
                requireMethod(method, "GET");
                String name = "lab-" + prefix(required(q, "session")) + ".png";
                return drawLater(() -> png(session(q).pixels()))
                        .thenApply(png -> new Answer(200, "image/png", png, name));
            }
            case "/api/check-trace":
                requireMethod(method, "POST");
                return CompletableFuture.completedFuture(Answer.json(200, checkTrace(body(content, MAX_TRACE_BYTES))));
            default:
                throw new HttpError(404, "no such path: " + path);
        }
    }

    private static String prefix(String id) {
        return id.substring(0, Math.min(6, id.length()));
    }

    private static CompletableFuture<Answer> json(CompletableFuture<String> json) {
        return json.thenApply(text -> Answer.json(200, text));
    }

    // ---- the stream ----

    // Upgrades the request to the page's stream, once the session is known.
    private void openStream(ChannelHandlerContext ctx, FullHttpRequest request, Map<String, String> q)
            throws HttpError {
        String id = required(q, "session");
        int toolType;
        try {
            toolType = EventMessage.toolType(q.get("tool"));
        } catch (EventMessage.MalformedException e) {
            throw new HttpError(400, e.getMessage());
        }
        boolean keepAlive = HttpUtil.isKeepAlive(request);
        FullHttpRequest held = request.retainedDuplicate();
        drawLater(() -> {
            session(q);
            return true;
        }).whenComplete((ok, failure) -> ctx.executor().execute(() -> {
            try {
                if (failure != null) {
                    respond(ctx, errorAnswer(asHttpError(failure)), keepAlive);
                    return;
                }
                String url = "ws://" + held.headers().get(HttpHeaderNames.HOST, "127.0.0.1") + "/api/stream";
                WebSocketServerHandshaker handshaker =
                        new WebSocketServerHandshakerFactory(url, null, false, MAX_EVENT_BYTES).newHandshaker(held);
                if (handshaker == null) {
                    WebSocketServerHandshakerFactory.sendUnsupportedVersionResponse(ctx.channel());
                    return;
                }
                Channel channel = ctx.channel();
                LabStream stream = new LabStream(id, toolType, new LabStream.Page() {
                    @Override
                    public void send(java.nio.ByteBuffer frame) {
                        channel.writeAndFlush(new BinaryWebSocketFrame(Unpooled.wrappedBuffer(frame)));
                    }

                    @Override
                    public void close(String reason) {
                        channel.writeAndFlush(new CloseWebSocketFrame(1000, reason))
                                .addListener(ChannelFutureListener.CLOSE);
                    }
                });
                ChannelPipeline p = ctx.pipeline();
                p.remove("deadline");
                p.replace("idle", "idle", new IdleStateHandler(STREAM_SILENT_SECONDS, 0, PING_SECONDS));
                p.replace("lab", "stream", new StreamHandler(handshaker, stream));
                p.addBefore("stream", "frames", new WebSocketFrameAggregator(MAX_EVENT_BYTES));
                handshaker.handshake(channel, held).addListener((ChannelFuture f) -> {
                    if (!f.isSuccess()) {
                        channel.close();
                        return;
                    }
                    drawLater(() -> {
                        LabStream old = mStreams.put(id, stream);
                        if (old != null) old.close("the page opened another stream");
                        return null;
                    });
                });
            } finally {
                held.release();
            }
        }));
    }

    /** A page's stream: its messages to the drawing thread, pings, and its end. */
    private final class StreamHandler extends SimpleChannelInboundHandler<WebSocketFrame> {
        private final WebSocketServerHandshaker mHandshaker;
        private final LabStream mStream;

        StreamHandler(WebSocketServerHandshaker handshaker, LabStream stream) {
            mHandshaker = handshaker;
            mStream = stream;
        }

        @Override
        protected void channelRead0(ChannelHandlerContext ctx, WebSocketFrame frame) {
            if (frame instanceof TextWebSocketFrame) {
                boolean ask;
                try {
                    ask = mStream.offer(((TextWebSocketFrame) frame).text());
                } catch (EventMessage.MalformedException e) {
                    closeStream(ctx, 1008, e.getMessage());
                    return;
                }
                if (ask) {
                    try {
                        mDrawThread.execute(() -> mStream.drain(liveSession(mStream.sessionId)));
                    } catch (RejectedExecutionException e) {
                        closeStream(ctx, 1001, "the lab is closing");
                    }
                }
            } else if (frame instanceof PingWebSocketFrame) {
                ctx.writeAndFlush(new PongWebSocketFrame(frame.content().retain()));
            } else if (frame instanceof CloseWebSocketFrame) {
                mHandshaker.close(ctx.channel(), (CloseWebSocketFrame) frame.retain());
            } else if (!(frame instanceof PongWebSocketFrame)) {
                closeStream(ctx, 1003, "the stream takes text messages only");
            }
        }

        @Override
        public void userEventTriggered(ChannelHandlerContext ctx, Object event) {
            if (!(event instanceof IdleStateEvent)) return;
            if (((IdleStateEvent) event).state() == IdleState.READER_IDLE) {
                closeStream(ctx, 1001, "the page was silent for " + STREAM_SILENT_SECONDS + " s");
            } else {
                ctx.writeAndFlush(new PingWebSocketFrame());
            }
        }

        @Override
        public void channelInactive(ChannelHandlerContext ctx) {
            try {
                drawLater(() -> mStreams.remove(mStream.sessionId, mStream));
            } finally {
                ctx.fireChannelInactive();
            }
        }

        @Override
        public void exceptionCaught(ChannelHandlerContext ctx, Throwable cause) {
            // Frames too large or broken: the decoder has answered; the stream ends.
            ctx.close();
        }
    }

    private static void closeStream(ChannelHandlerContext ctx, int code, String reason) {
        ctx.writeAndFlush(new CloseWebSocketFrame(code, reason)).addListener(ChannelFutureListener.CLOSE);
    }

    // [drawing thread] The session, touched as used; null when gone.
    private LabSession liveSession(String id) {
        LabSession s = mSessions.get(id);
        if (s != null) s.lastUsedNanos = System.nanoTime();
        return s;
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
        LabSession s = new LabSession(hex(id), mWidth, mHeight, this::awaitUnloaded);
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

    // One event by itself, answered with its update rectangle's pixels: for
    // clients without a stream.
    private CompletableFuture<String> drawEvent(String body, Map<String, String> q) throws HttpError {
        EventMessage message;
        try {
            message = EventMessage.parse(body, EventMessage.toolType(q.get("tool")));
        } catch (EventMessage.MalformedException e) {
            throw new HttpError(400, "malformed event: " + e.getMessage());
        }
        return drawLater(() -> {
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
    }

    // Whole pixels covering the update rectangle, inside the bitmap; null when empty.
    static int[] clampRect(RectF r, int width, int height) {
        if (r == null) return null;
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

    private static String body(ByteBuf content, int limit) throws HttpError {
        if (content.readableBytes() > limit) throw new HttpError(413, "message too large: more than " + limit + " bytes");
        return content.toString(StandardCharsets.UTF_8);
    }

    private static Answer page(String name) throws HttpError {
        try (InputStream in = PenLab.class.getResourceAsStream(WEB + name)) {
            if (in == null) throw new HttpError(404, "the page " + name + " is missing from the lab's jar");
            String type = name.endsWith(".js") ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8";
            return new Answer(200, type, in.readAllBytes(), null);
        } catch (IOException e) {
            throw new HttpError(500, "cannot read the page " + name + ": " + e.getMessage());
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

    static String floatArray(float[] values) {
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
    static String num(float value) {
        return Float.isFinite(value) ? Float.toString(value) : "null";
    }

    static String hex(byte[] bytes) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) out.append(String.format(Locale.ROOT, "%02x", b & 0xFF));
        return out.toString();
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
