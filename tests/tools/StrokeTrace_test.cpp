/*
 * Checks the stroke-trace reader, which turns text lines of event id, action, time in
 * milliseconds, x, y, pressure, tilt and orientation into events, where consecutive lines sharing
 * an id become the batched samples of one event. A well-formed trace is read field by field. A
 * table of malformed texts checks the reported line, a telling part of the message, and that no
 * events are left behind. A missing file and the bundled traces are read by path through
 * ReadStrokeTrace; inline text goes through ParseStrokeTrace on a string stream.
 */
#include "StrokeTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using KelvoTools::ParseStrokeTrace;
using KelvoTools::StrokeTrace;
using KelvoTools::TraceError;

// The action codes the reader stores in each event, as the tests compare them.
constexpr int kDown = 0, kUp = 1, kMove = 2;

// Lets cases be written as inline text instead of files.
bool Parse(const std::string& text, StrokeTrace* trace, TraceError* error) {
    std::istringstream in(text);
    return ParseStrokeTrace(in, trace, error);
}

TEST(StrokeTrace, ReadsEventsWithTheirBatchedSamplesInOrder) {
    // Covers comment lines, a blank line, a CRLF ending, tab separators, exponents in both cases
    // and an indented comment inside a stroke. The two lines with id 7 make one move event, so
    // there are 5 events holding 6 samples.
    const std::string text =
        "# header\n"
        "\n"
        "3 down 100 1.5 2.25 0.125 0.5 -1\r\n"
        "7 move 104 3 4 0.25 0.5 -1\n"
        "   # indented comment inside a stroke\n"
        "7\tmove\t108\t5e1\t-6.5\t1\t0.25\t2E-1\n"
        "8 up 112 7 8 0 0 0\n"
        "9 down 300 10 10 0.5 0 0\n"
        "10 up 304 11 11 0.5 0 0\n";
    StrokeTrace trace;
    TraceError error;
    ASSERT_TRUE(Parse(text, &trace, &error)) << error.line << ": " << error.message;
    // Lines with the same id fold into one event, so the six sample lines give five events.
    ASSERT_EQ(trace.events.size(), 5u);
    EXPECT_EQ(trace.SampleCount(), 6u);
    const auto& down = trace.events[0];
    EXPECT_EQ(down.id, 3);
    EXPECT_EQ(down.action, kDown);
    EXPECT_EQ(down.line, 3);
    const auto& move = trace.events[1];
    EXPECT_EQ(move.action, kMove);
    EXPECT_EQ(move.line, 4);
    ASSERT_EQ(move.samples.size(), 2u);
    // Values are the nearest floats of the decimals, as the Java reader reads them.
    EXPECT_EQ(move.samples[0].timeMs, 104);
    EXPECT_EQ(move.samples[1].timeMs, 108);
    EXPECT_EQ(move.samples[1].x, 50.0f);
    EXPECT_EQ(move.samples[1].y, -6.5f);
    EXPECT_EQ(move.samples[1].pressure, 1.0f);
    EXPECT_EQ(move.samples[1].tilt, 0.25f);
    // "2E-1" has no exact float. It compares equal to 0.2f because the reader rounds to the
    // nearest float.
    EXPECT_EQ(move.samples[1].orientation, 0.2f);
    EXPECT_EQ(down.samples[0].y, 2.25f);
    EXPECT_EQ(trace.events[2].action, kUp);
    EXPECT_EQ(trace.events[3].samples[0].timeMs, 300);
}

// line is the line the error names, or 0 when the text has no lines at all.
struct Malformed {
    const char* name;
    const char* text;
    int line;
    const char* message;  // a part of the message that says what is wrong
};

class StrokeTraceMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(StrokeTraceMalformed, NamesTheLineAndTheFault) {
    const Malformed& c = GetParam();
    StrokeTrace trace;
    TraceError error;
    // A failed parse leaves the trace's events empty rather than keeping the events read before
    // the fault.
    EXPECT_FALSE(Parse(c.text, &trace, &error));
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    EXPECT_TRUE(trace.events.empty());
}

constexpr const char* kDownLine = "0 down 0 1 1 0.5 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokeTraceMalformed,
    testing::Values(
        Malformed{"Empty", "", 0, "no samples"},
        Malformed{"OnlyComments", "# a\n\n# b\n", 3, "no samples"},
        Malformed{"TooFewFields", "0 down 0 1 1 0.5 0\n", 1, "expected 8 fields"},
        Malformed{"TooManyFields", "0 down 0 1 1 0.5 0 0 9\n", 1, "expected 8 fields"},
        Malformed{"NegativeEvent", "-1 down 0 1 1 0.5 0 0\n", 1, "event is not"},
        Malformed{"FractionalEvent", "0.5 down 0 1 1 0.5 0 0\n", 1, "event is not"},
        Malformed{"UnknownAction", "0 hover 0 1 1 0.5 0 0\n", 1, "action is not"},
        Malformed{"UpperCaseAction", "0 DOWN 0 1 1 0.5 0 0\n", 1, "action is not"},
        Malformed{"FractionalTime", "0 down 0.5 1 1 0.5 0 0\n", 1, "time_ms is not"},
        Malformed{"InfinityX", "0 down 0 inf 1 0.5 0 0\n", 1, "x is not"},
        Malformed{"NanY", "0 down 0 1 nan 0.5 0 0\n", 1, "y is not"},
        Malformed{"HexTilt", "0 down 0 1 1 0.5 0x1 0\n", 1, "tilt is not"},
        Malformed{"PlusSign", "0 down 0 +1 1 0.5 0 0\n", 1, "x is not"},
        Malformed{"BareFraction", "0 down 0 .5 1 0.5 0 0\n", 1, "x is not"},
        Malformed{"DanglingExponent", "0 down 0 1 1 0.5 0 1e\n", 1, "orientation is not"},
        Malformed{"OverflowingFloat", "0 down 0 1e39 1 0.5 0 0\n", 1, "x is not"},
        Malformed{"PressureAboveOne", "0 down 0 1 1 1.01 0 0\n", 1, "pressure is outside"},
        Malformed{"TimeGoesBack", "0 down 10 1 1 0.5 0 0\n1 up 9 1 1 0.5 0 0\n", 2, "time goes back"},
        Malformed{"DownWithTwoSamples", "0 down 0 1 1 0.5 0 0\n0 down 1 1 1 0.5 0 0\n", 2, "one sample"},
        Malformed{"MixedActionsInAnEvent", "0 down 0 1 1 0.5 0 0\n1 move 1 1 1 0.5 0 0\n1 up 2 1 1 0.5 0 0\n", 3,
                  "differs"},
        Malformed{"EventIdGoesBack", "5 down 0 1 1 0.5 0 0\n4 up 1 1 1 0.5 0 0\n", 2, "does not follow"},
        Malformed{"MoveBeforeDown", "# c\n0 move 0 1 1 0.5 0 0\n", 2, "outside a stroke"},
        Malformed{"DownInsideStroke", "0 down 0 1 1 0.5 0 0\n1 move 1 1 1 0.5 0 0\n2 down 2 1 1 0.5 0 0\n", 3,
                  "inside the stroke begun at line 1"},
        Malformed{"MoveAfterUp", "0 down 0 1 1 0.5 0 0\n1 up 1 1 1 0.5 0 0\n2 move 2 1 1 0.5 0 0\n", 3,
                  "outside a stroke"},
        Malformed{"NoUp", "0 down 0 1 1 0.5 0 0\n1 move 1 1 1 0.5 0 0\n# trailing\n", 2, "no up"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(StrokeTrace, AMissingFileIsReportedWithoutALine) {
    StrokeTrace trace;
    TraceError error;
    // A file that cannot be opened has no line to name, so line is 0 and the message carries the
    // path.
    EXPECT_FALSE(KelvoTools::ReadStrokeTrace("/nonexistent/x.trace", &trace, &error));
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.message.find("cannot open /nonexistent/x.trace"), std::string::npos);
}

// The shipped traces are what the main job replays: each must read, be
// sampled at 240 Hz and batched about four samples an event.
class BundledTrace : public testing::TestWithParam<const char*> {};

TEST_P(BundledTrace, ReadsAndLooksLikeDeviceInput) {
    StrokeTrace trace;
    TraceError error;
    // KELVO_TRACES_DIR is a build-time macro naming the directory of the shipped traces.
    const std::string path = std::string(KELVO_TRACES_DIR) + "/" + GetParam();
    ASSERT_TRUE(KelvoTools::ReadStrokeTrace(path, &trace, &error)) << error.line << ": " << error.message;
    size_t moves = 0, moveSamples = 0;
    // front() and back() need a sample to exist. A successful read guarantees one, because text
    // without samples fails with "no samples".
    long long first = trace.events.front().samples.front().timeMs;
    long long last = trace.events.back().samples.back().timeMs;
    float maxPressure = 0;
    for (const auto& event : trace.events) {
        if (event.action == kMove) {
            ++moves;
            moveSamples += event.samples.size();
        }
        for (const auto& s : event.samples) maxPressure = std::max(maxPressure, s.pressure);
    }
    // At least 11 move events, so the mean samples per event is not set by a few events.
    ASSERT_GT(moves, 10u);
    const double perEvent = static_cast<double>(moveSamples) / moves;
    EXPECT_GT(perEvent, 3.5);
    EXPECT_LT(perEvent, 4.5);
    // Strokes of one trace are separated by pauses, so the rate is checked on
    // the first stroke's down-to-up span.
    size_t strokeSamples = 0;
    long long strokeEnd = first;
    for (const auto& event : trace.events) {
        strokeSamples += event.samples.size();
        strokeEnd = event.samples.back().timeMs;
        if (event.action == kUp) break;
    }
    // n samples span n - 1 intervals. For example, 241 samples over 1000 ms give 240 Hz.
    const double rateHz = (strokeSamples - 1) * 1000.0 / (strokeEnd - first);
    EXPECT_NEAR(rateHz, 240.0, 3.0);
    EXPECT_GT(last, first);
    // Pressure ramps from a light touch to a firm one.
    EXPECT_LT(trace.events.front().samples.front().pressure, 0.2f);
    EXPECT_GT(maxPressure, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Traces, BundledTrace,
                         testing::Values("signature.trace", "spiral.trace", "zigzag.trace", "line.trace"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Names each case by the file name up to its first dot, for example
                             // "signature".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
