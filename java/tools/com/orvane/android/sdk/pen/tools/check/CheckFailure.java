package com.orvane.android.sdk.pen.tools.check;

/** A step of a check that could not be done: the check fails with this reason. */
final class CheckFailure extends Exception {
    private static final long serialVersionUID = 1L;

    CheckFailure(String reason) {
        super(reason);
    }
}
