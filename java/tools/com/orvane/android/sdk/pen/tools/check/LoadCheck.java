package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.tools.PenTable;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Pattern;

/**
 * load: the pen's name is a row of the table, its plug-in file is where the
 * author says, it loads, exports an unmangled createPenInst, and needs only
 * libraries a device has beside this library. Other exports are a warning.
 */
final class LoadCheck implements Check {
    // What a device has beside libKelvoPenCommon: the platform's C and C++
    // runtimes, the loader, liblog, GLES and EGL, the toolkit's libraries
    // (a plug-in may use another plug-in's file only through the registry).
    // The sanitizers' runtimes are this machine's test builds' own.
    private static final Pattern DEVICE_LIBRARY = Pattern.compile(
            "libKelvo(PenCommon|Base|Renderer|Graphics|Model)\\.so|libc\\.so.*|libm\\.so.*|libdl\\.so.*"
            + "|libpthread\\.so.*|librt\\.so.*|ld-linux.*|libstdc\\+\\+\\.so.*|libc\\+\\+(_shared)?\\.so.*"
            + "|libgcc_s\\.so.*|liblog\\.so.*|libGLESv[23]\\.so.*|libEGL\\.so.*|libandroid\\.so|libjnigraphics\\.so"
            + "|lib(a|ub|t|l)san\\.so.*");

    @Override
    public String name() {
        return "load";
    }

    @Override
    public String summary() {
        return "the plug-in file is found, loads, exports createPenInst and needs only what a device has";
    }

    @Override
    public Verdict run(Checker c) throws CheckFailure {
        String library = PenTable.libraryOf(c.penName());
        if (library == null) {
            return Verdict.fail(c.shortName() + " is no row of the registry's table; " + PenTable.freeRows());
        }
        String file = PenTable.fileOf(library);
        if (c.pluginDir() != null) {
            Path expected = c.pluginDir().resolve(file);
            if (!Files.exists(expected)) {
                return Verdict.fail("no " + file + " in " + c.pluginDir() + otherRows(c.pluginDir()) + "; "
                        + PenTable.freeRows());
            }
            Path packaged = libraryFolder();
            if (PenTable.shipped().contains(library) && (packaged == null || !sameFolder(packaged, c.pluginDir()))) {
                return Verdict.fail(file + " is the file of a pen the package ships (" + String.join(", ",
                        PenTable.rowsOf(library)) + "): a plug-in of that name replaces it; name yours after one of the "
                        + PenTable.freeRows());
            }
        }
        String[] reason = new String[1];
        Path opened = PluginFiles.openAsRegistry(library, reason);
        if (opened == null) return Verdict.fail(PluginFiles.whyNotOpened(library, reason[0]));
        if (c.pluginDir() != null && !sameFolder(opened.getParent(), c.pluginDir())) {
            return Verdict.fail("the registry opens " + opened + ", not the file in " + c.pluginDir()
                    + ": another " + file + " comes first on the loader's path");
        }
        PluginFiles.Facts facts = PluginFiles.inspect(opened);
        if (facts.error != null) return Verdict.fail(facts.error);
        if (!facts.entry) return Verdict.fail(PluginFiles.whyNoEntry(opened, facts));
        List<String> foreign = new ArrayList<>();
        for (String needed : facts.needed) {
            if (!DEVICE_LIBRARY.matcher(needed).matches()) foreign.add(needed);
        }
        if (!foreign.isEmpty()) {
            return Verdict.fail(file + " needs " + String.join(", ", foreign)
                    + ", which a device does not have beside this library");
        }
        if (!facts.exports.isEmpty()) {
            List<String> shown = facts.exports.subList(0, Math.min(4, facts.exports.size()));
            return Verdict.warn(file + " exports " + facts.exports.size() + " symbol(s) besides createPenInst ("
                    + String.join(", ", shown) + (facts.exports.size() > shown.size() ? ", ..." : "")
                    + "): build with hidden visibility");
        }
        return Verdict.pass(opened + " loads and exports createPenInst");
    }

    // The folder libKelvoPenCommon.so is loaded from, where the package's plug-ins are.
    static Path libraryFolder() {
        for (String folder : System.getProperty("java.library.path", "").split(":")) {
            if (!folder.isEmpty() && Files.exists(Path.of(folder, "libKelvoPenCommon.so"))) return Path.of(folder);
        }
        return null;
    }

    static boolean sameFolder(Path a, Path b) {
        try {
            return a.toRealPath().equals(b.toRealPath());
        } catch (IOException e) {
            return false;
        }
    }

    // Plug-in files in folder named after rows of the table, which the author may have meant.
    private static String otherRows(Path folder) {
        List<String> found = new ArrayList<>();
        try (var files = Files.list(folder)) {
            files.map(p -> p.getFileName().toString()).filter(n -> n.startsWith("libKelvo") && n.endsWith(".so"))
                    .sorted().forEach(n -> {
                        String lib = n.substring("libKelvo".length(), n.length() - ".so".length());
                        List<String> rows = PenTable.rowsOf(lib);
                        if (!rows.isEmpty()) found.add(n + " (the file of " + String.join(", ", rows) + ")");
                    });
        } catch (IOException e) {
            return "";
        }
        return found.isEmpty() ? "" : "; it holds " + String.join(", ", found);
    }
}
