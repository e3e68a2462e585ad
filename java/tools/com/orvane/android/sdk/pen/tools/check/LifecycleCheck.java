package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.tools.PenTable;
import com.orvane.android.sdk.pen.tools.PluginFiles;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * lifecycle: three times over, a pen is made, given a bitmap, draws a stroke
 * and is destroyed; after its last pen the registry closes the library, and
 * nothing of the plug-in runs after that.
 */
final class LifecycleCheck implements Check {
    static final int ROUNDS = 3;
    // How long late work of a destroyed pen is given to show itself.
    private static final long LATE_WORK_MS = 300;

    @Override
    public String name() {
        return "lifecycle";
    }

    @Override
    public String summary() {
        return "create, bitmap, stroke, destroy, three times; the library is closed after its last pen";
    }

    @Override
    public Verdict run(Checker c) throws CheckFailure, InterruptedException {
        String file = c.pluginFile();
        if (file == null) throw new CheckFailure(PluginFiles.explainCreationFailure(c.penName()));
        Stroke stroke = Checker.ownStrokes().get(2);
        String kept = null;
        for (int round = 1; round <= ROUNDS; round++) {
            PenCheck.step("round " + round + ": making, drawing with and destroying a pen");
            try (PenUnderCheck pen = c.create()) {
                pen.draw(stroke);
            }
            PenCheck.step("round " + round + ": after the pen was destroyed");
            Thread.sleep(LATE_WORK_MS);
            if (!PluginFiles.awaitRenderWork(10000)) {
                return Verdict.fail("round " + round + ": the render thread finished no task for 10 s after the "
                        + "pen was destroyed");
            }
            List<String> late = CheckHooks.lateTasks();
            if (!late.isEmpty()) return Verdict.fail("round " + round + ": " + late.get(0));
            if (mapped(file)) {
                kept = whyKept(Path.of(file));
                if (kept == null) {
                    return Verdict.fail("round " + round + ": " + file + " is still mapped after its last pen was "
                            + "destroyed and the render thread ran what it left");
                }
            }
        }
        if (kept != null) return Verdict.warn(PenTable.fileOf(PenTable.libraryOf(c.penName())) + " cannot be unloaded: " + kept);
        return Verdict.pass(ROUNDS + " rounds; the library was closed after each last pen");
    }

    static boolean mapped(String file) {
        return PluginFiles.mappedLibraries().contains(Path.of(file));
    }

    // What keeps the loader from unmapping a library, or null when nothing it can tell.
    private static String whyKept(Path file) {
        PluginFiles.Facts facts = PluginFiles.inspect(file);
        List<String> causes = new ArrayList<>();
        if (facts.nodelete) causes.add("it is linked with -z nodelete (DF_1_NODELETE)");
        if (!facts.unique.isEmpty()) {
            causes.add("it defines unique symbols, which the loader never unmaps ("
                    + String.join(", ", facts.unique.subList(0, Math.min(3, facts.unique.size())))
                    + "; inline functions' static locals or template statics, made unique by the compiler: build "
                    + "with -fno-gnu-unique or hidden visibility)");
        }
        return causes.isEmpty() ? null : String.join("; ", causes);
    }
}
