/*
 * Holds a touch or stylus event: a current sample for each pointer, a shared list of history times
 * and, per pointer, one history sample for each of those times. Absolute times are stored and read
 * back as wrapping offsets from the down time. Getters go through FindSample, where history index
 * -1 means the current sample, and every getter returns zero for an index out of range. Transform
 * maps every sample through a 3x3 matrix with a perspective divide and folds the matrix into
 * mTransform. A global count of live events is kept for tests.
 */
#include "platform/MotionEvent.h"

#include <atomic>

#include "BaseTestHooks.h"

namespace Kelvo {

namespace {

// Counted up by both constructors and down by the destructor.
std::atomic<int> gLiveMotionEvents{0};

// FindSample's history index of the current sample.
constexpr int kCurrentSample = -1;

// Offsets of absolute times wrap like the device's 64-bit arithmetic: times
// come unchecked from the input driver and from callers, and a sample more
// than 2^63 ns from its down time must read back as a value (down time plus
// the offset gives the absolute time again), not as undefined behaviour.
long long TimeOffset(long long time, long long downTime) {
    // Example: a down time of 1000 and a time of 1500 give 500; a time before the down time gives
    // a negative offset.
    return static_cast<long long>(static_cast<unsigned long long>(time) - static_cast<unsigned long long>(downTime));
}

}  // namespace

MotionEvent::MotionEvent(long long downTime, int action, int pointerCount,
                         const PointerProperties* properties, const PointerCoords* coords,
                         int buttonState, int source, int flags)
    : mDownTime(downTime),
      mEventTime(downTime),
      mAction(action),
      mButtonState(buttonState),
      mSource(source),
      mFlags(flags) {
    ++gLiveMotionEvents;
    if (pointerCount < 1 || properties == nullptr || coords == nullptr) {
        // Still one pointer, so that pointer index 0 always reads something.
        mPointers.push_back(Pointer{0, 0, {}, Sample{0.0, 0.0, 0.0f, 0.0f, 0.0f}});
        return;
    }
    // The event time is the first pointer's time; the fallback above leaves it at the down time.
    mEventTime = coords[0].time;
    mPointers.reserve(pointerCount);
    for (int i = 0; i < pointerCount; ++i) {
        const PointerCoords& c = coords[i];
        mPointers.push_back(Pointer{properties[i].id, properties[i].toolType, {},
                                    Sample{c.x, c.y, c.pressure, c.tilt, c.orientation}});
    }
}

MotionEvent::MotionEvent(const MotionEvent& other)
    : mDownTime(other.mDownTime),
      mEventTime(other.mEventTime),
      mAction(other.mAction),
      mButtonState(other.mButtonState),
      mSource(other.mSource),
      mFlags(other.mFlags),
      mHistoryTimes(other.mHistoryTimes),
      mPointers(other.mPointers),
      mTransform(other.mTransform) {
    // A copy counts as one more live event.
    ++gLiveMotionEvents;
}

MotionEvent::~MotionEvent() { --gLiveMotionEvents; }

void MotionEvent::AddBatch(long long time, double x, double y, float pressure, float tilt,
                           float orientation, long long /*reserved*/) {
    // Every pointer gets a history entry on each call, so each history stays as long as
    // mHistoryTimes: pointer 0 takes the new sample and the others repeat their current one.
    mHistoryTimes.push_back(time);
    for (size_t i = 0; i < mPointers.size(); ++i) {
        Pointer& p = mPointers[i];
        p.history.push_back(i == 0 ? Sample{x, y, pressure, tilt, orientation} : p.current);
    }
}

void MotionEvent::ReserveHistory(int count) {
    if (count <= 0) return;
    // Room for count more entries on top of those already stored.
    mHistoryTimes.reserve(mHistoryTimes.size() + static_cast<size_t>(count));
    for (Pointer& p : mPointers) p.history.reserve(p.history.size() + static_cast<size_t>(count));
}

long long MotionEvent::GetEventTime() const { return TimeOffset(mEventTime, mDownTime); }

const MotionEvent::Sample* MotionEvent::FindSample(int pointerIndex, int historyIndex) const {
    if (pointerIndex < 0 || pointerIndex >= GetPointerCount()) return nullptr;
    const Pointer& p = mPointers[pointerIndex];
    // -1 selects the current sample; other negatives, and indices at or past the history size,
    // give null.
    if (historyIndex == kCurrentSample) return &p.current;
    if (historyIndex < 0 || historyIndex >= static_cast<int>(p.history.size())) return nullptr;
    return &p.history[historyIndex];
}

int MotionEvent::GetPointerId(int pointerIndex) const {
    if (pointerIndex < 0 || pointerIndex >= GetPointerCount()) return 0;
    return mPointers[pointerIndex].id;
}

int MotionEvent::GetToolType(int pointerIndex) const {
    if (pointerIndex < 0 || pointerIndex >= GetPointerCount()) return 0;
    return mPointers[pointerIndex].toolType;
}

double MotionEvent::GetX(int pointerIndex) const {
    const Sample* s = FindSample(pointerIndex, kCurrentSample);
    return s ? s->x : 0.0;
}

double MotionEvent::GetY(int pointerIndex) const {
    const Sample* s = FindSample(pointerIndex, kCurrentSample);
    return s ? s->y : 0.0;
}

float MotionEvent::GetPressure(int pointerIndex) const {
    const Sample* s = FindSample(pointerIndex, kCurrentSample);
    return s ? s->pressure : 0.0f;
}

float MotionEvent::GetTilt(int pointerIndex) const {
    const Sample* s = FindSample(pointerIndex, kCurrentSample);
    return s ? s->tilt : 0.0f;
}

float MotionEvent::GetOrientation(int pointerIndex) const {
    const Sample* s = FindSample(pointerIndex, kCurrentSample);
    return s ? s->orientation : 0.0f;
}

long long MotionEvent::GetHistoricalEventTime(int historyIndex) const {
    // Out of range gives 0; otherwise the offset from the down time, as in GetEventTime.
    if (historyIndex < 0 || historyIndex >= GetHistorySize()) return 0;
    return TimeOffset(mHistoryTimes[historyIndex], mDownTime);
}

// The public historical getters refuse negative indices themselves, so that
// -1 never reaches FindSample's marker of the current sample.
double MotionEvent::GetHistoricalX(int historyIndex) const { return GetHistoricalX(0, historyIndex); }

double MotionEvent::GetHistoricalY(int historyIndex) const { return GetHistoricalY(0, historyIndex); }

float MotionEvent::GetHistoricalPressure(int historyIndex) const {
    const Sample* s = historyIndex < 0 ? nullptr : FindSample(0, historyIndex);
    return s ? s->pressure : 0.0f;
}

float MotionEvent::GetHistoricalTilt(int historyIndex) const {
    const Sample* s = historyIndex < 0 ? nullptr : FindSample(0, historyIndex);
    return s ? s->tilt : 0.0f;
}

float MotionEvent::GetHistoricalOrientation(int historyIndex) const {
    const Sample* s = historyIndex < 0 ? nullptr : FindSample(0, historyIndex);
    return s ? s->orientation : 0.0f;
}

double MotionEvent::GetHistoricalX(int pointerIndex, int historyIndex) const {
    const Sample* s = historyIndex < 0 ? nullptr : FindSample(pointerIndex, historyIndex);
    return s ? s->x : 0.0;
}

double MotionEvent::GetHistoricalY(int pointerIndex, int historyIndex) const {
    const Sample* s = historyIndex < 0 ? nullptr : FindSample(pointerIndex, historyIndex);
    return s ? s->y : 0.0;
}

void MotionEvent::Transform(const Matrix3<float>& matrix) {
    const float* m = matrix.data();
    auto map = [m](Sample& s) {
        // Row 0 of the column-major matrix is dotted with (x, y, 1); Y and W use rows 1 and 2, and
        // dividing by W applies perspective. The identity with m[6] = 10 and m[7] = 20 moves (1,
        // 2) to (11, 22).
        double X = static_cast<double>(m[6]) + (static_cast<double>(m[0]) * s.x + static_cast<double>(m[3]) * s.y);
        double Y = static_cast<double>(m[7]) + (static_cast<double>(m[1]) * s.x + static_cast<double>(m[4]) * s.y);
        double W = static_cast<double>(m[8]) + (static_cast<double>(m[2]) * s.x + static_cast<double>(m[5]) * s.y);
        s.x = X / W;
        s.y = Y / W;
    };
    for (Pointer& p : mPointers) {
        // History and current samples are mapped alike, so earlier and present positions stay in
        // one space.
        for (Sample& s : p.history) map(s);
        map(p.current);
    }

    // Column-major: element k is row k % 3, column k / 3.
    const float* t = mTransform.data();
    float product[9];
    // Computes the matrix times the stored transform, so mTransform ends as the product of every
    // matrix applied, with the latest on the left.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            product[column * 3 + row] = m[row] * t[column * 3] + m[3 + row] * t[column * 3 + 1] +
                                        m[6 + row] * t[column * 3 + 2];
        }
    }
    // The product is accumulated in float, while sample coordinates are mapped in double.
    mTransform = Matrix3<float>(product);
}

}  // namespace Kelvo

namespace KelvoStandIn {

// The number of MotionEvent objects alive right now, for tests.
int LiveMotionEventCount() { return Kelvo::gLiveMotionEvents.load(); }

}  // namespace KelvoStandIn
