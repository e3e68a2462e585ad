// Analytic stylus strokes whose true continuation is known, sampled into the
// motion events a device delivers, for testing predictors.
//
//   Trajectory circle = Trajectory::Circle({200, 200}, 150, 1.0 / 150);
//   for (auto& event : circle.Events(Trajectory::Sampling{})) { ... }
//   TrajectoryPoint truth = circle.At(timeMs + 8);   // where the pen really goes
//
// Times are milliseconds from the down time; positions are pixels.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "math/Matrix3.h"
#include "platform/MotionEvent.h"
#include "testing/MotionEventBuilder.h"

namespace KelvoTesting {

struct TrajectoryPoint {
    double x;
    double y;
};

class Trajectory {
public:
    using Position = std::function<TrajectoryPoint(double timeMs)>;

    Trajectory(std::string name, Position position) : mName(std::move(name)), mPosition(std::move(position)) {}

    // Constant velocity (pixels per millisecond).
    static Trajectory Line(TrajectoryPoint start, double vx, double vy) {
        return Trajectory("line", [=](double t) { return TrajectoryPoint{start.x + vx * t, start.y + vy * t}; });
    }
    // Constant speed around centre, counter-clockwise from angle 0.
    static Trajectory Circle(TrajectoryPoint centre, double radius, double radiansPerMs) {
        return Trajectory("circle", [=](double t) {
            return TrajectoryPoint{centre.x + radius * std::cos(radiansPerMs * t),
                                   centre.y + radius * std::sin(radiansPerMs * t)};
        });
    }
    // Starts with velocity (vx, vy) and speeds up by (ax, ay) per ms squared.
    static Trajectory Accelerating(TrajectoryPoint start, double vx, double vy, double ax, double ay) {
        return Trajectory("accelerating", [=](double t) {
            return TrajectoryPoint{start.x + vx * t + 0.5 * ax * t * t, start.y + vy * t + 0.5 * ay * t * t};
        });
    }

    const std::string& Name() const { return mName; }
    TrajectoryPoint At(double timeMs) const { return mPosition(timeMs); }

    struct Sampling {
        long long intervalMs = 4;      // one sample every interval
        int samplesPerEvent = 2;       // batched into each move event
        long long durationMs = 400;    // the up event's time
        long long downTime = MotionEventBuilder::kDefaultDownTime;
        float pressure = 0.75f;
        Kelvo::Matrix3<float> transform;  // carried by every event
    };

    // A down event at time 0, move events that each carry samplesPerEvent
    // samples as history, and an up event at durationMs. The current sample
    // of a move repeats its newest historical sample, so a consumer that reads
    // only the history still sees every sample.
    std::vector<std::unique_ptr<Kelvo::MotionEvent>> Events(const Sampling& s) const {
        std::vector<std::unique_ptr<Kelvo::MotionEvent>> events;
        auto builder = [&] { return MotionEventBuilder().downTime(s.downTime).transform(s.transform); };
        const TrajectoryPoint start = At(0);
        events.push_back(builder().down(0, start.x, start.y, s.pressure).build());
        long long t = s.intervalMs;
        while (t < s.durationMs) {
            MotionEventBuilder move = builder();
            for (int k = 0; k < s.samplesPerEvent && t < s.durationMs; ++k, t += s.intervalMs) {
                const TrajectoryPoint p = At(static_cast<double>(t));
                move.history(t, p.x, p.y, s.pressure);
                move.move(t, p.x, p.y, s.pressure);
            }
            events.push_back(move.build());
        }
        const TrajectoryPoint end = At(static_cast<double>(s.durationMs));
        events.push_back(builder().up(s.durationMs, end.x, end.y, s.pressure).build());
        return events;
    }

private:
    std::string mName;
    Position mPosition;
};

}  // namespace KelvoTesting
