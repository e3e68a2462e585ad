package com.orvane.android.sdk.pen.lab;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.Test;

/**
 * scripts/lab.sh as a person runs it: its help, its end when stopped by its
 * process id, and a port already taken. It runs on what this build made
 * (KELVO_LAB_PREBUILT), so nothing is built here. Runs in the source tree.
 */
public class PenLabScriptTest {
    private static final Pattern ADDRESS = Pattern.compile("pen lab: http://127\\.0\\.0\\.1:(\\d+)/");

    private static ProcessBuilder lab(Path log, String... args) {
        List<String> command = new ArrayList<>(List.of("bash", "scripts/lab.sh"));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        // The build folder holds lib/ and java/ beside each other.
        builder.environment().put("KELVO_LAB_PREBUILT",
                Path.of(System.getProperty("java.library.path")).getParent().toString());
        builder.environment().put("KELVO_LAB_LOG", log.toString());
        builder.environment().remove("LD_PRELOAD");
        return builder;
    }

    private static String run(ProcessBuilder builder, int expectedStatus) throws Exception {
        Process p = builder.redirectErrorStream(true).start();
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.descendants().forEach(ProcessHandle::destroyForcibly);
            p.destroyForcibly();
            throw new AssertionError("scripts/lab.sh did not end within 60 s");
        }
        String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(output, expectedStatus, p.exitValue());
        return output;
    }

    @Test
    public void helpListsTheOptionsWithoutBuilding() throws Exception {
        Path log = Files.createTempFile("lab", ".log");
        ProcessBuilder builder = lab(log, "--help");
        // Nothing prebuilt is named: a build would start if the help did not come first.
        builder.environment().remove("KELVO_LAB_PREBUILT");
        String output = run(builder, 0);
        assertTrue(output, output.startsWith("usage: scripts/lab.sh"));
        for (String option : new String[] {"--port N", "--bitmap WxH", "--plugins FILE", "--listen ADDRESS"}) {
            assertTrue(option + " missing from: " + output, output.contains(option));
        }
        assertFalse(output, output.contains("building"));
        Files.delete(log);
    }

    @Test
    public void stoppedByItsProcessIdItEndsTheServerItStarted() throws Exception {
        Path log = Files.createTempFile("lab", ".log");
        Process script = lab(log, "--port", "0").redirectErrorStream(true).start();
        int port;
        List<ProcessHandle> children;
        try {
            BufferedReader out = new BufferedReader(new InputStreamReader(script.getInputStream(), StandardCharsets.UTF_8));
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
            Matcher m = null;
            for (String line; (line = out.readLine()) != null;) {
                m = ADDRESS.matcher(line);
                if (m.find()) break;
                assertTrue("no address printed in time", System.nanoTime() < deadline);
                m = null;
            }
            assertTrue("the lab printed no address; log: " + Files.readString(log), m != null);
            port = Integer.parseInt(m.group(1));
            children = script.descendants().toList();
            assertFalse("the script started no server", children.isEmpty());
            new Socket(InetAddress.getLoopbackAddress(), port).close();

            script.destroy();  // SIGTERM, as kill PID sends
            assertTrue("the script did not end", script.waitFor(20, TimeUnit.SECONDS));
        } finally {
            script.descendants().forEach(ProcessHandle::destroyForcibly);
            script.destroyForcibly();
        }
        for (ProcessHandle child : children) {
            child.onExit().get(20, TimeUnit.SECONDS);
            assertFalse("the server outlived the script", child.isAlive());
        }
        try (Socket s = new Socket(InetAddress.getLoopbackAddress(), port)) {
            throw new AssertionError("something still listens on port " + port);
        } catch (java.net.ConnectException expected) {
            // Nothing listens: the server ended with the script.
        }
        Files.delete(log);
    }

    @Test
    public void aPortInUseIsNamedWithTheOptionThatChangesIt() throws Exception {
        Path log = Files.createTempFile("lab", ".log");
        try (ServerSocket taken = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            String port = Integer.toString(taken.getLocalPort());
            String output = run(lab(log, "--port", port), 1);
            assertTrue(output, output.contains("port " + port) && output.contains("--port"));
        }
        Files.delete(log);
    }
}
