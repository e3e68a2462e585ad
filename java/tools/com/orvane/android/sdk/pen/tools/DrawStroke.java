package com.orvane.android.sdk.pen.tools;

import android.graphics.Bitmap;
import android.graphics.RectF;
import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.view.KelvoMotionEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;

/**
 * Draws a handwritten-looking stroke with a pen plug-in through the Java
 * pen's natives, as an application would: the pen is created by its pen name,
 * given a Java bitmap, and fed motion events (a down, moves carrying batched
 * samples, an up); after the up the stroke is in the bitmap, which is saved
 * as a PNG.
 *
 * <pre>
 * java -Djava.library.path=LIB -cp KelvoPen.jar:KelvoPenTools.jar \
 *     com.orvane.android.sdk.pen.tools.DrawStroke [output.png] [pen suffix, default InkPen]
 * </pre>
 *
 * The stroke is sampled at 240 Hz and delivered four samples an event.
 */
public final class DrawStroke {
    private static final String PEN_NAME_PREFIX = "com.orvane.android.sdk.pen.pen.preload.";
    private static final int WIDTH = 640;
    private static final int HEIGHT = 320;
    private static final int PAPER = 0xFFFFFFFF;
    private static final int INK = 0xFF1E4FC8;

    private DrawStroke() {}

    public static void main(String[] args) throws IOException {
        String output = args.length > 0 ? args[0] : "stroke.png";
        String style = args.length > 1 ? args[1] : "InkPen";

        Bitmap bitmap = Bitmap.createBitmap(WIDTH, HEIGHT, Bitmap.Config.ARGB_8888);
        bitmap.eraseColor(PAPER);
        int events = 0;
        RectF touched = null;
        try (KelvoPen pen = KelvoPenManager.createPen(PEN_NAME_PREFIX + style)) {
            if (pen == null) {
                System.err.println("no pen named " + PEN_NAME_PREFIX + style);
                System.exit(1);
                return;
            }
            pen.setColor(INK);
            pen.setSize(7.0f);
            if (!pen.setBitmap(bitmap)) {
                System.err.println("the pen does not draw into bitmaps: " + style);
                System.exit(1);
                return;
            }
            float[][] samples = signatureStroke();
            long downTime = 5000;
            int next = 0;
            while (next < samples.length) {
                int count = next == 0 ? 1 : Math.min(4, samples.length - next);
                int action = next == 0 ? KelvoMotionEvent.ACTION_DOWN
                        : (next + count == samples.length ? KelvoMotionEvent.ACTION_UP : KelvoMotionEvent.ACTION_MOVE);
                float[] first = samples[next];
                KelvoMotionEvent event = KelvoMotionEvent.obtain(downTime, downTime + (long) first[0], action,
                        first[1], first[2], first[3], 0.0f, 0.0f, KelvoMotionEvent.TOOL_TYPE_STYLUS);
                for (int i = 1; i < count; i++) {
                    float[] s = samples[next + i];
                    event.addBatch(downTime + (long) s[0], s[1], s[2], s[3]);
                }
                next += count;
                RectF update = new RectF();
                if (!pen.draw(event, update, bitmap)) {
                    System.err.println("draw failed at event " + events);
                    System.exit(1);
                    return;
                }
                event.recycle();
                events++;
                if (!update.isEmpty()) {
                    if (touched == null) {
                        touched = new RectF(update.left, update.top, update.right, update.bottom);
                    } else {
                        touched.set(Math.min(touched.left, update.left), Math.min(touched.top, update.top),
                                Math.max(touched.right, update.right), Math.max(touched.bottom, update.bottom));
                    }
                }
            }
        }

        int[] pixels = new int[WIDTH * HEIGHT];
        bitmap.getPixels(pixels, 0, WIDTH, 0, 0, WIDTH, HEIGHT);
        int inked = 0;
        for (int p : pixels) {
            if (p != PAPER) inked++;
        }
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
        image.setRGB(0, 0, WIDTH, HEIGHT, pixels, 0, WIDTH);
        File file = new File(output);
        if (!ImageIO.write(image, "png", file)) {
            System.err.println("could not write " + output);
            System.exit(1);
        }
        System.out.println("pen: " + PEN_NAME_PREFIX + style);
        System.out.println("events: " + events + ", pens left: " + KelvoPenManager.getPenCount());
        System.out.println("stroke bounds: " + touched);
        System.out.println("inked pixels: " + inked + " of " + (WIDTH * HEIGHT));
        System.out.println("picture: " + file.getPath());
        if (inked == 0) System.exit(1);
    }

    // {time ms, x, y, pressure} at 240 Hz: a looping, signature-like curve
    // with a pressure ramp up and down.
    private static float[][] signatureStroke() {
        int count = 720;
        float[][] samples = new float[count][];
        for (int i = 0; i < count; i++) {
            float t = (float) i / (count - 1);
            double turn = 2.0 * Math.PI;
            float x = (float) (WIDTH * (0.08 + 0.84 * t) + 28.0 * Math.sin(t * turn * 7.0));
            float y = (float) (HEIGHT * 0.5 - HEIGHT * 0.22 * Math.sin(t * turn * 3.5) + 22.0 * Math.cos(t * turn * 7.0));
            float pressure = (float) (0.25 + 0.75 * Math.sin(Math.min(1.0, t * 1.15) * Math.PI));
            samples[i] = new float[] {i * 1000 / 240, x, y, pressure};
        }
        return samples;
    }
}
