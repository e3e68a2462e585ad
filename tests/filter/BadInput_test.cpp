// Bad input to the input filters: samples that are not numbers, infinite or
// huge, times that go backwards, repeat or sit at the ends of the clock,
// strokes without their down or their up, events without history or with
// actions the filters do not know. Each case feeds one such sequence to a
// PenKalmanFilter and to a PointBeautifier (with its filter on), checks what
// the headers promise for it, and then feeds both an ordinary stroke, which
// must come out bit for bit as it does from fresh instances.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "filter/PenKalmanFilter.h"
#include "filter/PointBeautifier.h"
#include "platform/MotionEvent.h"
#include "testing/MotionEventBuilder.h"
#include "testing/Trajectory.h"

namespace Kelvo {
namespace {

using KelvoTesting::MotionEventBuilder;
using KelvoTesting::Trajectory;
using Events = std::vector<std::unique_ptr<MotionEvent>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Events Sequence(std::vector<MotionEventBuilder> builders) {
    Events events;
    for (const MotionEventBuilder& b : builders) events.push_back(b.build());
    return events;
}

// A move whose history holds the given x values at the given times (y = x / 2).
MotionEventBuilder Move(std::vector<std::pair<long long, double>> samples) {
    MotionEventBuilder b;
    for (auto [time, x] : samples) b.history(time, x, x / 2);
    const auto& last = samples.back();
    b.move(last.first, last.second, last.second / 2);
    return b;
}

struct BadInputCase {
    const char* name;
    std::function<Events()> events;
    // Whether every output must be a number: the inputs are finite, however
    // odd. Non-finite inputs may give non-finite outputs, nothing more.
    bool finite;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

const BadInputCase kCases[] = {
    {"NaNStroke",
     [] {
         return Sequence({MotionEventBuilder().down(0, kNaN, kNaN), Move({{4, kNaN}, {8, kNaN}, {12, kNaN}}),
                          MotionEventBuilder().up(16, kNaN, kNaN)});
     },
     false},
    {"NaNInsideAStroke",
     [] {
         return Sequence({MotionEventBuilder().down(0, 10, 10), Move({{4, 14}, {8, kNaN}, {12, 22}}),
                          Move({{16, 26}, {20, 30}}), MotionEventBuilder().up(24, 34, 17)});
     },
     false},
    {"NaNPressureTiltOrientation",
     [] {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         MotionEventBuilder move;
         move.history(4, 14, 7, nan, nan, nan).history(8, 18, 9, nan, nan, nan).history(12, 22, 11, nan, nan, nan);
         move.move(12, 22, 11, nan, nan, nan);
         return Sequence({MotionEventBuilder().down(0, 10, 5, nan, nan, nan), move,
                          MotionEventBuilder().up(16, 26, 13, nan, nan, nan)});
     },
     false},
    {"PlusInfinity",
     [] {
         return Sequence({MotionEventBuilder().down(0, 10, 10), Move({{4, kInf}, {8, kInf}, {12, kInf}}),
                          MotionEventBuilder().up(16, kInf, kInf)});
     },
     false},
    {"MinusInfinity",
     [] {
         return Sequence({MotionEventBuilder().down(0, -kInf, 0), Move({{4, -kInf}, {8, 20}, {12, -kInf}})});
     },
     false},
    // Beyond the range of float: the filters work in single precision.
    {"BeyondFloat",
     [] {
         return Sequence({MotionEventBuilder().down(0, 1e300, -1e300), Move({{4, 1e300}, {8, -1e300}, {12, 1e300}})});
     },
     false},
    {"HugeCoordinates",
     [] {
         return Sequence({MotionEventBuilder().down(0, 1e30, 1e30), Move({{4, 1e30}, {8, 1.001e30}, {12, 1.002e30}}),
                          Move({{16, 1.003e30}, {20, 1.004e30}}), MotionEventBuilder().up(24, 1.005e30, 1e30)});
     },
     true},
    {"HugeJumps",
     [] {
         return Sequence({MotionEventBuilder().down(0, 0, 0), Move({{4, 1e30}, {8, -1e30}, {12, 1e30}, {16, -1e30}}),
                          MotionEventBuilder().up(20, 1e30, -1e30)});
     },
     true},
    {"TimesGoingBackwards",
     [] {
         return Sequence({MotionEventBuilder().down(40, 10, 10), Move({{36, 14}, {30, 18}, {20, 22}}),
                          Move({{10, 26}, {0, 30}, {-50, 34}}), MotionEventBuilder().up(-60, 38, 19)});
     },
     true},
    {"RepeatedTimes",
     [] {
         return Sequence({MotionEventBuilder().down(8, 10, 10), Move({{8, 14}, {8, 18}, {8, 22}, {8, 26}}),
                          MotionEventBuilder().up(8, 30, 15)});
     },
     true},
    // Absolute times at the ends of the clock, whose offsets from the down
    // time wrap: the filters must wrap too, not overflow.
    {"TimesAtTheEndsOfTheClock",
     [] {
         const long long downTime = LLONG_MAX - 10;
         auto event = [downTime](int action, long long time, double x) {
             MotionEvent::PointerProperties properties{0, 2};
             MotionEvent::PointerCoords coords{};
             coords.time = time;
             coords.pressure = 1.0f;
             coords.x = x;
             coords.y = x / 2;
             return std::make_unique<MotionEvent>(downTime, action, 1, &properties, &coords, 0, 0, 0);
         };
         Events events;
         events.push_back(event(MotionEvent::ACTION_DOWN, downTime, 10));
         auto move = event(MotionEvent::ACTION_MOVE, LLONG_MIN, 26);
         move->AddBatch(LLONG_MAX, 14, 7, 1.0f, 0, 0, 0);
         move->AddBatch(LLONG_MIN + 4, 18, 9, 1.0f, 0, 0, 0);
         move->AddBatch(0, 22, 11, 1.0f, 0, 0, 0);
         move->AddBatch(LLONG_MIN, 26, 13, 1.0f, 0, 0, 0);
         events.push_back(std::move(move));
         events.push_back(event(MotionEvent::ACTION_UP, -1, 30));
         return events;
     },
     true},
    {"MovesWithoutADown",
     [] { return Sequence({Move({{4, 14}, {8, 18}, {12, 22}}), Move({{16, 26}, {20, 30}, {24, 34}})}); },
     true},
    {"UpWithoutADown", [] { return Sequence({MotionEventBuilder().up(16, 30, 15)}); }, true},
    {"TwoDownsInARow",
     [] {
         return Sequence({MotionEventBuilder().down(0, 10, 10), MotionEventBuilder().down(4, 500, 500),
                          Move({{8, 510}, {12, 520}, {16, 530}})});
     },
     true},
    {"EmptyHistories",
     [] {
         return Sequence({MotionEventBuilder().down(0, 10, 10), MotionEventBuilder().move(4, 14, 7),
                          MotionEventBuilder().move(8, 18, 9), MotionEventBuilder().move(12, 22, 11),
                          MotionEventBuilder().up(16, 26, 13)});
     },
     true},
    {"UnknownActions",
     [] {
         MotionEventBuilder cancel = Move({{4, 14}, {8, 18}});
         cancel.action(3, {8, 18, 9});
         MotionEventBuilder odd = Move({{12, 22}, {16, 26}});
         odd.action(0x7fff, {16, 26, 13});
         MotionEventBuilder negative;
         negative.action(-1, {20, 30, 15});
         return Sequence({MotionEventBuilder().down(0, 10, 10), cancel, odd, negative});
     },
     true},
    // An event made without pointers carries one at (0, 0).
    {"EventWithoutPointers",
     [] {
         Events events;
         for (int action : {MotionEvent::ACTION_DOWN, MotionEvent::ACTION_MOVE, MotionEvent::ACTION_UP})
             events.push_back(std::make_unique<MotionEvent>(1000, action, 0, nullptr, nullptr, 0, 0, 0));
         return events;
     },
     true},
    // A stroke that never ends: the next down must start afresh.
    {"StrokeLeftOpen",
     [] {
         return Sequence({MotionEventBuilder().down(0, 300, 300), Move({{4, 310}, {8, 320}, {12, 330}}),
                          Move({{16, 340}, {20, 350}, {24, 360}})});
     },
     true},
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Every sample of pointer 0, oldest first, with its time.
struct Recorded {
    long long time;
    double x, y;
    float pressure;
};

std::vector<Recorded> Samples(const MotionEvent& e) {
    std::vector<Recorded> out;
    for (int i = 0; i < e.GetHistorySize(); ++i)
        out.push_back({e.GetHistoricalEventTime(i), e.GetHistoricalX(i), e.GetHistoricalY(i), e.GetHistoricalPressure(i)});
    out.push_back({e.GetEventTime(), e.GetX(0), e.GetY(0), e.GetPressure(0)});
    return out;
}

// What the two filters hand out for one event: the Kalman filter's output and
// the beautifier's prediction (empty when none).
struct Output {
    std::vector<Recorded> filtered;
    bool predicted;
    std::vector<Recorded> prediction;
};

Output Feed(PenKalmanFilter& filter, PointBeautifier& beautifier, MotionEvent& event) {
    Output out;
    std::unique_ptr<MotionEvent> filtered(filter.transformPenEvent(&event));
    EXPECT_NE(filtered, nullptr);
    if (filtered) {
        EXPECT_EQ(filtered->GetPointerCount(), 1);
        EXPECT_EQ(filtered->GetHistorySize(), event.GetHistorySize());
        EXPECT_EQ(filtered->GetAction(), event.GetAction());
        out.filtered = Samples(*filtered);
    }
    beautifier.OnTouch(event);
    std::unique_ptr<MotionEvent> predicted = beautifier.GetResult();
    out.predicted = predicted != nullptr;
    if (predicted) out.prediction = Samples(*predicted);
    return out;
}

void ExpectSame(const std::vector<Recorded>& a, const std::vector<Recorded>& b, const char* what, size_t event) {
    ASSERT_EQ(a.size(), b.size()) << what << " of event " << event;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].time, b[i].time) << what << " of event " << event << ", sample " << i;
        EXPECT_TRUE(Same(a[i].x, b[i].x)) << what << " of event " << event << ", sample " << i << ": " << a[i].x
                                          << " vs " << b[i].x;
        EXPECT_TRUE(Same(a[i].y, b[i].y)) << what << " of event " << event << ", sample " << i;
        EXPECT_EQ(a[i].pressure, b[i].pressure) << what << " of event " << event << ", sample " << i;
    }
}

class FilterBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(FilterBadInput, GivesTheDocumentedResultAndTheNextStrokeIsUnharmed) {
    const BadInputCase& c = GetParam();
    PenKalmanFilter filter;
    PointBeautifier beautifier;
    beautifier.SetFilterEnabled(true);

    for (std::unique_ptr<MotionEvent>& event : c.events()) {
        SCOPED_TRACE("action " + std::to_string(event->GetAction()));
        const std::vector<Recorded> before = Samples(*event);
        Output out = Feed(filter, beautifier, *event);
        if (!c.finite) continue;
        // The beautifier maps the caller's event into its space and back;
        // with the identity transform it comes back as it came.
        ExpectSame(Samples(*event), before, "the caller's event", 0);
        for (const Recorded& r : out.filtered)
            EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << r.x << ", " << r.y;
        for (const Recorded& r : out.prediction)
            EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << r.x << ", " << r.y;
    }

    // Still usable: an ordinary stroke (down, batched moves, up) comes out
    // exactly as from instances that never saw the bad input.
    PenKalmanFilter freshFilter;
    PointBeautifier freshBeautifier;
    freshBeautifier.SetFilterEnabled(true);
    Trajectory::Sampling sampling;
    sampling.durationMs = 120;
    const Trajectory line = Trajectory::Line({50, 80}, 0.8, -0.3);
    Events stroke = line.Events(sampling);
    Events reference = line.Events(sampling);
    int predictions = 0;
    for (size_t i = 0; i < stroke.size(); ++i) {
        Output got = Feed(filter, beautifier, *stroke[i]);
        Output want = Feed(freshFilter, freshBeautifier, *reference[i]);
        ExpectSame(got.filtered, want.filtered, "filtered", i);
        ASSERT_EQ(got.predicted, want.predicted) << "event " << i;
        ExpectSame(got.prediction, want.prediction, "prediction", i);
        for (const Recorded& r : got.filtered) ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << "event " << i;
        predictions += got.predicted ? 1 : 0;
    }
    EXPECT_GT(predictions, 0) << "the ordinary stroke is long enough to be predicted";
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

// One sample that is no measurement inside a stroke: the filter skips it
// (its output repeats the estimate before it) and every later sample comes
// out bit for bit as from a stroke that never had it. A first sample that is
// no measurement: the stroke starts at the next one.
struct BadSampleCase {
    const char* name;
    double x, y;
    bool atDown;
};

void PrintTo(const BadSampleCase& c, std::ostream* os) { *os << c.name; }

class FilterBadSample : public ::testing::TestWithParam<BadSampleCase> {};

TEST_P(FilterBadSample, LeavesTheRestOfTheStrokeAsIfItWereNotThere) {
    const BadSampleCase& c = GetParam();
    // The stroke's samples as (time, x, y); the bad one goes in at index 0
    // (the down) or 3 (inside the first move).
    const std::vector<Recorded> good = {{0, 10, 10, 1}, {4, 14, 12, 1}, {8, 18, 14, 1},
                                        {16, 26, 18, 1}, {20, 30, 20, 1}, {24, 34, 22, 1},
                                        {28, 38, 24, 1}, {32, 42, 26, 1}};
    const size_t bad = c.atDown ? 0 : 3;
    auto stroke = [&](bool withBad) {
        std::vector<Recorded> samples = good;
        if (withBad) samples.insert(samples.begin() + static_cast<long>(bad), Recorded{bad == 0 ? -2 : 12, c.x, c.y, 1});
        Events events;
        events.push_back(MotionEventBuilder().down(samples[0].time, samples[0].x, samples[0].y).build());
        MotionEventBuilder move;
        for (size_t i = 1; i + 1 < samples.size(); ++i) move.history(samples[i].time, samples[i].x, samples[i].y);
        move.move(samples[samples.size() - 2].time, samples[samples.size() - 2].x, samples[samples.size() - 2].y);
        events.push_back(move.build());
        events.push_back(MotionEventBuilder().up(samples.back().time, samples.back().x, samples.back().y).build());
        return events;
    };
    auto filtered = [](Events events) {
        PenKalmanFilter filter;
        std::vector<Recorded> out;
        for (auto& event : events) {
            std::unique_ptr<MotionEvent> f(filter.transformPenEvent(event.get()));
            EXPECT_NE(f, nullptr);
            if (f == nullptr) return out;
            for (const Recorded& r : Samples(*f)) out.push_back(r);
        }
        return out;
    };
    std::vector<Recorded> got = filtered(stroke(true));
    std::vector<Recorded> want = filtered(stroke(false));
    ASSERT_EQ(got.size(), want.size() + 1);
    if (c.atDown) {
        // The bad down sample comes out as it went in; the stroke then
        // starts at the next sample, as a stroke whose down it is.
        const auto asFiltered = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        EXPECT_TRUE(Same(got[0].x, asFiltered(c.x)) && Same(got[0].y, asFiltered(c.y)));
    } else {
        EXPECT_TRUE(Same(got[bad].x, want[bad - 1].x) && Same(got[bad].y, want[bad - 1].y))
            << "a skipped sample repeats the estimate before it: " << got[bad].x << ", " << got[bad].y;
    }
    got.erase(got.begin() + static_cast<long>(bad));
    for (auto& r : got) r.time = 0;  // the control's samples sit at other times
    for (auto& r : want) r.time = 0;
    ExpectSame(got, want, "filtered", 0);
}

constexpr double kHuge = 1e20;

INSTANTIATE_TEST_SUITE_P(
    Samples, FilterBadSample,
    ::testing::Values(BadSampleCase{"NaNX", kNaN, 12, false}, BadSampleCase{"NaNY", 16, kNaN, false},
                      BadSampleCase{"PlusInfinity", kInf, kInf, false},
                      BadSampleCase{"MinusInfinityX", -kInf, 12, false},
                      BadSampleCase{"HugeButFinite", kHuge, -kHuge, false},
                      BadSampleCase{"NaNDown", kNaN, kNaN, true}, BadSampleCase{"InfinityDown", kInf, 0, true},
                      BadSampleCase{"HugeDown", kHuge, kHuge, true}),
    [](const ::testing::TestParamInfo<BadSampleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Kelvo
