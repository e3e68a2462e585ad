package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.tools.PenTable;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import com.orvane.android.sdk.pen.tools.StrokeTrace;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * What a check is given in its process: the pen under check (by name, as the
 * toolkit asks for it), where its plug-in file is, and the strokes to draw.
 *
 * [main thread] Made once per check process.
 */
final class Checker {
    static final int WIDTH = 800;
    static final int HEIGHT = 400;
    static final int INK = 0xFF1E4FC8;

    private final String penName;
    private final Path pluginDir;
    private final List<Path> traces;
    private List<Stroke> strokes;

    Checker(String penName, Path pluginDir, List<Path> traces) {
        this.penName = PenTable.fullName(penName);
        this.pluginDir = pluginDir;
        this.traces = traces;
    }

    String penName() {
        return penName;
    }

    String shortName() {
        return PenTable.shortName(penName);
    }

    /** The folder the author named, or null when the loader's search decides. */
    Path pluginDir() {
        return pluginDir;
    }

    /** The plug-in file the registry opens for the pen, or null when it opens none. */
    String pluginFile() {
        String library = PenTable.libraryOf(penName);
        if (library == null) return null;
        Path file = PluginFiles.openAsRegistry(library, null);
        if (file == null) return null;
        try {
            return file.toRealPath().toString();
        } catch (IOException e) {
            return file.toAbsolutePath().toString();
        }
    }

    /** A pen made by name with a paper-white Java bitmap of that size, in ink colour and a mid size. */
    PenUnderCheck create(int width, int height) throws CheckFailure {
        KelvoPen pen = KelvoPenManager.createPen(penName);
        if (pen == null) throw new CheckFailure(PluginFiles.explainCreationFailure(penName));
        PenUnderCheck made = new PenUnderCheck(pen, null);
        try {
            float min = pen.getMinSettingValue();
            float max = pen.getMaxSettingValue();
            if (Float.isFinite(min) && Float.isFinite(max) && min <= max) {
                pen.setSize(Math.max(min, Math.min(max, 7.0f)));
            }
            pen.setColor(INK);
            made.newBitmap(width, height);
        } catch (CheckFailure | RuntimeException e) {
            made.close();
            throw e;
        }
        return made;
    }

    PenUnderCheck create() throws CheckFailure {
        return create(WIDTH, HEIGHT);
    }

    /** The bundled traces (or those of --traces), then the check's own strokes. */
    List<Stroke> strokes() throws CheckFailure {
        if (strokes != null) return strokes;
        List<Stroke> all = new ArrayList<>();
        for (Path trace : traces) {
            try {
                all.add(Stroke.of(trace.getFileName().toString(), StrokeTrace.read(trace)));
            } catch (StrokeTrace.FormatException e) {
                throw new CheckFailure("trace " + trace + ": " + e.getMessage());
            }
        }
        all.addAll(ownStrokes());
        strokes = Collections.unmodifiableList(all);
        return strokes;
    }

    /** A dot, a pen held still, a fast zig-zag and a stroke that leaves the canvas. */
    static List<Stroke> ownStrokes() {
        List<Stroke> own = new ArrayList<>();
        own.add(Stroke.through("a dot", 8, new float[] {400, 200}, new float[] {400, 200}));
        float[][] still = new float[30][];
        for (int i = 0; i < still.length; i++) still[i] = new float[] {250, 150};
        own.add(Stroke.through("a pen held still", 8, still));
        float[][] zigzag = new float[40][];
        for (int i = 0; i < zigzag.length; i++) zigzag[i] = new float[] {60 + i * 17, i % 2 == 0 ? 60 : 340};
        own.add(Stroke.through("a fast zig-zag", 2, zigzag));
        float[][] leaving = new float[30][];
        for (int i = 0; i < leaving.length; i++) leaving[i] = new float[] {700 + i * 8, 300 + i * 6};
        own.add(Stroke.through("a stroke leaving the canvas", 8, leaving));
        return own;
    }

    /** The bundled traces in folder, by name. */
    static List<Path> tracesIn(Path folder) {
        List<Path> found = new ArrayList<>();
        try (var files = Files.list(folder)) {
            files.filter(p -> p.getFileName().toString().endsWith(".trace")).sorted().forEach(found::add);
        } catch (IOException e) {
            return found;
        }
        return found;
    }
}
