// Times the input pipeline per move event of 8 historical samples and the
// current one: PenKalmanFilter::transformPenEvent, and PointBeautifier::OnTouch
// plus GetResult, each against a reference in this binary that does the same
// arithmetic, in the same order, on plain floats and doubles (no MotionEvent,
// no containers). Before anything is timed, main() runs both over the same
// strokes and requires bit-identical outputs, so the pairs time the same work.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "filter/PenKalmanFilter.h"
#include "filter/PointBeautifier.h"
#include "platform/MotionEvent.h"

namespace {

using Kelvo::MotionEvent;

// Each move event carries kHistory historical samples plus the current one, so kSamples is 9 and
// every output count below is per 9 samples.
constexpr int kHistory = 8;
constexpr int kSamples = kHistory + 1;
// The benchmarks cycle through these 2048 events and wrap back to event 0 after the last.
constexpr int kStrokeEvents = 2048;
constexpr long long kDownTime = 1000000;

struct Sample {
    int64_t offset;  // from the down time
    float x, y, pressure, tilt, orientation;
};

// One stroke: a down sample, then kStrokeEvents moves of kSamples samples at
// 240 Hz (4 ms apart) along a loop with a pressure ramp.
struct Stroke {
    Sample down;
    // Flattened storage: event e owns moves[e * kSamples] through moves[e * kSamples + kSamples -
    // 1], and both the library event and the reference read that same slice.
    std::vector<Sample> moves;  // kSamples per event: historical first, current last
    std::vector<std::unique_ptr<MotionEvent>> events;
    std::unique_ptr<MotionEvent> downEvent;
};

// Only the last of the count samples becomes the pointer's coords; the earlier ones are added with
// AddBatch in order, so historical index i of the event is samples[i]. With count 1 the event has
// no history.
std::unique_ptr<MotionEvent> MakeEvent(int action, const Sample* samples, int count) {
    const MotionEvent::PointerProperties properties{0, 2};
    const Sample& c = samples[count - 1];
    MotionEvent::PointerCoords coords{};
    coords.time = kDownTime + c.offset;
    coords.orientation = c.orientation;
    coords.pressure = c.pressure;
    coords.tilt = c.tilt;
    coords.x = c.x;
    coords.y = c.y;
    auto event = std::make_unique<MotionEvent>(kDownTime, action, 1, &properties, &coords, 0, 0x4002, 0);
    for (int i = 0; i < count - 1; ++i) {
        const Sample& s = samples[i];
        event->AddBatch(kDownTime + s.offset, s.x, s.y, s.pressure, s.tilt, s.orientation, 0);
    }
    return event;
}

Stroke MakeStroke() {
    Stroke stroke;
    // Sample n lies 4 * n after the down time. For n = 0: x = 400 + 180 * cos 0 + 7 * sin 0 = 580,
    // y = 300 and pressure 0.3. Pressure stays within [0.3, 0.8], so the cap at 1 in the
    // beautifier reference never clips it.
    auto at = [](int n) {
        const float t = 0.004f * static_cast<float>(n);
        return Sample{4 * static_cast<int64_t>(n), 400.0f + 180.0f * std::cos(1.3f * t) + 7.0f * std::sin(9.0f * t),
                      300.0f + 120.0f * std::sin(2.1f * t), 0.3f + 0.5f * std::fabs(std::sin(0.7f * t)), 0.2f, 0.5f};
    };
    stroke.down = at(0);
    stroke.downEvent = MakeEvent(MotionEvent::ACTION_DOWN, &stroke.down, 1);
    for (int e = 0; e < kStrokeEvents; ++e) {
        // Indices carry on past the down sample, so times rise strictly across events: event 0
        // spans offsets 4 to 36 and event 1 spans 40 to 72.
        for (int i = 0; i < kSamples; ++i) stroke.moves.push_back(at(1 + e * kSamples + i));
        stroke.events.push_back(MakeEvent(MotionEvent::ACTION_MOVE, &stroke.moves[static_cast<size_t>(e) * kSamples], kSamples));
    }
    return stroke;
}

const Stroke& TheStroke() {
    // Built once on first use and then shared by both checks and every benchmark, so the stroke is
    // generated outside any timing.
    static const Stroke stroke = MakeStroke();
    return stroke;
}

// ---- Kalman reference: the position filter on plain arrays (column-major,
// element (r, c) at r + 4c), the other channels passed through.
struct PlainKalman {
    // q and r hold only their diagonals. x keeps four values, of which the first two are the
    // filtered position; p is the covariance.
    float q[16] = {};
    float r[16] = {};
    float x[4] = {};
    float p[16] = {};

    // Index i * 5 walks the diagonal of a 4x4 array: 0, 5, 10, 15.
    PlainKalman() {
        for (int i = 0; i < 4; ++i) {
            q[i * 5] = 0.000006f;
            r[i * 5] = 0.00020000001f;
        }
    }

    // out = a * b, column-major. The parentheses fix the float rounding order, and the comparison
    // in main requires bit-identical results.
    static void Multiply(const float* a, const float* b, float* out) {
        for (int c = 0; c < 4; ++c) {
            const float* bc = b + 4 * c;
            for (int row = 0; row < 4; ++row)
                out[row + 4 * c] = ((a[row] * bc[0] + a[row + 4] * bc[1]) + a[row + 8] * bc[2]) + a[row + 12] * bc[3];
        }
    }

    // The state starts exactly on the first measurement with the last two values at zero, and p
    // starts as the identity.
    void Reset(float zx, float zy) {
        x[0] = zx, x[1] = zy, x[2] = 0.0f, x[3] = 0.0f;
        for (int k = 0; k < 16; ++k) p[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    }

    // x is never advanced before the update, and only p grows by q. Right after Reset, p's
    // diagonal is 1.000006 and S's is 1.000206, so the gain is about 0.9998 and x moves almost all
    // the way to the measurement.
    void Step(float zx, float zy) {
        for (int k = 0; k < 16; ++k) p[k] = p[k] + q[k];
        float inverseS[16] = {};
        // Only the diagonal of p + r is inverted, and the off-diagonal terms of S do not enter the
        // gain.
        for (int i = 0; i < 4; ++i) inverseS[i * 5] = 1.0f / (p[i * 5] + r[i * 5]);
        float gain[16];
        Multiply(p, inverseS, gain);
        // The last two values are measured as zero, which pulls them toward 0 on each step.
        const float y[4] = {zx - x[0], zy - x[1], 0.0f - x[2], 0.0f - x[3]};
        float next[4];
        for (int i = 0; i < 4; ++i) {
            const float a = gain[i] * y[0];
            const float b = gain[i + 4] * y[1];
            const float c = gain[i + 8] * y[2];
            const float d = gain[i + 12] * y[3];
            next[i] = x[i] + (((a + b) + c) + d);
        }
        std::memcpy(x, next, sizeof x);
        float identityMinusGain[16];
        for (int k = 0; k < 16; ++k) identityMinusGain[k] = (k % 5 == 0 ? 1.0f : 0.0f) - gain[k];
        float product[16];
        Multiply(identityMinusGain, p, product);
        // The product goes into a temporary first because Multiply reads p while it writes.
        std::memcpy(p, product, sizeof p);
    }

    // out: kSamples records of the five values, oldest first.
    void Filter(const Sample* in, int count, Sample* out) {
        for (int i = 0; i < count; ++i) {
            Step(in[i].x, in[i].y);
            out[i] = Sample{in[i].offset, x[0], x[1], in[i].pressure, in[i].tilt, in[i].orientation};
        }
    }
};

// ---- Beautifier reference: the same recording, line fits and hand-out on a
// fixed array of points, through identity transforms evaluated as the event
// evaluates them.
struct PlainPoint {
    // Field order differs from Sample: tilt comes before pressure.
    int64_t time;
    float x, y, tilt, pressure, orientation;
};

// withLog: also writes the info line the library writes for the origin point
// of every fit, to separate the cost of logging from the rest.
struct PlainBeautifier {
    // The real array has one slot more than kCapacity, so a point can be appended before the
    // memmove drops the oldest.
    static constexpr int kCapacity = 11;
    bool withLog = false;
    PlainPoint real[kCapacity + 1];
    int realCount = 0;
    // Move clears this count before it calls Predict at most kHistory times, so it never goes
    // above 8.
    PlainPoint predicted[64];
    int predictedCount = 0;
    // Holds the last handed-out point and serves as the distance reference for the next hand-out;
    // time -1 marks "no Down yet".
    PlainPoint last{-1, 0, 0, 0, 0, 0};
    // Column-major 3x3 matrix, element (r, c) at r + 3c; it starts as the identity.
    float transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    // A projective map computed in double with a fixed grouping. With the identity, W is 1, and x
    // and y come out unchanged.
    static void Map(const float* m, double& x, double& y) {
        const double X = static_cast<double>(m[6]) + (static_cast<double>(m[0]) * x + static_cast<double>(m[3]) * y);
        const double Y = static_cast<double>(m[7]) + (static_cast<double>(m[1]) * x + static_cast<double>(m[4]) * y);
        const double W = static_cast<double>(m[8]) + (static_cast<double>(m[2]) * x + static_cast<double>(m[5]) * y);
        x = X / W;
        y = Y / W;
    }

    // Clears both buffers. Since the down offset is 0, the first real point has time 0.
    void Down(const Sample& s) {
        realCount = 0;
        predictedCount = 0;
        double x = s.x, y = s.y;
        Map(transform, x, y);
        real[realCount++] = PlainPoint{0, static_cast<float>(x), static_cast<float>(y), s.tilt,
                                       s.pressure < 1.0f ? s.pressure : 1.0f, s.orientation};
        last = real[0];
    }

    // Fits x and y each to a least-squares line in time since real[0], then evaluates the fit
    // slightly past the newest point. Fewer than 3 recorded points give no prediction.
    void Predict() {
        if (realCount < 3) return;
        const PlainPoint& origin = real[0];
        int skipped = 0, used = 0;
        double t1 = 0, tt = 0, vx = 0, vxt = 0, vy = 0, vyt = 0;
        for (int i = 0; i < realCount; ++i) {
            const PlainPoint& e = real[i];
            // A point no later than its predecessor is dropped from the fit.
            if (i > 0 && e.time <= real[i - 1].time) { ++skipped; continue; }
            const int64_t since = e.time - origin.time;
            // real[0] always has since == 0 and lands here, so skipped is at least 1 and the log
            // line fires once per fit.
            if (since <= 0) {
                if (withLog)
                    __android_log_print(ANDROID_LOG_INFO, "PointBeautifier",
                                        "%s - The time is same. SKIP point se->time %lld, e->time %lld",
                                        "void Kelvo::PointBeautifier::doPredict()",
                                        static_cast<long long>(origin.time), static_cast<long long>(e.time));
                ++skipped;
                continue;
            }
            const double t = static_cast<double>(since);
            t1 += t;
            tt += t * t;
            vx += static_cast<double>(e.x);
            vxt += static_cast<double>(e.x) * t;
            vy += static_cast<double>(e.y);
            vyt += static_cast<double>(e.y) * t;
            ++used;
        }
        if (used == 0) return;
        const double n = static_cast<double>(used);
        const double det = tt * n - t1 * t1;
        if (det < 1e-7) return;
        // These are entries of the inverse of [[tt, t1], [t1, n]]. For points (t = 4, x = 10) and
        // (8, 12): n = 2, t1 = 12, tt = 80, det = 16, a = 0.125, b = 5, c = -0.75, vx = 22 and vxt
        // = 136, giving sx = 0.5 and ix = 8.
        const double a = n / det, b = tt / det, c = (0.0 - t1) / det;
        // The accumulations are split into separate += steps to keep the rounding order fixed.
        double sx = 0.0, ix = 0.0, sy = 0.0, iy = 0.0;
        sx += a * vxt;
        sx += c * vx;
        ix += c * vxt;
        ix += b * vx;
        sy += a * vyt;
        sy += c * vy;
        iy += c * vyt;
        iy += b * vy;
        if ((sx == 0.0 && ix == 0.0) || (sy == 0.0 && iy == 0.0)) return;
        const PlainPoint& newest = real[realCount - 1];
        // k works out to 12 - used. With 11 points and 1 skipped, used is 10, so k is 2 and
        // horizon is 8. With 3 points and 1 skipped, k is 10 and horizon is 1 (integer division).
        const int32_t k = skipped - realCount + 12;
        const int32_t horizon = k == 0 ? 0 : 16 / k;
        // Measured from the origin, on the same axis as the fit.
        const double tp = static_cast<double>(newest.time + horizon - origin.time);
        // The prediction carries the newest real time, not the extrapolated time.
        predicted[predictedCount++] = PlainPoint{newest.time, static_cast<float>(sx * tp + ix),
                                                 static_cast<float>(sy * tp + iy), newest.tilt, newest.pressure,
                                                 newest.orientation};
    }

    static float Distance(const PlainPoint& a, const PlainPoint& b) {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return std::sqrt(dx * dx + dy * dy);
    }
    // A zero distance fails the test, as does a NaN, since comparisons with NaN are false.
    static bool Reach(float d) { return d > 0.0f && d <= 300.0f; }

    // A move event in; the handed-out points (x, y as the event stores them),
    // current last, into out; their count.
    int Move(const Sample* in, double (*out)[2]) {
        predictedCount = 0;
        double xy[kSamples][2];
        for (int i = 0; i < kSamples; ++i) {
            xy[i][0] = in[i].x;
            xy[i][1] = in[i].y;
            Map(transform, xy[i][0], xy[i][1]);
        }
        for (int i = 0; i < kHistory; ++i) {
            // Equal times are still appended; the fit then skips them.
            if (realCount == 0 || real[realCount - 1].time <= in[i].offset) {
                real[realCount++] = PlainPoint{in[i].offset, static_cast<float>(xy[i][0]), static_cast<float>(xy[i][1]),
                                               in[i].tilt, in[i].pressure < 1.0f ? in[i].pressure : 1.0f,
                                               in[i].orientation};
                if (realCount > kCapacity) {
                    std::memmove(real, real + 1, sizeof(PlainPoint) * kCapacity);
                    --realCount;
                }
            }
            Predict();
        }
        // DoNotOptimize below keeps this second mapping pass in the timed work.
        for (int i = 0; i < kSamples; ++i) Map(transform, xy[i][0], xy[i][1]);
        benchmark::DoNotOptimize(xy);

        // With no prediction nothing is handed out, and CheckBeautifier then expects a null result
        // from GetResult.
        if (predictedCount == 0) return 0;
        int current = predictedCount;
        // Searches backward for the newest prediction whose step from its predecessor, or from
        // last when j is 0, is within reach.
        for (int j = predictedCount; j-- > 0;) {
            if (Reach(Distance(j == 0 ? last : predicted[j - 1], predicted[j]))) { current = j; break; }
        }
        int n = 0;
        // If no step is within reach, only last is handed out and it stays unchanged.
        if (current == predictedCount) {
            out[n][0] = last.x, out[n][1] = last.y;
            Map(transform, out[n][0], out[n][1]);
            return 1;
        }
        const PlainPoint* reference = &last;
        // Earlier predictions are kept when they are within reach of the previously kept point, or
        // when the distance is NaN.
        for (int k = 0; k < current; ++k) {
            const float d = Distance(*reference, predicted[k]);
            if (std::isnan(d) || Reach(d)) {
                out[n][0] = predicted[k].x, out[n][1] = predicted[k].y;
                Map(transform, out[n][0], out[n][1]);
                ++n;
                reference = &predicted[k];
            }
        }
        out[n][0] = predicted[current].x, out[n][1] = predicted[current].y;
        Map(transform, out[n][0], out[n][1]);
        ++n;
        // Example: with 3 predictions where p2 jumps 400 from p1, current is 1. The output is p0
        // (if it is within reach of last) followed by p1, and p1 becomes last.
        last = predicted[current];
        predictedCount = 0;
        return n;
    }
};

// Compares bit patterns, so 0.0 and -0.0 count as different; float values are widened to double
// exactly before comparison.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs library and reference over the whole stroke; prints the first
// difference and returns false on one.
bool CheckKalman() {
    const Stroke& s = TheStroke();
    Kelvo::PenKalmanFilter filter;
    PlainKalman plain;
    // The down event's result is owned and deleted here, and the reference mirrors the down event
    // with Reset instead of a Step.
    delete filter.transformPenEvent(s.downEvent.get());
    plain.Reset(s.down.x, s.down.y);
    Sample out[kSamples];
    for (int e = 0; e < kStrokeEvents; ++e) {
        std::unique_ptr<MotionEvent> got(filter.transformPenEvent(s.events[static_cast<size_t>(e)].get()));
        plain.Filter(&s.moves[static_cast<size_t>(e) * kSamples], kSamples, out);
        for (int i = 0; i < kSamples; ++i) {
            // Sample indices below kHistory map to historical entries, and the last index maps to
            // the current pointer.
            const double gx = i < kHistory ? got->GetHistoricalX(i) : got->GetX(0);
            const double gy = i < kHistory ? got->GetHistoricalY(i) : got->GetY(0);
            if (!SameBits(gx, out[i].x) || !SameBits(gy, out[i].y)) {
                std::fprintf(stdout, "kalman reference differs at event %d sample %d: %.9g,%.9g vs %.9g,%.9g\n", e, i,
                             gx, gy, static_cast<double>(out[i].x), static_cast<double>(out[i].y));
                return false;
            }
        }
    }
    return true;
}

bool CheckBeautifier() {
    const Stroke& s = TheStroke();
    Kelvo::PointBeautifier beautifier;
    PlainBeautifier plain;
    beautifier.OnTouch(*s.downEvent);
    beautifier.GetResult();
    plain.Down(s.down);
    double out[64][2];
    long handedOut = 0;
    for (int e = 0; e < kStrokeEvents; ++e) {
        beautifier.OnTouch(*s.events[static_cast<size_t>(e)]);
        std::unique_ptr<MotionEvent> got = beautifier.GetResult();
        const int n = plain.Move(&s.moves[static_cast<size_t>(e) * kSamples], out);
        // A null result counts as zero points; otherwise the count is the history plus the current
        // point.
        const int gotCount = got ? got->GetHistorySize() + 1 : 0;
        if (gotCount != n) {
            std::fprintf(stdout, "beautifier reference differs at event %d: %d points vs %d\n", e, gotCount, n);
            return false;
        }
        for (int i = 0; i < n; ++i) {
            const double gx = i < n - 1 ? got->GetHistoricalX(i) : got->GetX(0);
            const double gy = i < n - 1 ? got->GetHistoricalY(i) : got->GetY(0);
            if (!SameBits(gx, out[i][0]) || !SameBits(gy, out[i][1])) {
                std::fprintf(stdout, "beautifier reference differs at event %d point %d\n", e, i);
                return false;
            }
        }
        handedOut += n;
    }
    // A run that never handed out a point fails the check too.
    return handedOut > 0;
}

void BM_KalmanTransformPenEvent(benchmark::State& state) {
    const Stroke& s = TheStroke();
    Kelvo::PenKalmanFilter filter;
    // The down event is fed only once. Wrapped events keep the accumulated filter state, as
    // BM_KalmanReference does with its single Reset.
    delete filter.transformPenEvent(s.downEvent.get());
    size_t e = 0;
    for (auto _ : state) {
        MotionEvent* out = filter.transformPenEvent(s.events[e].get());
        benchmark::DoNotOptimize(out);
        delete out;
        if (++e == s.events.size()) e = 0;
    }
    // Items are samples, 9 per event, so the rates compare directly with the reference.
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_KalmanReference(benchmark::State& state) {
    const Stroke& s = TheStroke();
    PlainKalman plain;
    plain.Reset(s.down.x, s.down.y);
    Sample out[kSamples];
    size_t e = 0;
    for (auto _ : state) {
        plain.Filter(&s.moves[e * kSamples], kSamples, out);
        benchmark::DoNotOptimize(out);
        // Forces the written output to be treated as stored, so the filter work cannot be dropped.
        benchmark::ClobberMemory();
        if (++e == s.events.size()) e = 0;
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// A stroke restarts (down event) each time the recorded stroke wraps, in
// both the library's run and the reference's, so times keep increasing.
void BM_BeautifierOnTouchGetResult(benchmark::State& state) {
    const Stroke& s = TheStroke();
    Kelvo::PointBeautifier beautifier;
    size_t e = 0;
    for (auto _ : state) {
        if (e == 0) {
            beautifier.OnTouch(*s.downEvent);
            beautifier.GetResult();
        }
        beautifier.OnTouch(*s.events[e]);
        std::unique_ptr<MotionEvent> got = beautifier.GetResult();
        benchmark::DoNotOptimize(got.get());
        if (++e == s.events.size()) e = 0;
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_BeautifierReference(benchmark::State& state) {
    const Stroke& s = TheStroke();
    PlainBeautifier plain;
    // Arg(0) runs without logging, and Arg(1) registers as BM_BeautifierReferenceWithLog.
    plain.withLog = state.range(0) != 0;
    double out[64][2];
    size_t e = 0;
    for (auto _ : state) {
        if (e == 0) plain.Down(s.down);
        const int n = plain.Move(&s.moves[e * kSamples], out);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
        if (++e == s.events.size()) e = 0;
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

BENCHMARK(BM_KalmanTransformPenEvent);
BENCHMARK(BM_KalmanReference);
BENCHMARK(BM_BeautifierOnTouchGetResult);
BENCHMARK(BM_BeautifierReference)->Arg(0);
BENCHMARK(BM_BeautifierReference)->Arg(1)->Name("BM_BeautifierReferenceWithLog");

}  // namespace

int main(int argc, char** argv) {
    // The checks run before benchmark flags are parsed, so a mismatch exits with 1 whatever filter
    // the command line selects.
    if (!CheckKalman() || !CheckBeautifier()) {
        std::fprintf(stdout, "references do not match the library bit for bit; not timing\n");
        return 1;
    }
    std::fprintf(stdout, "references match the library bit for bit over %d events\n", kStrokeEvents);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
