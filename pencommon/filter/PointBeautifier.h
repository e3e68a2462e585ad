// Predicts where the stylus will be a moment after its newest real sample, so
// a pen can draw the continuation of a stroke ahead of the input.
//
// Fed every event of a stroke through OnTouch, it keeps the stroke's recent
// real points (at most 11), fits a straight line in time through them after
// every new point (least squares, x and y separately) and extrapolates it a
// short, point-count-dependent time beyond the newest point. The points
// predicted during one OnTouch are handed out together by GetResult,
// optionally smoothed by a PenKalmanFilter.
//
// It works in the space of the inverse of the transform that the stroke's
// down event carries: OnTouch maps the caller's event into that space while
// recording and maps it back before returning; GetResult's events are in the
// caller's space. A transform without an inverse (a zero scale) leaves no
// such space: the stroke is then worked in the caller's space as it comes.
//
//   Kelvo::PointBeautifier beautifier;            // one per pen
//   beautifier.SetFilterEnabled(true);            // optional
//   for each event of the stroke:
//       beautifier.OnTouch(*event);
//       if (auto predicted = beautifier.GetResult()) draw it ahead of the stroke;
//
// Every prediction is a fixed, small amount of work (two line fits over at
// most 10 points) that allocates nothing but the growth of the two point
// containers; GetResult allocates the event it hands out, and the filter's
// output event when filtering is on. Memory running out costs points or a
// prediction (GetResult null, ApplyFilter false), never an exception.
//
// [main thread] One beautifier belongs to one pen and is used on the thread
// that delivers its motion events; OnTouch, GetResult and ApplyFilter must
// not overlap. Events passed in are borrowed for the call; events returned
// are owned by the caller.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "math/Matrix3.h"
#include "platform/KelvoExport.h"
#include "platform/MotionEvent.h"

namespace Kelvo {

class PenKalmanFilter;

class KELVO_EXPORT PointBeautifier {
public:
    // One real or predicted point.
    struct HistoricalEvent {
        int32_t action;     // of the event the point came from; 0 when predicted
        int64_t time;       // offset from the stroke's down time; 0 at the down point
        float x;
        float y;
        float tilt;
        float pressure;     // at most 1.0; a reading that is not a number is 1.0
        float orientation;
    };

    PointBeautifier();
    ~PointBeautifier();

    PointBeautifier(const PointBeautifier&) = delete;
    PointBeautifier& operator=(const PointBeautifier&) = delete;

    // Switches the filtering of predicted events. The filter is made on the
    // first enabling (if that allocation fails, filtering stays off) and
    // kept when disabled, restarting at every down event.
    void SetFilterEnabled(bool enabled);

    // Records the event's points and predicts from them: a down event starts
    // the stroke, a move event records its historical samples (not its
    // current sample) with one prediction attempt each, an up event records
    // its current sample and ends the stroke, any other action records
    // historical sample 0 if it has one. The event's coordinates are returned
    // as they came, up to the rounding of the two transforms.
    void OnTouch(MotionEvent& event);

    // The points predicted by the last OnTouch as one event in the caller's
    // space, filtered if enabled, or null when there are none. Once handed
    // out they are gone; when none was within reach, the result is an event
    // at the last point handed out, and the points stay.
    std::unique_ptr<MotionEvent> GetResult();

    // Advances the filter's state over event without changing the event;
    // false when event is null or filtering is off.
    bool ApplyFilter(MotionEvent* event);

    // Records sample historyIndex (the current sample for down and up) as a
    // real point; false when it is older than the newest real point or when
    // the event has no such historical sample.
    bool addRealPenEvent(MotionEvent* event, int historyIndex);

    // Fits the real points and adds at most one predicted point.
    void doPredict();

    // The predicted event in the working space, or null.
    std::unique_ptr<MotionEvent> getPredictedPenEvent();

    // A single-sample event at point (pointer id 0, the stroke's tool type,
    // button state -2), or null when the allocation fails.
    std::unique_ptr<MotionEvent> initNewPenEvent(int action, const HistoricalEvent& point);

    // Appends without the capacity check.
    void addRealPoint(const HistoricalEvent& point) { mRealPoints.push_back(point); }
    uint64_t getRealPointsCount() const { return mRealPoints.size(); }
    // Point index counted from the oldest, or null when index is not below
    // the count. Valid until the real points next change.
    const HistoricalEvent* getRealPoint(unsigned int index) const {
        return index < mRealPoints.size() ? &mRealPoints[index] : nullptr;
    }
    void addPredictedPoint(const HistoricalEvent& point) { mPredictedPoints.push_back(point); }

private:
    Matrix3<float> mTransform;         // of the stroke's down event
    Matrix3<float> mInverseTransform;
    int64_t mDownTime;
    int32_t mToolType;
    std::vector<HistoricalEvent> mPredictedPoints;  // since the last OnTouch began, oldest first
    std::deque<HistoricalEvent> mRealPoints;        // oldest first
    bool mFilterEnabled;
    PenKalmanFilter* mKalmanFilter;    // owned; null until first enabled
    int32_t mAction;                   // of the last event given to OnTouch
    HistoricalEvent mLastPoint;        // where the last prediction handed out ended
};

}  // namespace Kelvo
