package com.orvane.android.sdk.pen.tools.check;

/**
 * One rule of the host's contract that kelvo-pen-check judges a plug-in by.
 * run is called in a process of its own (or, with --in-process, one after
 * another in one process), on its main thread, which plays the toolkit's UI
 * thread; a crash or a hang in it is the runner's to report.
 */
interface Check {
    /** The check's name on the command line and in the table. */
    String name();

    /** One line for --list. */
    String summary();

    Verdict run(Checker checker) throws Exception;
}
