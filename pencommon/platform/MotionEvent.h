// A stylus motion event of the base library.
//
// One current sample per pointer plus historical samples (index 0 the
// oldest), as a device batches them. Coordinates are double, pressure, tilt
// and orientation float. Times passed in are absolute; times read back are
// offsets from the down time, except GetDownTime(). The event carries the
// transform of the view it came from (GetTransforms); Transform() maps every
// sample and composes the matrix into that transform.
//
// Events made by this library are owned by the caller and destroyed with
// delete. Out-of-range indices read as 0 instead of touching memory.
// [any thread] (one thread per event)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Matrix3.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT MotionEvent {
public:
    enum Action : int32_t { ACTION_DOWN = 0, ACTION_UP = 1, ACTION_MOVE = 2 };

    // The two records handed to the constructor; their layout is fixed.
    struct PointerProperties {
        int32_t id;
        int32_t toolType;
    };
    struct PointerCoords {
        int64_t time;            // absolute sample time
        uint8_t reserved0[8];    // zero
        float orientation;
        float pressure;
        float tilt;
        uint32_t padding;        // not read
        double x;
        double y;
        uint8_t reserved1[16];   // zero
    };

    // pointerCount records of each kind are copied; a count below 1 or null
    // records give an event with one pointer at (0, 0) and time downTime.
    MotionEvent(long long downTime, int action, int pointerCount, const PointerProperties* properties,
                const PointerCoords* coords, int buttonState, int source, int flags);
    virtual ~MotionEvent();

    // A copy is an independent event (counted by the stand-in like any other).
    MotionEvent(const MotionEvent& other);
    MotionEvent& operator=(const MotionEvent&) = default;

    // Appends a historical sample (absolute time) after the earlier ones and
    // before the current sample, for every pointer (pointers other than 0 keep
    // their current values). The last argument is reserved and ignored.
    void AddBatch(long long time, double x, double y, float pressure, float tilt, float orientation,
                  long long reserved);
    // Room for count historical samples, so that adding them allocates once.
    // A capacity hint only: nothing else changes.
    void ReserveHistory(int count);

    Action GetAction() const { return static_cast<Action>(mAction); }
    long long GetDownTime() const { return mDownTime; }
    long long GetEventTime() const;  // offset of the current sample
    int GetButtonState() const { return mButtonState; }
    int GetSource() const { return mSource; }
    int GetFlags() const { return mFlags; }
    int GetPointerCount() const { return static_cast<int>(mPointers.size()); }
    int GetHistorySize() const { return static_cast<int>(mHistoryTimes.size()); }

    int GetPointerId(int pointerIndex) const;
    int GetToolType(int pointerIndex) const;
    double GetX(int pointerIndex) const;
    double GetY(int pointerIndex) const;
    float GetPressure(int pointerIndex) const;
    float GetTilt(int pointerIndex) const;
    float GetOrientation(int pointerIndex) const;

    // Historical samples of pointer 0.
    long long GetHistoricalEventTime(int historyIndex) const;
    double GetHistoricalX(int historyIndex) const;
    double GetHistoricalY(int historyIndex) const;
    float GetHistoricalPressure(int historyIndex) const;
    float GetHistoricalTilt(int historyIndex) const;
    float GetHistoricalOrientation(int historyIndex) const;

    // Historical samples of any pointer.
    double GetHistoricalX(int pointerIndex, int historyIndex) const;
    double GetHistoricalY(int pointerIndex, int historyIndex) const;

    const Matrix3<float>* GetTransforms() const { return &mTransform; }
    void SetTransforms(const Matrix3<float>& matrix) { mTransform = matrix; }
    // Maps every sample (current and historical) by matrix, perspective
    // division included, and makes the event's transform matrix * transform.
    void Transform(const Matrix3<float>& matrix);

private:
    struct Sample {
        double x;
        double y;
        float pressure;
        float tilt;
        float orientation;
    };
    struct Pointer {
        int32_t id;
        int32_t toolType;
        std::vector<Sample> history;  // oldest first
        Sample current;
    };
    const Sample* FindSample(int pointerIndex, int historyIndex) const;

    long long mDownTime;
    long long mEventTime;  // absolute time of the current sample
    int mAction;
    int mButtonState;
    int mSource;
    int mFlags;
    std::vector<long long> mHistoryTimes;  // absolute, oldest first
    std::vector<Pointer> mPointers;
    Matrix3<float> mTransform;
};

static_assert(sizeof(MotionEvent::PointerProperties) == 8, "PointerProperties is 8 bytes");
static_assert(sizeof(MotionEvent::PointerCoords) == 64, "PointerCoords is 64 bytes");
static_assert(offsetof(MotionEvent::PointerCoords, orientation) == 16, "orientation at 16");
static_assert(offsetof(MotionEvent::PointerCoords, pressure) == 20, "pressure at 20");
static_assert(offsetof(MotionEvent::PointerCoords, tilt) == 24, "tilt at 24");
static_assert(offsetof(MotionEvent::PointerCoords, x) == 32, "x at 32");
static_assert(offsetof(MotionEvent::PointerCoords, y) == 40, "y at 40");

}  // namespace Kelvo
