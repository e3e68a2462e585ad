package com.orvane.android.sdk.pen.tools;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * The registry's table of pen names: a pen of a row is made by the plug-in
 * file "libKelvo" + the row's library name + ".so", and no other name can be
 * created. Which rows the package ships a plug-in for is read from the jar
 * (shipped-plugins.txt, written by the build); the others are free for
 * plug-in authors.
 *
 * [any thread] Immutable.
 */
public final class PenTable {
    public static final String PEN_NAME_PREFIX = "com.orvane.android.sdk.pen.pen.preload.";

    // {pen name suffix, library name}, in the registry's order.
    private static final String[][] ROWS = {
        {"Eraser", "Eraser"}, {"DefaultPen", "DefaultPen"}, {"AirBrushPen", "AirBrushPen"},
        {"BrushPen", "BrushPen"}, {"Crayon2", "Crayon2"}, {"FountainPen", "FountainPen"},
        {"InkPen", "InkPen"}, {"InkPen2", "InkPen2"}, {"Marker2", "Marker2"}, {"ObliquePen", "ObliquePen"},
        {"Pencil2", "Pencil2"}, {"Pencil3", "Pencil3"}, {"SelectPen", "SelectPen"},
        {"WaterColorBrush", "WaterColorBrush"}, {"Beautify", "Beautify"}, {"Brush", "Brush"},
        {"ChineseBrush", "ChineseBrush"}, {"Crayon", "Crayon"}, {"MagicPen", "MagicPen"},
        {"VerandelCalligraphyPen", "VerandelCalligraphyPen"}, {"VerandelFountainPen", "VerandelFountainPen"},
        {"Pencil", "Pencil"}, {"Marker", "Marker"}, {"OilBrush3", "OilBrush3"}, {"Smudge", "Smudge"},
        {"ColoredPencil", "ColoredPencil"}, {"MosaicPen", "MosaicPen"}, {"Marker3", "Marker3"},
        {"Marker4", "Marker4"}, {"TriangleMosaicPen", "TriangleMosaicPen"}, {"BlurPen", "BlurPen"},
        {"PatternImagePen", "PatternImagePen"}, {"StraightMarker", "Marker3"},
        {"StraightHighlighter", "Marker4"},
    };

    private static final Set<String> SHIPPED = readShipped();

    private PenTable() {}

    /** The short name of a pen name (the part after the prefix), or the name itself. */
    public static String shortName(String penName) {
        return penName.startsWith(PEN_NAME_PREFIX) ? penName.substring(PEN_NAME_PREFIX.length()) : penName;
    }

    /** The full pen name of a short one; a name with a dot is taken as full. */
    public static String fullName(String name) {
        return name.indexOf('.') >= 0 ? name : PEN_NAME_PREFIX + name;
    }

    /** The library name of the pen's row, or null when the name is no row. */
    public static String libraryOf(String penName) {
        String full = fullName(penName);
        for (String[] row : ROWS) {
            if (full.equals(PEN_NAME_PREFIX + row[0])) return row[1];
        }
        return null;
    }

    /** The plug-in file name of a library name. */
    public static String fileOf(String library) {
        return "libKelvo" + library + ".so";
    }

    /** The short pen names whose rows use library (one, or two for a shared library). */
    public static List<String> rowsOf(String library) {
        List<String> names = new ArrayList<>();
        for (String[] row : ROWS) {
            if (row[1].equals(library)) names.add(row[0]);
        }
        return names;
    }

    /** The library names the package ships a plug-in for. */
    public static Set<String> shipped() {
        return SHIPPED;
    }

    /** The library names of the rows the package ships no plug-in for, in table order. */
    public static List<String> free() {
        Set<String> free = new LinkedHashSet<>();
        for (String[] row : ROWS) {
            if (!SHIPPED.contains(row[1])) free.add(row[1]);
        }
        return new ArrayList<>(free);
    }

    /** "rows the package ships no plug-in for: ...", for messages that name the free rows. */
    public static String freeRows() {
        return "rows the package ships no plug-in for: " + String.join(", ", free());
    }

    private static Set<String> readShipped() {
        Set<String> names = new LinkedHashSet<>();
        try (InputStream in = PenTable.class.getResourceAsStream("shipped-plugins.txt")) {
            if (in == null) return Collections.emptySet();
            BufferedReader reader = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8));
            for (String line; (line = reader.readLine()) != null;) {
                line = line.trim();
                if (line.startsWith("Kelvo")) names.add(line.substring("Kelvo".length()));
            }
        } catch (IOException e) {
            return Collections.emptySet();
        }
        return Collections.unmodifiableSet(names);
    }
}
