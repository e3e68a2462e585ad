package com.orvane.android.sdk.pen.tools.check;

import java.util.Arrays;
import java.util.List;

/**
 * What the GL watch (GLWatch) saw, for the checks that judge it besides the
 * GL checks themselves: every pen a check makes is watched from its making
 * on, its plug-in's tasks guarded against running after the library is
 * closed. Without the watch (no preload, no GL) the lists are empty.
 *
 * [main thread]
 */
final class CheckHooks {
    private CheckHooks() {}

    /**
     * Called by Checker.create once a pen of pluginFile is made: starts the
     * watch if no check did (errors only, no state comparison), and guards
     * the plug-in as it is mapped now.
     */
    static void penCreated(String pluginFile) {
        if (!GLWatch.available()) return;
        if (!GLWatch.watching()) GLWatch.begin(false);
        if (pluginFile != null) GLWatch.guardPlugin(pluginFile);
    }

    /** Tasks of a plug-in that were due to run (and were held back) after its library was closed. */
    static List<String> lateTasks() {
        return GLWatch.available() ? Arrays.asList(GLWatch.lateTasks()) : List.of();
    }

    /** GL errors found after render-thread tasks, first first. */
    static List<String> errorsAfterTasks() {
        return GLWatch.available() ? Arrays.asList(GLWatch.errorsAfterTasks()) : List.of();
    }
}
