package com.orvane.android.sdk.pen.pen;

import android.graphics.Bitmap;
import android.graphics.PointF;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.util.ArrayList;

/**
 * A native pen, owning its handle: made by {@link KelvoPenManager#createPen},
 * ended once by {@link #close()}. After close every call answers its failure
 * value (false, 0, null), as it does for a handle the native side does not
 * know.
 *
 * <p>Drawing: give the pen a bitmap to draw into with {@link #setBitmap}, then
 * pass every motion event to {@link #draw}; the update rectangle of each is
 * written into the rect argument, and after the up event the finished stroke
 * is in the bitmap passed with it.
 *
 * <p>One thread uses a pen at a time.
 */
public final class KelvoPen implements AutoCloseable {
    static {
        KelvoPenManager.ensureLoaded();
    }

    private long mHandle;

    KelvoPen(long handle) {
        mHandle = handle;
    }

    /** The native handle; 0 once closed. */
    public synchronized long getHandle() {
        return mHandle;
    }

    public synchronized boolean isClosed() {
        return mHandle == 0;
    }

    /** Destroys the native pen; later calls do nothing. */
    @Override
    public synchronized void close() {
        if (mHandle == 0) return;
        long handle = mHandle;
        mHandle = 0;
        KelvoPenManager.native_destroyPen(handle);
    }

    public boolean draw(KelvoMotionEvent event, RectF updateRect, Bitmap bitmap) {
        return native_draw(getHandle(), event, updateRect, bitmap);
    }

    public boolean redraw(KelvoMotionEvent event, RectF updateRect, Bitmap bitmap) {
        return native_redraw(getHandle(), event, updateRect, bitmap);
    }

    public boolean drawPreview(KelvoMotionEvent event, RectF updateRect, Bitmap bitmap) {
        return native_preview_draw(getHandle(), event, updateRect, bitmap);
    }

    public boolean redrawPreview(KelvoMotionEvent event, RectF updateRect, Bitmap bitmap) {
        return native_preview_redraw(getHandle(), event, updateRect, bitmap);
    }

    public boolean setBitmap(Bitmap bitmap) {
        return native_setBitmap(getHandle(), bitmap);
    }

    public boolean setReferenceBitmap(Bitmap bitmap) {
        return native_setReferenceBitmap(getHandle(), bitmap);
    }

    public boolean setDepthMapBitmap(Bitmap bitmap) {
        return native_setDepthMapBitmap(getHandle(), bitmap);
    }

    public boolean setPreviewBitmap(Bitmap bitmap) {
        return native_preview_setBitmap(getHandle(), bitmap);
    }

    public boolean setPreviewReferenceBitmap(Bitmap bitmap) {
        return native_preview_setReferenceBitmap(getHandle(), bitmap);
    }

    public boolean setPreviewDepthMapBitmap(Bitmap bitmap) {
        return native_preview_setDepthMapBitmap(getHandle(), bitmap);
    }

    public boolean setSize(float size) {
        return native_setSize(getHandle(), size);
    }

    public float getSize() {
        return native_getSize(getHandle());
    }

    public float getMinSettingValue() {
        return native_getMinSettingValue(getHandle());
    }

    public float getMaxSettingValue() {
        return native_getMaxSettingValue(getHandle());
    }

    public boolean setColor(int color) {
        return native_setColor(getHandle(), color);
    }

    public int getColor() {
        return native_getColor(getHandle());
    }

    public boolean setCurveEnabled(boolean enabled) {
        return native_setCurveEnabled(getHandle(), enabled);
    }

    public boolean isCurveEnabled() {
        return native_isCurveEnabled(getHandle());
    }

    public boolean setEraserEnabled(boolean enabled) {
        return native_setEraserEnabled(getHandle(), enabled);
    }

    public boolean isEraserEnabled() {
        return native_isEraserEnabled(getHandle());
    }

    public boolean setScreenResolution(int width, int height) {
        return native_setScreenResolution(getHandle(), width, height);
    }

    public RectF getStrokeRect(PointF[] points, float[] pressures, int[] timestamps, float size, boolean flag,
            String text) {
        return native_getStrokeRect(getHandle(), points, pressures, timestamps, size, flag, text);
    }

    public boolean setAdvancedSetting(String setting) {
        return native_setAdvancedSetting(getHandle(), setting);
    }

    public String getAdvancedSetting() {
        return native_getAdvancedSetting(getHandle());
    }

    public boolean getPenAttribute(int attribute) {
        return native_getPenAttribute(getHandle(), attribute);
    }

    public ArrayList<Object> command(int command, ArrayList<Object> arguments) {
        return native_command(getHandle(), command, arguments);
    }

    public boolean setParticleDensity(int density) {
        return native_setParticleDensity(getHandle(), density);
    }

    public int getParticleDensity() {
        return native_getParticleDensity(getHandle());
    }

    public boolean setParticleSize(float size) {
        return native_setParticleSize(getHandle(), size);
    }

    public float getParticleSize() {
        return native_getParticleSize(getHandle());
    }

    public boolean setFixedWidth(float width) {
        return native_setFixedWidth(getHandle(), width);
    }

    public float getFixedWidth() {
        return native_getFixedWidth(getHandle());
    }

    public boolean setFixedWidthEnabled(boolean enabled) {
        return native_setFixedWidthEnabled(getHandle(), enabled);
    }

    public boolean isFixedWidthEnabled() {
        return native_isFixedWidthEnabled(getHandle());
    }

    // The natives, in the order the library registers them.
    static native boolean native_draw(long handle, KelvoMotionEvent event, RectF rect, Bitmap bitmap);

    static native boolean native_redraw(long handle, KelvoMotionEvent event, RectF rect, Bitmap bitmap);

    static native boolean native_setBitmap(long handle, Bitmap bitmap);

    static native boolean native_setReferenceBitmap(long handle, Bitmap bitmap);

    static native boolean native_setDepthMapBitmap(long handle, Bitmap bitmap);

    static native boolean native_setSize(long handle, float size);

    static native float native_getSize(long handle);

    static native float native_getMinSettingValue(long handle);

    static native float native_getMaxSettingValue(long handle);

    static native boolean native_setColor(long handle, int color);

    static native int native_getColor(long handle);

    static native boolean native_setCurveEnabled(long handle, boolean enabled);

    static native boolean native_isCurveEnabled(long handle);

    static native boolean native_setEraserEnabled(long handle, boolean enabled);

    static native boolean native_isEraserEnabled(long handle);

    static native boolean native_setScreenResolution(long handle, int width, int height);

    static native RectF native_getStrokeRect(long handle, PointF[] points, float[] pressures, int[] timestamps,
            float size, boolean flag, String text);

    static native boolean native_setAdvancedSetting(long handle, String setting);

    static native String native_getAdvancedSetting(long handle);

    static native boolean native_getPenAttribute(long handle, int attribute);

    static native ArrayList<Object> native_command(long handle, int command, ArrayList<Object> arguments);

    static native boolean native_close();

    static native boolean native_preview_draw(long handle, KelvoMotionEvent event, RectF rect, Bitmap bitmap);

    static native boolean native_preview_redraw(long handle, KelvoMotionEvent event, RectF rect, Bitmap bitmap);

    static native boolean native_preview_setBitmap(long handle, Bitmap bitmap);

    static native boolean native_preview_setReferenceBitmap(long handle, Bitmap bitmap);

    static native boolean native_preview_setDepthMapBitmap(long handle, Bitmap bitmap);

    static native boolean native_setParticleDensity(long handle, int density);

    static native int native_getParticleDensity(long handle);

    static native boolean native_setParticleSize(long handle, float size);

    static native float native_getParticleSize(long handle);

    static native boolean native_setFixedWidth(long handle, float width);

    static native float native_getFixedWidth(long handle);

    static native boolean native_setFixedWidthEnabled(long handle, boolean enabled);

    static native boolean native_isFixedWidthEnabled(long handle);
}
