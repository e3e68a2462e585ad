package com.orvane.android.sdk.pen.tools;

import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * What a pen plug-in file is, and why the registry could not make a pen:
 * the one-line creation errors of the main job, the lab and the pen check,
 * and the facts the check's load and lifecycle checks judge. The natives
 * are in libKelvoTraceTools (PluginFiles.cpp); they read the ELF file
 * themselves and open plug-ins only through the registry's own loadlibrary.
 *
 * [main thread] Call from the thread that creates pens; nothing is kept.
 */
public final class PluginFiles {
    static {
        KelvoPenManager.getPenCount();  // the library first: the natives call into it
        System.loadLibrary("KelvoTraceTools");
    }

    /** The dynamic section and symbols of a plug-in file. */
    public static final class Facts {
        public final String error;  // null when the file was read
        public final int machine;
        public final List<String> needed = new ArrayList<>();
        public final List<String> exports = new ArrayList<>();
        public final List<String> unique = new ArrayList<>();
        public final boolean entry;          // an unmangled createPenInst
        public final String mangledEntry;    // a C++ createPenInst(...), or null
        public final boolean nodelete;

        Facts(String[] lines) {
            String err = null;
            int mach = 0;
            boolean ent = false;
            String mangled = null;
            boolean nodel = false;
            for (String line : lines) {
                int tab = line.indexOf('\t');
                String key = line.substring(0, tab);
                String value = line.substring(tab + 1);
                switch (key) {
                    case "error": err = value; break;
                    case "machine": mach = Integer.parseInt(value); break;
                    case "needed": needed.add(value); break;
                    case "export": if (!value.equals("createPenInst")) exports.add(value); break;
                    case "unique": unique.add(value); break;
                    case "entry": ent = true; break;
                    case "mangled-entry": mangled = value; break;
                    case "nodelete": nodel = true; break;
                    default: break;
                }
            }
            error = err;
            machine = mach;
            entry = ent;
            mangledEntry = mangled;
            nodelete = nodel;
        }
    }

    private PluginFiles() {}

    public static Facts inspect(Path file) {
        return new Facts(native_inspect(file.toString()));
    }

    /** The file the registry opens for library, or null; reason[0] gets the loader's error then. */
    public static Path openAsRegistry(String library, String[] reason) {
        String answer = native_openAsRegistry(library);
        String value = answer.substring(answer.indexOf('\t') + 1);
        if (answer.startsWith("ok\t")) return value.isEmpty() ? null : Path.of(value);
        if (reason != null && reason.length > 0) reason[0] = value;
        return null;
    }

    /** The folders the loader searches for a plug-in opened by bare name, in its order. */
    public static List<String> searchPath() {
        return new ArrayList<>(new java.util.LinkedHashSet<>(Arrays.asList(native_searchPath())));
    }

    /** What createPenInst of file does: "null", "threw\t...", "pen\tmin\tmax" or "fail\t...". */
    public static String probeEntry(Path file) {
        return native_probeEntry(file.toString());
    }

    /** Waits for the render work posted so far; false when the render thread finished nothing for stallMs. */
    public static boolean awaitRenderWork(int stallMs) {
        return native_awaitRenderWork(stallMs);
    }

    /** The largest bitmap side the render thread takes; 0 when it has no GL context. */
    public static int maxBitmapSide() {
        return native_maxBitmapSide();
    }

    /**
     * Why no pen of penName could be made, in one line: the name is no row
     * of the table; no plug-in file was found, and where the loader looked;
     * the loader's own error; no createPenInst (or one with C++ linkage);
     * createPenInst gave null or threw. Call after createPen gave null.
     */
    public static String explainCreationFailure(String penName) {
        String full = PenTable.fullName(penName);
        String library = PenTable.libraryOf(full);
        if (library == null) {
            return "no pen named " + full + ": " + PenTable.shortName(full)
                    + " is no row of the registry's table (" + PenTable.freeRows() + ")";
        }
        String cannot = "cannot create " + PenTable.shortName(full) + ": ";
        String[] reason = new String[1];
        Path opened = openAsRegistry(library, reason);
        if (opened == null) return cannot + whyNotOpened(library, reason[0]);
        Facts facts = inspect(opened);
        if (facts.error == null && !facts.entry) return cannot + whyNoEntry(opened, facts);
        String probe = probeEntry(opened);
        if (probe.equals("null")) return cannot + "createPenInst of " + opened + " gave null";
        if (probe.startsWith("threw\t")) return cannot + "createPenInst of " + opened + " threw: " + probe.substring(6);
        if (probe.startsWith("fail\t")) return cannot + probe.substring(5);
        return "cannot create " + PenTable.shortName(full) + " from " + opened
                + ", although its createPenInst makes a pen when called alone; the platform log has the registry's lines";
    }

    /** Why the registry opened no file for library, given the loader's error. */
    public static String whyNotOpened(String library, String loaderError) {
        String file = PenTable.fileOf(library);
        if (loaderError != null && loaderError.contains(file + ": cannot open shared object file")) {
            return "no " + file + " was found; the loader looked in LD_LIBRARY_PATH, then "
                    + String.join(":", searchPath());
        }
        return file + " did not load: " + loaderError;
    }

    /** Why opened, read as facts, gives the registry no entry point. */
    public static String whyNoEntry(Path opened, Facts facts) {
        return opened + " exports no createPenInst" + (facts.mangledEntry != null
                ? "; it has " + facts.mangledEntry + " with C++ linkage: declare it extern \"C\"" : "");
    }

    /** The shared libraries mapped into this process, from /proc/self/maps; empty where there is no such file. */
    public static List<Path> mappedLibraries() {
        List<Path> libraries = new ArrayList<>();
        try {
            for (String line : java.nio.file.Files.readAllLines(Path.of("/proc/self/maps"))) {
                int slash = line.indexOf('/');
                if (slash < 0) continue;
                Path file = Path.of(line.substring(slash));
                if (file.getFileName().toString().endsWith(".so") && !libraries.contains(file)) libraries.add(file);
            }
        } catch (java.io.IOException e) {
            libraries.clear();
        }
        return libraries;
    }

    private static native String[] native_inspect(String file);

    private static native String native_openAsRegistry(String library);

    private static native String[] native_searchPath();

    private static native String native_probeEntry(String file);

    private static native boolean native_awaitRenderWork(int stallMs);

    private static native int native_maxBitmapSide();
}
