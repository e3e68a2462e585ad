// Reads stroke traces: recorded stylus input, one sample a line, batched into
// events as a device delivers them (the format is traces/FORMAT.md).
//
//   KelvoTools::StrokeTrace trace;
//   KelvoTools::TraceError error;
//   if (!KelvoTools::ReadStrokeTrace("traces/spiral.trace", &trace, &error))
//       std::fprintf(stderr, "line %d: %s\n", error.line, error.message.c_str());
//   for (const auto& event : trace.events) ... event.samples.back() is the current sample ...
//
// [any thread]
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace KelvoTools {

struct TraceSample {
    long long timeMs;
    float x;
    float y;
    float pressure;
    float tilt;         // radians
    float orientation;  // radians
};

struct TraceEvent {
    long long id;
    int action;  // Kelvo::MotionEvent::ACTION_DOWN, ACTION_MOVE or ACTION_UP
    int line;    // of the event's first sample
    std::vector<TraceSample> samples;  // oldest first; the last is the current one
};

struct StrokeTrace {
    std::vector<TraceEvent> events;
    size_t SampleCount() const;
};

struct TraceError {
    int line = 0;  // 1-based; 0 when the file could not be opened
    std::string message;
};

// False on malformed input, with the first line that breaks the format and
// what is wrong; the trace is then empty.
bool ParseStrokeTrace(std::istream& in, StrokeTrace* trace, TraceError* error);
bool ReadStrokeTrace(const std::string& path, StrokeTrace* trace, TraceError* error);

}  // namespace KelvoTools
