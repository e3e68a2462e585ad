package android.graphics;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;

/**
 * An ARGB_8888 bitmap, as the platform's graphics package has it: pixels are
 * 0xAARRGGBB ints, not premultiplied, row after row.
 *
 * <p>As on a device, the pixels live in native memory (a direct buffer in the
 * platform's byte order), so native code reads and writes them in place while
 * it holds the bitmap. {@link #recycle()} gives them up; a recycled bitmap
 * cannot be handed to native code and its pixel accessors throw.
 */
public final class Bitmap {
    /** Pixel formats; only the one the toolkit uses. */
    public enum Config {
        ARGB_8888
    }

    private final int mWidth;
    private final int mHeight;
    private final Config mConfig;
    // Read by native code (field names are part of the native contract).
    private ByteBuffer mBuffer;
    private IntBuffer mPixels;

    private Bitmap(int width, int height, Config config) {
        mWidth = width;
        mHeight = height;
        mConfig = config;
        mBuffer = ByteBuffer.allocateDirect(width * height * 4).order(ByteOrder.nativeOrder());
        mPixels = mBuffer.asIntBuffer();
    }

    /** A new bitmap of transparent black pixels. */
    public static Bitmap createBitmap(int width, int height, Config config) {
        if (config == null) throw new NullPointerException("config is null");
        if (width <= 0 || height <= 0) throw new IllegalArgumentException("width and height must be > 0");
        if ((long) width * height * 4 > Integer.MAX_VALUE) throw new IllegalArgumentException("bitmap too large");
        return new Bitmap(width, height, config);
    }

    public int getWidth() {
        return mWidth;
    }

    public int getHeight() {
        return mHeight;
    }

    public Config getConfig() {
        return mConfig;
    }

    public int getPixel(int x, int y) {
        checkPixel(x, y);
        return mPixels.get(y * mWidth + x);
    }

    public void setPixel(int x, int y, int color) {
        checkPixel(x, y);
        mPixels.put(y * mWidth + x, color);
    }

    /**
     * Copies the width x height area at (x, y) into pixels, row r of it
     * starting at offset + r * stride.
     */
    public void getPixels(int[] pixels, int offset, int stride, int x, int y, int width, int height) {
        checkRecycled("getPixels");
        if (pixels == null) throw new NullPointerException("pixels is null");
        if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > mWidth || y + height > mHeight) {
            throw new IllegalArgumentException("area outside the bitmap");
        }
        if (Math.abs(stride) < width) throw new IllegalArgumentException("abs(stride) must be >= width");
        for (int row = 0; row < height; row++) {
            int start = offset + row * stride;
            if (start < 0 || start + width > pixels.length) throw new ArrayIndexOutOfBoundsException(start);
            for (int column = 0; column < width; column++) {
                pixels[start + column] = mPixels.get((y + row) * mWidth + x + column);
            }
        }
    }

    public void eraseColor(int color) {
        checkRecycled("eraseColor");
        for (int i = 0; i < mWidth * mHeight; i++) mPixels.put(i, color);
    }

    /** Gives the pixels up; later pixel access throws. */
    public void recycle() {
        mBuffer = null;
        mPixels = null;
    }

    public boolean isRecycled() {
        return mBuffer == null;
    }

    private void checkRecycled(String operation) {
        if (mBuffer == null) throw new IllegalStateException("Can't call " + operation + "() on a recycled bitmap");
    }

    private void checkPixel(int x, int y) {
        checkRecycled("pixel access");
        if (x < 0 || x >= mWidth) throw new IllegalArgumentException("x must be >= 0 and < bitmap.width()");
        if (y < 0 || y >= mHeight) throw new IllegalArgumentException("y must be >= 0 and < bitmap.height()");
    }
}
