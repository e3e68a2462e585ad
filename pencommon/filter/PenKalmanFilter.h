// Smooths stylus motion events channel by channel with one Kalman filter per
// channel (position, orientation, tilt, pressure).
//
// transformPenEvent runs every sample of the event's first pointer, the
// historical samples first and then the current one, through the filters of
// the active channels and returns a new single-pointer event carrying the
// filtered samples; inactive channels pass through unchanged. Only position
// is active. The state persists from event to event; a down event restarts
// the active filters at its first sample.
//
//   Kelvo::PenKalmanFilter filter;                 // one per stroke source
//   std::unique_ptr<Kelvo::MotionEvent> smooth(filter.transformPenEvent(event));
//   ... draw smooth->GetX(0), smooth->GetHistoricalX(i) ...
//
// [main thread] One filter is used on the thread that delivers its events;
// calls must not overlap. Events passed in are only read, during the call.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/PenKalmanFilterHandler.h"
#include "platform/Geometry.h"
#include "platform/KelvoExport.h"
#include "platform/MotionEvent.h"

namespace Kelvo {

class PointBeautifier;

class KELVO_EXPORT PenKalmanFilter {
public:
    // Creates the four handlers with their noise values (Q, R):
    // position (0.000006, 0.00020000001), orientation and tilt
    // (0.0000005, 0.0001), pressure (0.000002, 0.00015). A handler whose
    // allocation failed stays null and its channel passes through unfiltered;
    // isComplete() tells.
    PenKalmanFilter();
    ~PenKalmanFilter();

    PenKalmanFilter(const PenKalmanFilter&) = delete;
    PenKalmanFilter& operator=(const PenKalmanFilter&) = delete;

    // True when channelBit shares a set bit with the active channels.
    bool isActivated(int channelBit) const { return (mActiveChannels & channelBit) != 0; }

    // True when all four handlers exist.
    bool isComplete() const {
        return mPositionFilter && mOrientationFilter && mTiltFilter && mPressureFilter;
    }

    // The value of one channel's sample: z itself for an inactive channel,
    // otherwise the handler's state after a reset to z (down) or after one
    // prediction and one correction (any other action); z as well when
    // handler is null. The result may be z: copy it before z goes away.
    // A z with a component that is NaN, infinite or beyond 1e7 in magnitude
    // is no measurement: the state stays as it was and is the result (a bad
    // sample repeats the estimate), so one bad sample costs nothing of the
    // rest of the stroke. At a down, such a z is the result itself and the
    // channel restarts at its next measurement instead (its state reads NaN
    // until then).
    const Vector4<float>& getFilteredValue(MotionEvent::Action action, int channelBit, PenKalmanFilterHandler* handler,
                                           const Vector4<float>& z);

    // A new event with the event's samples filtered, owned by the caller
    // (delete it). It has one pointer carrying pointer 0's id and tool type,
    // and the event's action, down time, button state, source and flags. Null
    // for a null event. The event is not modified. Up to 15 historical
    // samples are filtered without a heap allocation of their own. Null when
    // memory runs out; the handlers keep the state they reached (every
    // sample, unless a longer event's sample buffer could not be made).
    MotionEvent* transformPenEvent(MotionEvent* event);

    // The handlers, for reading their state; owned by the filter.
    const PenKalmanFilterHandler* GetPositionFilter() const { return mPositionFilter; }
    const PenKalmanFilterHandler* GetOrientationFilter() const { return mOrientationFilter; }
    const PenKalmanFilterHandler* GetTiltFilter() const { return mTiltFilter; }
    const PenKalmanFilterHandler* GetPressureFilter() const { return mPressureFilter; }

protected:
    // The library never changes the bits or the mask after construction; a
    // derived filter may choose other channels in its constructor.
    PenKalmanFilterHandler* mPositionFilter;     // owned
    PenKalmanFilterHandler* mOrientationFilter;  // owned
    PenKalmanFilterHandler* mTiltFilter;         // owned
    PenKalmanFilterHandler* mPressureFilter;     // owned
    int32_t mPositionBit;      // 1
    int32_t mOrientationBit;   // 2
    int32_t mTiltBit;          // 4
    int32_t mPressureBit;      // 8
    int32_t mActiveChannels;   // mask of the filtered channels; position only

private:
    // The beautifier only needs the filter's state to advance over an event,
    // which it gets without building the output event.
    friend class PointBeautifier;
    void advancePenEvent(const MotionEvent& event);

    template <typename Sink>
    void filterSamples(const MotionEvent& event, Sink&& sink);
    MotionEvent* filterIntoNewEvent(const MotionEvent& event);
};

// A filtered sample: four entries in slot order, position (x, y), pressure,
// tilt, orientation, each in component 0 except position.
//
// Builds the event that carries filtered samples (oldest first, the current
// sample last) for source: one pointer with the source's pointer-0 id and tool
// type, the source's action, down time, button state, source and flags; the
// current sample at the source's event time, history sample i at the source's
// historical time i. The new event is owned by the caller (delete it). Null
// when source is null, samples is empty, a sample has fewer than four
// entries, or memory runs out. [main thread]
KELVO_EXPORT MotionEvent* createTransformedPenEvent(MotionEvent* source,
                                                    const std::vector<std::vector<Vector4<float>>>& samples);

}  // namespace Kelvo
