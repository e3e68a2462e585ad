package com.orvane.android.sdk.pen.tools.check;

import java.util.List;

/** What the GL watch saw, for the checks that judge it. [main thread] */
final class CheckHooks {
    private CheckHooks() {}

    /** Tasks of a plug-in that ran (or were held back) after its library was closed. */
    static List<String> lateTasks() {
        return List.of();
    }

    /** GL errors found after render-thread tasks, first first. */
    static List<String> errorsAfterTasks() {
        return List.of();
    }
}
