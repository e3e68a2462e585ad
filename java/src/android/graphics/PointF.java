package android.graphics;

/** A point of float coordinates, as the platform's graphics package has it. */
public class PointF {
    public float x;
    public float y;

    public PointF() {}

    public PointF(float x, float y) {
        this.x = x;
        this.y = y;
    }

    public final void set(float x, float y) {
        this.x = x;
        this.y = y;
    }

    @Override
    public String toString() {
        return "PointF(" + x + ", " + y + ")";
    }
}
