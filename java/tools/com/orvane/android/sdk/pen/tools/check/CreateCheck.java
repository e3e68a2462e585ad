package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.pen.KelvoPen;
import com.orvane.android.sdk.pen.pen.KelvoPenManager;
import com.orvane.android.sdk.pen.tools.PluginFiles;

/**
 * create: the registry makes the pen by name, and its size range is one a
 * settings panel can offer (finite, not empty).
 */
final class CreateCheck implements Check {
    @Override
    public String name() {
        return "create";
    }

    @Override
    public String summary() {
        return "the registry makes the pen by name; its size range is finite and not empty";
    }

    @Override
    public Verdict run(Checker c) {
        KelvoPen pen = KelvoPenManager.createPen(c.penName());
        if (pen == null) return Verdict.fail(PluginFiles.explainCreationFailure(c.penName()));
        try {
            float min = pen.getMinSettingValue();
            float max = pen.getMaxSettingValue();
            if (!Float.isFinite(min) || !Float.isFinite(max)) {
                return Verdict.fail("the size range is not finite: " + min + " to " + max);
            }
            if (min > max) return Verdict.fail("the size range is empty: " + min + " to " + max);
            if (max <= 0) return Verdict.fail("the size range holds no size above 0: " + min + " to " + max);
            return Verdict.pass("made by name; sizes " + min + " to " + max);
        } finally {
            pen.close();
        }
    }
}
