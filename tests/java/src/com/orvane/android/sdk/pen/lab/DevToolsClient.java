package com.orvane.android.sdk.pen.lab;

import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.WebSocket;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionStage;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A page of a headless browser driven through its DevTools protocol, over
 * the JDK's own WebSocket client: commands by method and JSON parameters,
 * answers as JSON text. Events the browser sends unasked are dropped.
 */
final class DevToolsClient implements AutoCloseable {
    private static final Pattern ANSWER_ID = Pattern.compile("^\\{\"id\":(\\d+),");
    private static final Pattern ERROR_ANSWER = Pattern.compile("\\{\"id\":\\d+,\"error\":");
    private final WebSocket mSocket;
    private final AtomicInteger mNextId = new AtomicInteger(1);
    private final Map<Integer, CompletableFuture<String>> mWaiting = new ConcurrentHashMap<>();

    DevToolsClient(String webSocketUrl) throws Exception {
        mSocket = HttpClient.newHttpClient().newWebSocketBuilder()
                .buildAsync(URI.create(webSocketUrl), new WebSocket.Listener() {
                    private final StringBuilder mText = new StringBuilder();

                    @Override
                    public CompletionStage<?> onText(WebSocket socket, CharSequence data, boolean last) {
                        mText.append(data);
                        if (last) {
                            String message = mText.toString();
                            mText.setLength(0);
                            Matcher m = ANSWER_ID.matcher(message);
                            if (m.find()) {
                                CompletableFuture<String> f = mWaiting.remove(Integer.parseInt(m.group(1)));
                                if (f != null) f.complete(message);
                            }
                        }
                        socket.request(1);
                        return null;
                    }

                    @Override
                    public void onError(WebSocket socket, Throwable error) {
                        mWaiting.values().forEach(f -> f.completeExceptionally(error));
                    }
                })
                .get(20, TimeUnit.SECONDS);
    }

    /** Runs a command and returns its answer; a protocol error throws. */
    String call(String method, String paramsJson) throws Exception {
        String text = send(method, paramsJson).get(60, TimeUnit.SECONDS);
        if (ERROR_ANSWER.matcher(text).lookingAt()) throw new AssertionError(method + ": " + text);
        return text;
    }

    /**
     * Sends a command without waiting for its answer, which the future gives.
     * Any thread may send: the socket takes one message at a time.
     */
    CompletableFuture<String> send(String method, String paramsJson) throws Exception {
        int id = mNextId.getAndIncrement();
        CompletableFuture<String> answer = new CompletableFuture<>();
        mWaiting.put(id, answer);
        synchronized (mSocket) {
            mSocket.sendText("{\"id\":" + id + ",\"method\":\"" + method + "\",\"params\":" + paramsJson + "}",
                    true).get(20, TimeUnit.SECONDS);
        }
        return answer;
    }

    /**
     * Evaluates a JavaScript expression in the page, waiting for a promise it
     * gives, and returns its value as a string.
     */
    String evaluate(String expression) throws Exception {
        String answer = call("Runtime.evaluate", "{\"expression\":" + PenLab.quote(expression)
                + ",\"awaitPromise\":true,\"returnByValue\":true}");
        if (answer.contains("\"exceptionDetails\"")) throw new AssertionError(expression + " threw: " + answer);
        return stringField(answer, "value");
    }

    /** The string value of the first field of that name in a JSON text. */
    static String stringField(String json, String name) {
        String key = "\"" + name + "\":";
        int at = json.indexOf(key);
        if (at < 0) throw new AssertionError("no " + name + " in " + json);
        int i = at + key.length();
        if (json.charAt(i) != '"') {
            int end = i;
            while (end < json.length() && ",}]".indexOf(json.charAt(end)) < 0) end++;
            return json.substring(i, end);
        }
        StringBuilder out = new StringBuilder();
        for (i++; json.charAt(i) != '"'; i++) {
            char c = json.charAt(i);
            if (c != '\\') {
                out.append(c);
                continue;
            }
            char e = json.charAt(++i);
            switch (e) {
                case 'n':
                    out.append('\n');
                    break;
                case 't':
                    out.append('\t');
                    break;
                case 'r':
                    out.append('\r');
                    break;
                case 'u':
                    out.append((char) Integer.parseInt(json.substring(i + 1, i + 5), 16));
                    i += 4;
                    break;
                default:
                    out.append(e);
            }
        }
        return out.toString();
    }

    @Override
    public void close() {
        mSocket.abort();
    }
}
