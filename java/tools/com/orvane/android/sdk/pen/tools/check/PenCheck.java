package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.tools.PenTable;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * kelvo-pen-check: runs the host's contract on a pen plug-in, each check in a
 * process of its own with a time limit, and prints a table.
 *
 * Exit status: 0 nothing failed, 1 a check failed, 2 a bad command line.
 */
public final class PenCheck {
    private static final String VERDICT = "kelvo-pen-check-verdict\t";
    private static final String STEP = "kelvo-pen-check-step\t";
    private static final int LOG_LINES = 6;

    private static final String USAGE = String.join("\n",
            "usage: kelvo-pen-check --pen NAME [--plugin-dir DIR] [options]",
            "",
            "Runs the host's contract on the pen plug-in that makes NAME (a row of the registry's",
            "table, e.g. Crayon, or its full pen name), the way the toolkit's Java side drives a pen:",
            "created by name, a Java bitmap, native_draw per event, destroyed. Each check runs in a",
            "process of its own, so a crash or a hang gives a line of the table, not a dead tool.",
            "",
            "  --pen NAME         the pen to check (required)",
            "  --plugin-dir DIR   the folder holding the plug-in file (libKelvo<Library>.so); without it",
            "                     the loader's search decides, as on a device",
            "  --list             list the checks and exit",
            "  --only A,B         run only these checks",
            "  --skip A,B         run all checks but these",
            "  --in-process       run the checks one after another in this process (for a debugger;",
            "                     a crash ends the run)",
            "  --timeout SECONDS  time limit per check; default 60",
            "  --traces F[,F...]  stroke traces to draw (traces/FORMAT.md); default the bundled traces",
            "  --json FILE        also write the results as JSON",
            "  --help             this text",
            "",
            "Exit status: 0 when no check failed (warnings allowed), 1 when one failed, 2 on a bad",
            "command line.");

    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    static final class Options {
        String pen;
        Path pluginDir;
        boolean list;
        boolean help;
        boolean inProcess;
        List<String> only = new ArrayList<>();
        List<String> skip = new ArrayList<>();
        int timeoutSeconds = 60;
        List<Path> traces = new ArrayList<>();
        Path json;
        String child;  // the check to run in this process, for the runner
    }

    /** One row of the table. */
    static final class Result {
        final String check;
        final Verdict verdict;
        final double seconds;
        final List<String> log;

        Result(String check, Verdict verdict, double seconds, List<String> log) {
            this.check = check;
            this.verdict = verdict;
            this.seconds = seconds;
            this.log = log;
        }
    }

    private PenCheck() {}

    static List<Check> allChecks() {
        List<Check> checks = new ArrayList<>(Arrays.asList(new LoadCheck(), new CreateCheck(), new LifecycleCheck(),
                new StrokesCheck()));
        checks.addAll(Arrays.asList(new BadInputCheck(), new SettingsCheck(), new CostCheck()));
        return checks;
    }

    public static void main(String[] args) {
        Options o;
        try {
            o = parse(args);
        } catch (UsageException e) {
            System.err.println("kelvo-pen-check: " + e.getMessage());
            System.err.println("kelvo-pen-check: see --help");
            System.exit(2);
            return;
        }
        if (o.help) {
            System.out.println(USAGE);
            System.exit(0);
        }
        if (o.list) {
            for (Check c : allChecks()) System.out.printf(Locale.ROOT, "%-13s %s%n", c.name(), c.summary());
            System.exit(0);
        }
        if (o.child != null) {
            System.exit(runChild(o));
        }
        System.exit(runAll(o));
    }

    static Options parse(String[] args) throws UsageException {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            switch (arg) {
                case "--help": case "-h": o.help = true; continue;
                case "--list": o.list = true; continue;
                case "--in-process": o.inProcess = true; continue;
                default: break;
            }
            if (!arg.startsWith("--")) throw new UsageException("unexpected argument '" + arg + "'");
            if (i + 1 >= args.length) throw new UsageException(arg + " needs a value");
            String value = args[++i];
            switch (arg) {
                case "--pen":
                    if (value.isEmpty()) throw new UsageException("--pen needs a pen name");
                    o.pen = value;
                    break;
                case "--plugin-dir":
                    o.pluginDir = Path.of(value);
                    break;
                case "--only":
                    o.only.addAll(names(value));
                    break;
                case "--skip":
                    o.skip.addAll(names(value));
                    break;
                case "--timeout":
                    try {
                        o.timeoutSeconds = Integer.parseInt(value);
                    } catch (NumberFormatException e) {
                        o.timeoutSeconds = -1;
                    }
                    if (o.timeoutSeconds < 1 || o.timeoutSeconds > 3600) {
                        throw new UsageException("--timeout takes whole seconds, 1 to 3600, not '" + value + "'");
                    }
                    break;
                case "--traces":
                    for (String t : value.split(",")) {
                        if (!t.isEmpty()) o.traces.add(Path.of(t));
                    }
                    break;
                case "--json":
                    o.json = Path.of(value);
                    break;
                case "--child":
                    o.child = value;
                    break;
                default:
                    throw new UsageException("unknown option " + arg);
            }
        }
        if (o.help || o.list) return o;
        if (o.pen == null) throw new UsageException("--pen NAME is required");
        List<String> known = new ArrayList<>();
        for (Check c : allChecks()) known.add(c.name());
        for (List<String> named : List.of(o.only, o.skip)) {
            for (String n : named) {
                if (!known.contains(n)) {
                    throw new UsageException("no check named '" + n + "'; the checks are " + String.join(", ", known));
                }
            }
        }
        if (o.pluginDir != null && !Files.isDirectory(o.pluginDir)) {
            throw new UsageException("--plugin-dir " + o.pluginDir + " is not a folder");
        }
        for (Path t : o.traces) {
            if (!Files.isReadable(t)) throw new UsageException("--traces: cannot read " + t);
        }
        if (o.traces.isEmpty()) {
            String bundled = System.getProperty("kelvo.check.traces");
            if (bundled != null) o.traces.addAll(Checker.tracesIn(Path.of(bundled)));
        }
        return o;
    }

    private static List<String> names(String value) {
        List<String> list = new ArrayList<>();
        for (String n : value.split(",")) {
            if (!n.isEmpty()) list.add(n);
        }
        return list;
    }

    private static List<Check> selected(Options o) {
        List<Check> checks = new ArrayList<>();
        for (Check c : allChecks()) {
            if (!o.only.isEmpty() && !o.only.contains(c.name())) continue;
            if (o.skip.contains(c.name())) continue;
            checks.add(c);
        }
        return checks;
    }

    private static Check named(String name) {
        for (Check c : allChecks()) {
            if (c.name().equals(name)) return c;
        }
        return null;
    }

    // In the check's own process: run it, print its verdict as the last line.
    private static int runChild(Options o) {
        Check check = named(o.child);
        if (check == null) {
            System.err.println("kelvo-pen-check: no check named " + o.child);
            return 2;
        }
        Verdict v = runOne(check, new Checker(o.pen, o.pluginDir, o.traces));
        System.out.flush();
        System.err.flush();
        System.out.println(VERDICT + v.status.name() + "\t" + v.reason);
        System.out.flush();
        return 0;
    }

    /** Marks what the check does next, so that a crash or a hang can be placed. */
    static void step(String what) {
        System.out.flush();
        System.err.println(STEP + what);
        System.err.flush();
    }

    static Verdict runOne(Check check, Checker checker) {
        try {
            return check.run(checker);
        } catch (CheckFailure e) {
            return Verdict.fail(e.getMessage());
        } catch (Exception | LinkageError e) {
            return Verdict.fail("the check itself failed: " + e);
        }
    }

    private static int runAll(Options o) {
        List<Check> checks = selected(o);
        List<Result> results = new ArrayList<>();
        PrintStream out = System.out;
        out.println("kelvo-pen-check: " + PenTable.fullName(o.pen)
                + (o.pluginDir != null ? " from " + o.pluginDir.toAbsolutePath() : "")
                + (o.inProcess ? " (in one process)" : ""));
        out.printf(Locale.ROOT, "%-13s %-5s %7s  %s%n", "check", "", "time", "reason");
        String blocker = null;  // a failed load or create: nothing after it has a pen to judge
        for (Check c : checks) {
            long start = System.nanoTime();
            Result r;
            if (blocker != null) {
                r = new Result(c.name(), Verdict.skip("no pen to check: see " + blocker), 0, List.of());
            } else if (o.inProcess) {
                Verdict v = runOne(c, new Checker(o.pen, o.pluginDir, o.traces));
                r = new Result(c.name(), v, (System.nanoTime() - start) / 1e9, List.of());
            } else {
                r = runInChild(c, o);
            }
            results.add(r);
            if (r.verdict.status == Verdict.Status.FAIL && (c instanceof LoadCheck || c instanceof CreateCheck)) {
                blocker = c.name();
            }
            out.printf(Locale.ROOT, "%-13s %-5s %6.1fs  %s%n", r.check, r.verdict.label(), r.seconds, r.verdict.reason);
            out.flush();
        }
        int failed = 0;
        int warned = 0;
        for (Result r : results) {
            if (r.verdict.status == Verdict.Status.FAIL) failed++;
            if (r.verdict.status == Verdict.Status.WARN) warned++;
        }
        for (Result r : results) {
            if (r.verdict.status != Verdict.Status.FAIL || r.log.isEmpty()) continue;
            out.println();
            out.println(r.check + ": the check's last lines:");
            for (String line : r.log) out.println("  " + line);
        }
        out.println();
        out.println(failed == 0 ? "kelvo-pen-check: no check failed" + (warned > 0 ? " (" + warned + " warned)" : "")
                : "kelvo-pen-check: " + failed + " of " + results.size() + " checks failed");
        if (o.json != null) {
            try {
                Files.writeString(o.json, json(o, results), StandardCharsets.UTF_8);
            } catch (IOException e) {
                System.err.println("kelvo-pen-check: cannot write " + o.json + ": " + e.getMessage());
                return 1;
            }
        }
        return failed == 0 ? 0 : 1;
    }

    // The check in a JVM of its own, with the plug-in folder first on the
    // loader's path; its output goes to a file, so that a chatty plug-in
    // cannot fill a pipe and stall it.
    private static Result runInChild(Check c, Options o) {
        long start = System.nanoTime();
        Path work;
        try {
            work = Files.createTempDirectory("kelvo-pen-check-");
        } catch (IOException e) {
            return new Result(c.name(), Verdict.fail("cannot make a temporary folder: " + e.getMessage()), 0, List.of());
        }
        Path output = work.resolve("output.txt");
        List<String> command = new ArrayList<>();
        command.add(ProcessHandle.current().info().command().orElse("java"));
        command.add("-Djava.awt.headless=true");
        command.add("-XX:ErrorFile=" + work.resolve("hs_err.log"));
        command.add("-XX:-CreateCoredumpOnCrash");
        command.add("-Djava.library.path=" + System.getProperty("java.library.path", ""));
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        for (String p : List.of("kelvo.check.traces", "kelvo.check.glwatch")) {
            if (System.getProperty(p) != null) command.add("-D" + p + "=" + System.getProperty(p));
        }
        command.add(PenCheck.class.getName());
        command.addAll(List.of("--child", c.name(), "--pen", o.pen));
        if (o.pluginDir != null) command.addAll(List.of("--plugin-dir", o.pluginDir.toString()));
        if (!o.traces.isEmpty()) {
            List<String> t = new ArrayList<>();
            for (Path p : o.traces) t.add(p.toString());
            command.addAll(List.of("--traces", String.join(",", t)));
        }
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output.toFile());
        Map<String, String> env = builder.environment();
        if (o.pluginDir != null) {
            String path = env.getOrDefault("LD_LIBRARY_PATH", "");
            env.put("LD_LIBRARY_PATH", o.pluginDir.toAbsolutePath() + (path.isEmpty() ? "" : ":" + path));
        }
        String watch = System.getProperty("kelvo.check.glwatch");
        if (watch != null && Files.exists(Path.of(watch))) {
            String preload = env.getOrDefault("LD_PRELOAD", "");
            env.put("LD_PRELOAD", preload.isEmpty() ? watch : preload + ":" + watch);
        }
        Verdict verdict;
        try {
            Process p = builder.start();
            boolean ended = p.waitFor(o.timeoutSeconds, TimeUnit.SECONDS);
            if (!ended) {
                p.destroyForcibly();
                p.waitFor(10, TimeUnit.SECONDS);
                verdict = Verdict.fail("timed out after " + o.timeoutSeconds + " s" + during(output));
            } else {
                verdict = verdictOf(p.exitValue(), output, work.resolve("hs_err.log"));
            }
        } catch (IOException e) {
            verdict = Verdict.fail("cannot start the check's process: " + e.getMessage());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            verdict = Verdict.fail("interrupted");
        }
        // The last lines tell what a process that gave no verdict was doing.
        List<String> log = gaveVerdict(output) ? List.of() : lastLines(output, LOG_LINES);
        deleteAll(work);
        return new Result(c.name(), verdict, (System.nanoTime() - start) / 1e9, log);
    }

    private static final Pattern SIGNAL = Pattern.compile("^#\\s+(SIG[A-Z]+) \\(0x[0-9a-f]+\\)");
    private static final Pattern FRAME = Pattern.compile("^# C\\s+\\[([^\\]]+)\\]\\s*(.*)$");

    // The child's verdict line, or what ended it: a signal (from the VM's
    // error report, which names the frame it died in) or an exit status.
    static Verdict verdictOf(int exit, Path output, Path errorReport) {
        List<String> lines = readLines(output);
        for (int i = lines.size() - 1; i >= 0; i--) {
            String line = lines.get(i);
            if (line.startsWith(VERDICT)) {
                String[] parts = line.substring(VERDICT.length()).split("\t", 2);
                Verdict v = Verdict.of(Verdict.Status.valueOf(parts[0]), parts.length > 1 ? parts[1] : "");
                if (exit == 0) return v;
                return Verdict.fail(v.reason + "; then the process ended with status " + exit);
            }
        }
        String signal = null;
        String frame = null;
        for (String line : readLines(errorReport)) {
            Matcher m = SIGNAL.matcher(line);
            if (signal == null && m.find()) signal = m.group(1);
            Matcher f = FRAME.matcher(line);
            if (frame == null && f.find()) frame = f.group(1) + (f.group(2).isEmpty() ? "" : " " + f.group(2));
        }
        if (signal == null && exit > 128 && exit < 160) signal = signalName(exit - 128);
        if (signal != null) {
            return Verdict.fail("crashed with " + signal + (frame != null ? " in " + frame : "") + during(output));
        }
        return Verdict.fail("the check's process ended with status " + exit + " before giving a verdict"
                + during(output));
    }

    private static String signalName(int number) {
        switch (number) {
            case 4: return "SIGILL";
            case 6: return "SIGABRT";
            case 7: return "SIGBUS";
            case 8: return "SIGFPE";
            case 9: return "SIGKILL";
            case 11: return "SIGSEGV";
            default: return "signal " + number;
        }
    }

    // ", while <the last step the check marked>", or "".
    private static String during(Path output) {
        String last = null;
        for (String line : readLines(output)) {
            if (line.startsWith(STEP)) last = line.substring(STEP.length());
        }
        return last == null ? "" : ", while " + last;
    }

    private static boolean gaveVerdict(Path output) {
        for (String line : readLines(output)) {
            if (line.startsWith(VERDICT)) return true;
        }
        return false;
    }

    private static List<String> readLines(Path file) {
        try {
            return Files.readAllLines(file, StandardCharsets.ISO_8859_1);
        } catch (IOException e) {
            return List.of();
        }
    }

    private static List<String> lastLines(Path file, int count) {
        List<String> lines = new ArrayList<>();
        for (String l : readLines(file)) {
            // The VM's crash banner is summed up in the verdict; its report is kept apart.
            if (!l.startsWith(VERDICT) && !l.startsWith(STEP) && !l.startsWith("#") && !l.isBlank()) lines.add(l);
        }
        return lines.subList(Math.max(0, lines.size() - count), lines.size());
    }

    private static void deleteAll(Path folder) {
        try (var files = Files.list(folder)) {
            files.forEach(f -> f.toFile().delete());
        } catch (IOException e) {
            // a temporary folder left behind
        }
        folder.toFile().delete();
    }

    private static String json(Options o, List<Result> results) {
        StringBuilder b = new StringBuilder();
        b.append("{\n  \"pen\": ").append(quote(PenTable.fullName(o.pen)));
        b.append(",\n  \"pluginDir\": ").append(o.pluginDir == null ? "null" : quote(o.pluginDir.toString()));
        b.append(",\n  \"checks\": [");
        for (int i = 0; i < results.size(); i++) {
            Result r = results.get(i);
            b.append(i == 0 ? "\n" : ",\n");
            b.append("    {\"name\": ").append(quote(r.check));
            b.append(", \"result\": ").append(quote(r.verdict.label()));
            b.append(", \"reason\": ").append(quote(r.verdict.reason));
            b.append(String.format(Locale.ROOT, ", \"seconds\": %.2f", r.seconds));
            b.append(", \"log\": [");
            for (int k = 0; k < r.log.size(); k++) b.append(k == 0 ? "" : ", ").append(quote(r.log.get(k)));
            b.append("]}");
        }
        long failed = results.stream().filter(r -> r.verdict.status == Verdict.Status.FAIL).count();
        b.append("\n  ],\n  \"failed\": ").append(failed).append("\n}\n");
        return b.toString();
    }

    static String quote(String s) {
        StringBuilder b = new StringBuilder("\"");
        for (char ch : s.toCharArray()) {
            switch (ch) {
                case '"': b.append("\\\""); break;
                case '\\': b.append("\\\\"); break;
                case '\n': b.append("\\n"); break;
                case '\t': b.append("\\t"); break;
                default:
                    if (ch < 0x20) {
                        b.append(String.format(Locale.ROOT, "\\u%04x", (int) ch));
                    } else {
                        b.append(ch);
                    }
            }
        }
        return b.append('"').toString();
    }
}
