package com.orvane.android.sdk.pen.tools.check;

import com.orvane.android.sdk.pen.pen.KelvoPen;
import java.util.Locale;

/**
 * settings: size and colour read back as set; a size outside the pen's own
 * range (or not a number) is refused or clamped into it, never taken as it
 * is; advanced settings read back after they are taken and stay as they were
 * when refused.
 */
final class SettingsCheck implements Check {
    private static final int COLOR = 0x80336699;

    @Override
    public String name() {
        return "settings";
    }

    @Override
    public String summary() {
        return "size, colour and advanced settings read back; sizes outside the range are refused or clamped";
    }

    @Override
    public Verdict run(Checker c) throws CheckFailure {
        try (PenUnderCheck under = c.create()) {
            KelvoPen pen = under.pen();
            float min = pen.getMinSettingValue();
            float max = pen.getMaxSettingValue();
            float mid = (min + max) / 2;
            if (!pen.setSize(mid)) return Verdict.fail("setSize(" + mid + ") refused a size inside the range");
            if (Math.abs(pen.getSize() - mid) > 1e-4f * Math.max(1, mid)) {
                return Verdict.fail("setSize(" + mid + ") reads back as " + pen.getSize());
            }
            float[] outside = {max * 2 + 1, min - 1, -5, Float.NaN, Float.POSITIVE_INFINITY, 0};
            for (float v : outside) {
                if (v >= min && v <= max) continue;
                pen.setSize(mid);
                boolean taken = pen.setSize(v);
                float now = pen.getSize();
                if (!(now >= min && now <= max)) {
                    return Verdict.fail(String.format(Locale.ROOT, "setSize(%s) %s and the size reads %s, outside the "
                            + "pen's range %s to %s: refuse it or clamp it", v, taken ? "was taken" : "was refused",
                            now, min, max));
                }
                if (!taken && now != mid) {
                    return Verdict.fail("setSize(" + v + ") was refused yet changed the size to " + now);
                }
            }
            if (!pen.setColor(COLOR)) return Verdict.fail("setColor refused #80336699");
            if (pen.getColor() != COLOR) {
                return Verdict.fail(String.format(Locale.ROOT, "setColor(#%08X) reads back as #%08X", COLOR,
                        pen.getColor()));
            }
            String before = pen.getAdvancedSetting();
            for (String setting : new String[] {"3;", "", "not;a;number;", "\u00ff\u0001;;;"}) {
                boolean taken = pen.setAdvancedSetting(setting);
                String now = pen.getAdvancedSetting();
                if (taken && now == null) return Verdict.fail("setAdvancedSetting(\"" + setting + "\") was taken "
                        + "but getAdvancedSetting gives null");
                if (!taken && !java.util.Objects.equals(now, before)) {
                    return Verdict.fail("setAdvancedSetting(\"" + setting + "\") was refused yet changed the setting "
                            + "from \"" + before + "\" to \"" + now + "\"");
                }
                before = now;
            }
            return Verdict.pass(String.format(Locale.ROOT, "size %s to %s, colour and advanced settings read back",
                    min, max));
        }
    }
}
