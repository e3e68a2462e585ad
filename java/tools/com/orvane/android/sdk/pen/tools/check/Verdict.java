package com.orvane.android.sdk.pen.tools.check;

/** A check's result and its one line of reason. [any thread] Immutable. */
final class Verdict {
    enum Status { PASS, WARN, FAIL, SKIP }

    final Status status;
    final String reason;

    private Verdict(Status status, String reason) {
        this.status = status;
        this.reason = reason.replace('\n', ' ').replace('\t', ' ');
    }

    static Verdict pass(String why) {
        return new Verdict(Status.PASS, why);
    }

    static Verdict warn(String why) {
        return new Verdict(Status.WARN, why);
    }

    static Verdict fail(String why) {
        return new Verdict(Status.FAIL, why);
    }

    static Verdict skip(String why) {
        return new Verdict(Status.SKIP, why);
    }

    static Verdict of(Status status, String why) {
        return new Verdict(status, why);
    }

    String label() {
        return status.name().toLowerCase(java.util.Locale.ROOT);
    }
}
