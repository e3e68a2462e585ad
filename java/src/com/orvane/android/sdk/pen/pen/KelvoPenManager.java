package com.orvane.android.sdk.pen.pen;

/**
 * Creates the toolkit's pens by name. Loading this class loads the native
 * library, which registers the natives of this class and of {@link KelvoPen}.
 *
 * <pre>
 * try (KelvoPen pen = KelvoPenManager.createPen("com.orvane.android.sdk.pen.pen.preload.InkPen")) {
 *     pen.setBitmap(bitmap);
 *     ...
 * }
 * </pre>
 *
 * Pens are created and closed on one thread at a time: the native pen count
 * is not locked.
 */
public final class KelvoPenManager {
    static {
        System.loadLibrary("KelvoPenCommon");
    }

    private KelvoPenManager() {}

    /** A new pen of the named style, or null when none can be made. */
    public static KelvoPen createPen(String penName) {
        long handle = native_createPen(penName);
        return handle == 0 ? null : new KelvoPen(handle);
    }

    /** Pens created minus pens destroyed through the natives. */
    public static int getPenCount() {
        return native_getPenCount();
    }

    /** Reaches pens created afterwards. */
    public static void setPenAntiAliasEnabled(boolean enabled) {
        native_setPenAntiAliasEnabled(enabled);
    }

    // Runs the static initialiser (the library load) for classes that need the natives.
    static void ensureLoaded() {}

    static native long native_createPen(String penName);

    static native boolean native_destroyPen(long handle);

    static native int native_getPenCount();

    static native void native_setPenAntiAliasEnabled(boolean enabled);
}
