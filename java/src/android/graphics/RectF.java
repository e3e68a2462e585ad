package android.graphics;

/**
 * A rectangle of float edges, as the platform's graphics package has it: the
 * bridge writes update rectangles into one and returns stroke rectangles as
 * new ones.
 */
public class RectF {
    public float left;
    public float top;
    public float right;
    public float bottom;

    public RectF() {}

    public RectF(float left, float top, float right, float bottom) {
        this.left = left;
        this.top = top;
        this.right = right;
        this.bottom = bottom;
    }

    public final float width() {
        return right - left;
    }

    public final float height() {
        return bottom - top;
    }

    public final boolean isEmpty() {
        return left >= right || top >= bottom;
    }

    public void set(float left, float top, float right, float bottom) {
        this.left = left;
        this.top = top;
        this.right = right;
        this.bottom = bottom;
    }

    @Override
    public boolean equals(Object other) {
        if (this == other) return true;
        if (!(other instanceof RectF)) return false;
        RectF r = (RectF) other;
        return Float.compare(left, r.left) == 0 && Float.compare(top, r.top) == 0
                && Float.compare(right, r.right) == 0 && Float.compare(bottom, r.bottom) == 0;
    }

    @Override
    public int hashCode() {
        int h = Float.floatToIntBits(left);
        h = 31 * h + Float.floatToIntBits(top);
        h = 31 * h + Float.floatToIntBits(right);
        return 31 * h + Float.floatToIntBits(bottom);
    }

    @Override
    public String toString() {
        return "RectF(" + left + ", " + top + ", " + right + ", " + bottom + ")";
    }
}
