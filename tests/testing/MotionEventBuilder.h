// Builds MotionEvents for tests the way the toolkit's input layer hands them
// over: a current sample plus historical samples in time order, pointer 0
// first. Times are offsets from the down time, as the event reads them back.
//
//   auto down = MotionEventBuilder().down(0, 10, 20).build();
//   auto move = MotionEventBuilder()
//                   .move(12, 40, 60)            // current sample at offset 12
//                   .history(4, 20, 30, 0.5f)    // oldest first
//                   .history(8, 30, 45)
//                   .build();
//
// Defaults: down time kDefaultDownTime, pointer id 0, tool type 2 (stylus),
// pressure 1, tilt and orientation 0, button state, source and flags 0, the
// identity transform.
#pragma once

#include <memory>
#include <vector>

#include "math/Matrix3.h"
#include "platform/MotionEvent.h"

namespace KelvoTesting {

struct Sample {
    long long time = 0;  // offset from the down time
    double x = 0.0;
    double y = 0.0;
    float pressure = 1.0f;
    float tilt = 0.0f;
    float orientation = 0.0f;
};

class MotionEventBuilder {
public:
    static constexpr long long kDefaultDownTime = 100000;

    // The action and the current sample.
    MotionEventBuilder& down(long long time, double x, double y, float pressure = 1.0f, float tilt = 0.0f,
                             float orientation = 0.0f) {
        return action(Kelvo::MotionEvent::ACTION_DOWN, Sample{time, x, y, pressure, tilt, orientation});
    }
    MotionEventBuilder& move(long long time, double x, double y, float pressure = 1.0f, float tilt = 0.0f,
                             float orientation = 0.0f) {
        return action(Kelvo::MotionEvent::ACTION_MOVE, Sample{time, x, y, pressure, tilt, orientation});
    }
    MotionEventBuilder& up(long long time, double x, double y, float pressure = 1.0f, float tilt = 0.0f,
                           float orientation = 0.0f) {
        return action(Kelvo::MotionEvent::ACTION_UP, Sample{time, x, y, pressure, tilt, orientation});
    }
    MotionEventBuilder& action(int action, const Sample& current) {
        mAction = action;
        mCurrent = current;
        return *this;
    }

    // Appends a historical sample after the earlier ones.
    MotionEventBuilder& history(long long time, double x, double y, float pressure = 1.0f, float tilt = 0.0f,
                                float orientation = 0.0f) {
        return history(Sample{time, x, y, pressure, tilt, orientation});
    }
    MotionEventBuilder& history(const Sample& sample) {
        mHistory.push_back(sample);
        return *this;
    }

    MotionEventBuilder& downTime(long long downTime) {
        mDownTime = downTime;
        return *this;
    }
    MotionEventBuilder& pointer(int id, int toolType) {
        mPointer = {id, toolType};
        return *this;
    }
    MotionEventBuilder& buttonState(int buttonState) {
        mButtonState = buttonState;
        return *this;
    }
    MotionEventBuilder& source(int source) {
        mSource = source;
        return *this;
    }
    MotionEventBuilder& flags(int flags) {
        mFlags = flags;
        return *this;
    }
    // The transform of the view the event came from (GetTransforms).
    MotionEventBuilder& transform(const Kelvo::Matrix3<float>& transform) {
        mTransform = transform;
        return *this;
    }

    std::unique_ptr<Kelvo::MotionEvent> build() const {
        Kelvo::MotionEvent::PointerCoords coords{};
        coords.time = mDownTime + mCurrent.time;
        coords.orientation = mCurrent.orientation;
        coords.pressure = mCurrent.pressure;
        coords.tilt = mCurrent.tilt;
        coords.x = mCurrent.x;
        coords.y = mCurrent.y;
        auto event = std::make_unique<Kelvo::MotionEvent>(mDownTime, mAction, 1, &mPointer, &coords, mButtonState,
                                                          mSource, mFlags);
        for (const Sample& s : mHistory) {
            event->AddBatch(mDownTime + s.time, s.x, s.y, s.pressure, s.tilt, s.orientation, 0);
        }
        event->SetTransforms(mTransform);
        return event;
    }

private:
    long long mDownTime = kDefaultDownTime;
    int mAction = Kelvo::MotionEvent::ACTION_DOWN;
    Sample mCurrent;
    std::vector<Sample> mHistory;
    Kelvo::MotionEvent::PointerProperties mPointer{0, 2};
    int mButtonState = 0;
    int mSource = 0;
    int mFlags = 0;
    Kelvo::Matrix3<float> mTransform;
};

}  // namespace KelvoTesting
