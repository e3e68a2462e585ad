/*
 * Parses a line-based text trace of pen samples into numbered events that make up strokes, and
 * reports the first line that breaks the format. Each line that is not blank and not a # comment
 * has eight whitespace-separated fields. Consecutive lines with the same event number merge into
 * one TraceEvent, whose action must not change. A stroke opens with a single-sample down event and
 * closes with an up event, event numbers rise strictly, and times never fall. On failure the trace
 * is left empty and TraceError holds the line and message; ReadStrokeTrace opens a file and hands
 * the stream to ParseStrokeTrace.
 */
#include "StrokeTrace.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace KelvoTools {

namespace {

constexpr int kActionDown = 0;
constexpr int kActionUp = 1;
constexpr int kActionMove = 2;

// The format's number grammar, checked before from_chars, which would also
// take "inf", "nan" and hexadecimal.
bool IsDecimal(const std::string& s, bool integer) {
    // The grammar is an optional minus, at least one digit, then for non-integers an optional
    // fraction and an exponent that needs a digit. So "1." and "-2e+3" pass, while ".5", "+1" and
    // "1e" fail.
    size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == digits) return false;
    if (integer) return i == s.size();
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const size_t exponent = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i == exponent) return false;
    }
    return i == s.size();
}

bool ParseFloat(const std::string& s, float* value) {
    if (!IsDecimal(s, false)) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    // Values beyond float range already fail through ec.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*value);
}

bool ParseInteger(const std::string& s, long long* value) {
    if (!IsDecimal(s, true)) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    return ec == std::errc() && end == s.data() + s.size();
}

// Clearing the events means a caller never sees a partly parsed trace. Returning false lets
// callers write return Fail(...).
bool Fail(TraceError* error, StrokeTrace* trace, int line, const std::string& message) {
    error->line = line;
    error->message = message;
    trace->events.clear();
    return false;
}

}  // namespace

size_t StrokeTrace::SampleCount() const {
    size_t count = 0;
    for (const TraceEvent& event : events) count += event.samples.size();
    return count;
}

bool ParseStrokeTrace(std::istream& in, StrokeTrace* trace, TraceError* error) {
    trace->events.clear();
    std::string text;
    int lineNo = 0;
    int lastSampleLine = 0;
    int strokeLine = 0;  // of the open stroke's down event; 0 between strokes
    long long lastTime = -1;
    // Field names for the messages, indexed like f, so the numeric fields use names 3 to 7.
    static const char* const kFields[] = {"event", "action", "time_ms", "x", "y", "pressure", "tilt", "orientation"};
    while (std::getline(in, text)) {
        ++lineNo;
        // Drops the carriage return so files with CRLF line endings parse the same way.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const size_t first = text.find_first_not_of(" \t");
        // Skipped lines still advance lineNo, so error line numbers match the file.
        if (first == std::string::npos || text[first] == '#') continue;
        std::istringstream fields(text);
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        if (f.size() != 8)
            return Fail(error, trace, lineNo, "expected 8 fields (event action time_ms x y pressure tilt orientation), found " +
                                                  std::to_string(f.size()));
        long long id = 0, time = 0;
        if (!ParseInteger(f[0], &id) || id < 0)
            return Fail(error, trace, lineNo, "event is not a whole number >= 0: '" + f[0] + "'");
        int action;
        if (f[1] == "down") {
            action = kActionDown;
        } else if (f[1] == "move") {
            action = kActionMove;
        } else if (f[1] == "up") {
            action = kActionUp;
        } else {
            return Fail(error, trace, lineNo, "action is not down, move or up: '" + f[1] + "'");
        }
        if (!ParseInteger(f[2], &time) || time < 0)
            return Fail(error, trace, lineNo, "time_ms is not a whole number >= 0: '" + f[2] + "'");
        // Holds x, y, pressure, tilt and orientation in that order, so values[2] is pressure.
        float values[5];
        for (int i = 0; i < 5; ++i) {
            if (!ParseFloat(f[3 + i], &values[i]))
                return Fail(error, trace, lineNo, std::string(kFields[3 + i]) + " is not a decimal number: '" + f[3 + i] + "'");
        }
        if (values[2] < 0.0f || values[2] > 1.0f)
            return Fail(error, trace, lineNo, "pressure is outside 0 to 1: '" + f[5] + "'");
        // Checked against the previous sample on any line, even one inside the same event. Equal
        // times pass.
        if (time < lastTime)
            return Fail(error, trace, lineNo, "time goes back: " + f[2] + " after " + std::to_string(lastTime));
        const TraceSample sample{time, values[0], values[1], values[2], values[3], values[4]};

        // Only the most recent event can take more samples. A later line that returns to an
        // earlier number fails the ordering check below.
        TraceEvent* open = trace->events.empty() ? nullptr : &trace->events.back();
        if (open != nullptr && open->id == id) {
            if (action != open->action)
                return Fail(error, trace, lineNo, "action " + f[1] + " differs from the rest of event " + f[0]);
            // The second line of a down event ends up here, so down events keep exactly one
            // sample.
            if (action == kActionDown)
                return Fail(error, trace, lineNo, "a down event has one sample; event " + f[0] + " has more");
            open->samples.push_back(sample);
        } else {
            if (open != nullptr && id <= open->id)
                return Fail(error, trace, lineNo, "event " + f[0] + " does not follow event " + std::to_string(open->id));
            // The event before this one is complete: check it closes or opens
            // strokes in order.
            if (action == kActionDown && strokeLine != 0)
                return Fail(error, trace, lineNo, "down inside the stroke begun at line " + std::to_string(strokeLine));
            if (action != kActionDown && strokeLine == 0)
                return Fail(error, trace, lineNo, f[1] + " outside a stroke (a stroke begins with down)");
            // The event records the line of its first sample.
            trace->events.push_back(TraceEvent{id, action, lineNo, {sample}});
            if (action == kActionDown) strokeLine = lineNo;
        }
        // Extra up samples join the open up event without a stroke check. For example, with down
        // 1, up 2, up 2, up 3, the fourth line fails as outside a stroke.
        if (action == kActionUp) strokeLine = 0;
        lastTime = time;
        lastSampleLine = lineNo;
    }
    // getline also stops at a normal end of file, so only bad() marks a real read error.
    if (in.bad()) return Fail(error, trace, lineNo, "read error");
    // A file with only blanks and comments fails here, reporting the last line read.
    if (trace->events.empty()) return Fail(error, trace, lineNo, "no samples");
    // Points at the last sample line rather than at trailing comments or blank lines.
    if (strokeLine != 0)
        return Fail(error, trace, lastSampleLine,
                    "the trace ends inside the stroke begun at line " + std::to_string(strokeLine) + " (no up)");
    return true;
}

bool ReadStrokeTrace(const std::string& path, StrokeTrace* trace, TraceError* error) {
    std::ifstream in(path);
    if (!in) {
        // Mirrors Fail, so both functions leave an empty trace on failure.
        trace->events.clear();
        error->line = 0;
        error->message = "cannot open " + path;
        return false;
    }
    return ParseStrokeTrace(in, trace, error);
}

}  // namespace KelvoTools
