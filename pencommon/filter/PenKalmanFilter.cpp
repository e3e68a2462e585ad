#include "filter/PenKalmanFilter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace Kelvo {

namespace {

// The slots of a filtered sample.
enum Slot { kPositionSlot = 0, kPressureSlot = 1, kTiltSlot = 2, kOrientationSlot = 3, kSlotCount = 4 };

struct FilteredSample {
    Vector4<float> slot[kSlotCount];
};

// Beyond this a value is no stylus measurement (positions are pixels of a
// canvas of at most some ten thousand; pressure, tilt and orientation are
// near 1), and the filter's arithmetic would lose it or overflow.
constexpr float kLargestMeasurement = 1.0e7f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool IsMeasurement(const Vector4<float>& v) {
    for (float c : {v.x, v.y, v.z, v.w}) {
        if (!(std::fabs(c) <= kLargestMeasurement)) return false;  // NaN fails too
    }
    return true;
}

// Device batches are a handful of samples; only longer events spill to the
// heap, so filtering a typical event allocates nothing but the output event.
constexpr int kInlineSamples = 16;

// Event times are offsets and absolute times the base library hands over
// unchecked; their sums wrap like the device's 64-bit arithmetic instead of
// being undefined.
long long AddTimes(long long a, long long b) {
    return static_cast<long long>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// sampleAt(i) gives the kSlotCount entries of filtered sample i.
template <typename SampleAt>
MotionEvent* BuildFilteredEvent(const MotionEvent& source, int count, SampleAt&& sampleAt) {
    const MotionEvent::PointerProperties properties{source.GetPointerId(0), source.GetToolType(0)};
    const Vector4<float>* last = sampleAt(count - 1);
    MotionEvent::PointerCoords coords{};
    coords.time = AddTimes(source.GetEventTime(), source.GetDownTime());
    coords.orientation = last[kOrientationSlot].x;
    coords.pressure = last[kPressureSlot].x;
    coords.tilt = last[kTiltSlot].x;
    coords.x = static_cast<double>(last[kPositionSlot].x);
    coords.y = static_cast<double>(last[kPositionSlot].y);
    std::unique_ptr<MotionEvent> event(new MotionEvent(source.GetDownTime(), source.GetAction(), 1, &properties,
                                                       &coords, source.GetButtonState(), source.GetSource(),
                                                       source.GetFlags()));
    for (int i = 0; i < count - 1; ++i) {
        const Vector4<float>* s = sampleAt(i);
        event->AddBatch(AddTimes(source.GetDownTime(), source.GetHistoricalEventTime(i)),
                        static_cast<double>(s[kPositionSlot].x), static_cast<double>(s[kPositionSlot].y),
                        s[kPressureSlot].x, s[kTiltSlot].x, s[kOrientationSlot].x, 0);
    }
    return event.release();
}

}  // namespace

PenKalmanFilter::PenKalmanFilter()
    : mPositionFilter(new (std::nothrow) PenKalmanFilterHandler(0.000006f, 0.00020000001f)),
      mOrientationFilter(new (std::nothrow) PenKalmanFilterHandler(0.0000005f, 0.0001f)),
      mTiltFilter(new (std::nothrow) PenKalmanFilterHandler(0.0000005f, 0.0001f)),
      mPressureFilter(new (std::nothrow) PenKalmanFilterHandler(0.000002f, 0.00015f)),
      mPositionBit(1),
      mOrientationBit(2),
      mTiltBit(4),
      mPressureBit(8),
      mActiveChannels(1) {}

PenKalmanFilter::~PenKalmanFilter() {
    delete mPositionFilter;
    delete mOrientationFilter;
    delete mTiltFilter;
    delete mPressureFilter;
}

const Vector4<float>& PenKalmanFilter::getFilteredValue(MotionEvent::Action action, int channelBit,
                                                        PenKalmanFilterHandler* handler, const Vector4<float>& z) {
    if ((mActiveChannels & channelBit) == 0 || handler == nullptr) return z;
    if (!IsMeasurement(z)) {
        // Taken in, it would leave every later estimate NaN (or thrown far
        // off for hundreds of samples) and the stroke without ink. A down
        // whose first sample is no measurement restarts at the next one.
        if (action == MotionEvent::ACTION_DOWN) {
            handler->mState = Vector4<float>{kNaN, kNaN, kNaN, kNaN};
            return z;
        }
        return IsMeasurement(handler->mState) ? handler->mState : z;
    }
    if (action == MotionEvent::ACTION_DOWN || !IsMeasurement(handler->mState)) {
        handler->mState = z;
        handler->mErrorCovariance.identitySelf();
        return handler->mState;
    }
    handler->timeUpdateStep();
    handler->measurementUpdateStep(z);
    return handler->mState;
}

// Feeds sink every filtered sample of event in time order. The first sample
// carries the event's own action, so a down event restarts the active
// channels there; every later sample steps them.
template <typename Sink>
void PenKalmanFilter::filterSamples(const MotionEvent& event, Sink&& sink) {
    auto filter = [this](MotionEvent::Action action, double x, double y, float pressure, float tilt,
                         float orientation) {
        FilteredSample s;
        s.slot[kPositionSlot] = getFilteredValue(action, mPositionBit, mPositionFilter,
                                                 Vector4<float>{static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f});
        s.slot[kPressureSlot] = getFilteredValue(action, mPressureBit, mPressureFilter,
                                                 Vector4<float>{pressure, 0.0f, 0.0f, 0.0f});
        s.slot[kTiltSlot] = getFilteredValue(action, mTiltBit, mTiltFilter, Vector4<float>{tilt, 0.0f, 0.0f, 0.0f});
        s.slot[kOrientationSlot] = getFilteredValue(action, mOrientationBit, mOrientationFilter,
                                                    Vector4<float>{orientation, 0.0f, 0.0f, 0.0f});
        return s;
    };
    if (event.GetHistorySize() == 0) {
        sink(filter(event.GetAction(), event.GetX(0), event.GetY(0), event.GetPressure(0), event.GetTilt(0),
                    event.GetOrientation(0)));
        return;
    }
    sink(filter(event.GetAction(), event.GetHistoricalX(0), event.GetHistoricalY(0), event.GetHistoricalPressure(0),
                event.GetHistoricalTilt(0), event.GetHistoricalOrientation(0)));
    for (int i = 1; i < event.GetHistorySize(); ++i) {
        sink(filter(MotionEvent::ACTION_MOVE, event.GetHistoricalX(i), event.GetHistoricalY(i),
                    event.GetHistoricalPressure(i), event.GetHistoricalTilt(i), event.GetHistoricalOrientation(i)));
    }
    sink(filter(MotionEvent::ACTION_MOVE, event.GetX(0), event.GetY(0), event.GetPressure(0), event.GetTilt(0),
                event.GetOrientation(0)));
}

MotionEvent* PenKalmanFilter::transformPenEvent(MotionEvent* event) {
    if (event == nullptr) return nullptr;
    // A plug-in calls this from its Draw, under the Java bridge: running out
    // of memory costs this event's output, never an exception through them.
    try {
        return filterIntoNewEvent(*event);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

MotionEvent* PenKalmanFilter::filterIntoNewEvent(const MotionEvent& event) {
    const int capacity = event.GetHistorySize() + 1;
    FilteredSample inlineSamples[kInlineSamples];
    std::vector<FilteredSample> spilled;
    FilteredSample* samples = inlineSamples;
    if (capacity > kInlineSamples) {
        spilled.resize(static_cast<size_t>(capacity));
        samples = spilled.data();
    }
    int count = 0;
    filterSamples(event, [&](const FilteredSample& s) {
        if (count < capacity) samples[count++] = s;
    });
    return BuildFilteredEvent(event, count, [samples](int i) { return samples[i].slot; });
}

void PenKalmanFilter::advancePenEvent(const MotionEvent& event) {
    filterSamples(event, [](const FilteredSample&) {});
}

MotionEvent* createTransformedPenEvent(MotionEvent* source, const std::vector<std::vector<Vector4<float>>>& samples) {
    if (source == nullptr || samples.empty()) return nullptr;
    for (const std::vector<Vector4<float>>& s : samples) {
        if (s.size() < kSlotCount) return nullptr;
    }
    try {
        return BuildFilteredEvent(*source, static_cast<int>(samples.size()),
                                  [&samples](int i) { return samples[static_cast<size_t>(i)].data(); });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace Kelvo
