#include "filter/PointBeautifier.h"

#include <android/log.h>

#include <cmath>
#include <cstddef>
#include <new>

#include "filter/PenKalmanFilter.h"

namespace Kelvo {

namespace {

constexpr const char* kTag = "PointBeautifier";
constexpr const char* kOnTouch = "void Kelvo::PointBeautifier::OnTouch(Kelvo::MotionEvent &)";
constexpr const char* kDoPredict = "void Kelvo::PointBeautifier::doPredict()";

// More than this many real points are never kept by OnTouch: the oldest go.
constexpr size_t kRealPointCapacity = 11;
constexpr int32_t kMinimumRealPoints = 3;
// horizon = kHorizonNumerator / (12 - points used): the more points agree,
// the further ahead the line is trusted.
constexpr int32_t kHorizonNumerator = 16;
constexpr int32_t kHorizonBase = 12;
constexpr double kFitDeterminantThreshold = 1e-7;
constexpr float kPredictedStepLimit = 300.0f;
constexpr int kPredictedButtonState = -2;

using Point = PointBeautifier::HistoricalEvent;

// Times come from the base library unchecked; their sums and differences
// wrap like the device's 64-bit arithmetic instead of being undefined.
int64_t AddTimes(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t SubtractTimes(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Matrix3::inverse copies a matrix it cannot invert, which would map the
// caller's event twice instead of there and back; the same determinant test
// tells the two cases apart.
bool IsInvertible(const Matrix3<float>& m) {
    double a[9];
    m.calculateMatrix(a);
    return (a[0] * m[0] + a[1] * m[3]) + a[2] * m[6] != 0.0;
}

// A reading that is not a number fails the comparison and is stored as 1.0.
float StoredPressure(float pressure) { return pressure < 1.0f ? pressure : 1.0f; }

Point CurrentPoint(const MotionEvent& event, int32_t action, int64_t time) {
    return Point{action,
                 time,
                 static_cast<float>(event.GetX(0)),
                 static_cast<float>(event.GetY(0)),
                 event.GetTilt(0),
                 StoredPressure(event.GetPressure(0)),
                 event.GetOrientation(0)};
}

Point HistoricalPoint(const MotionEvent& event, int32_t action, int64_t time, int index) {
    return Point{action,
                 time,
                 static_cast<float>(event.GetHistoricalX(index)),
                 static_cast<float>(event.GetHistoricalY(index)),
                 event.GetHistoricalTilt(index),
                 StoredPressure(event.GetHistoricalPressure(index)),
                 event.GetHistoricalOrientation(index)};
}

// Distance from reference to point in single precision; only when the sum of
// squares overflows is it taken again in double.
float Distance(const Point& reference, const Point& point) {
    const float dx = reference.x - point.x;
    const float dy = reference.y - point.y;
    const float squares = dx * dx + dy * dy;
    if (std::isinf(squares)) {
        const double wide = static_cast<double>(dx) * static_cast<double>(dx) +
                            static_cast<double>(dy) * static_cast<double>(dy);
        return static_cast<float>(std::sqrt(wide));
    }
    return std::sqrt(squares);
}

bool WithinReach(float distance) { return distance > 0.0f && distance <= kPredictedStepLimit; }

// Running sums of a least-squares fit of values against times, each added in
// index order from 0.0.
struct FitSums {
    double t = 0.0;
    double tt = 0.0;
    double v = 0.0;
    double vt = 0.0;
};

struct Line {
    double slope = 0.0;
    double intercept = 0.0;
};

// Leaves line as it was when the times do not determine one.
void FitLine(size_t count, const FitSums& sums, Line* line) {
    const double n = static_cast<double>(count);
    const double determinant = sums.tt * n - sums.t * sums.t;
    if (determinant < kFitDeterminantThreshold) return;
    const double a = n / determinant;
    const double b = sums.tt / determinant;
    const double c = (0.0 - sums.t) / determinant;
    double slope = 0.0;
    slope += a * sums.vt;
    slope += c * sums.v;
    double intercept = 0.0;
    intercept += c * sums.vt;
    intercept += b * sums.v;
    line->slope = slope;
    line->intercept = intercept;
}

}  // namespace

PointBeautifier::PointBeautifier()
    : mDownTime(0),
      mToolType(0),
      mFilterEnabled(false),
      mKalmanFilter(nullptr),
      mAction(0),
      mLastPoint{0, -1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f} {}

PointBeautifier::~PointBeautifier() { delete mKalmanFilter; }

void PointBeautifier::SetFilterEnabled(bool enabled) {
    mFilterEnabled = enabled;
    if (enabled && mKalmanFilter == nullptr) {
        PenKalmanFilter* filter = new (std::nothrow) PenKalmanFilter();
        // A filter missing a handler would pass that channel through
        // unfiltered; without all four, filtering stays off as it does when
        // the filter itself cannot be made.
        if (filter != nullptr && !filter->isComplete()) {
            delete filter;
            filter = nullptr;
        }
        mKalmanFilter = filter;
    }
}

void PointBeautifier::OnTouch(MotionEvent& event) {
    mPredictedPoints.clear();
    mAction = event.GetAction();
    // The points and the filter's samples grow with the throwing allocator.
    // Running out costs a point or a prediction; the caller still gets its
    // event back in its own space, and no exception reaches the pen.
    bool mapped = false;
    try {
        if (mAction == MotionEvent::ACTION_DOWN) {
            mTransform = *event.GetTransforms();
            mInverseTransform = mTransform.inverse();
            // Restarts the filter at the stroke's first sample, in the
            // caller's space, whether or not filtering is enabled right now.
            if (mKalmanFilter != nullptr) mKalmanFilter->advancePenEvent(event);
        }
        // Without an inverse there is no working space to go to: the stroke
        // is recorded in the caller's space instead.
        if (IsInvertible(mTransform)) {
            event.Transform(mInverseTransform);
            mapped = true;
        }
        if (mAction == MotionEvent::ACTION_MOVE) {
            // The current sample of a move is not recorded; a rejected sample
            // still gets its prediction attempt.
            for (int i = 0; i < event.GetHistorySize(); ++i) {
                addRealPenEvent(&event, i);
                doPredict();
            }
        } else {
            if (addRealPenEvent(&event, 0)) {
                __android_log_print(ANDROID_LOG_INFO, kTag, "%s - Before DoPredict!!!", kOnTouch);
                doPredict();
            } else {
                __android_log_print(ANDROID_LOG_INFO, kTag, "%s - NN-SKIP 5", kOnTouch);
            }
            if (mAction == MotionEvent::ACTION_UP) mRealPoints.clear();
        }
    } catch (const std::bad_alloc&) {
    }
    if (mapped) event.Transform(mTransform);
}

std::unique_ptr<MotionEvent> PointBeautifier::GetResult() {
    std::unique_ptr<MotionEvent> event = getPredictedPenEvent();
    if (!event) return nullptr;
    // Predicted in the caller's space when the transform had no inverse.
    if (IsInvertible(mTransform)) event->Transform(mTransform);
    // Null when memory runs out, as when the event itself cannot be made.
    if (mFilterEnabled && mKalmanFilter != nullptr) event.reset(mKalmanFilter->transformPenEvent(event.get()));
    return event;
}

bool PointBeautifier::ApplyFilter(MotionEvent* event) {
    if (event == nullptr || !mFilterEnabled || mKalmanFilter == nullptr) return false;
    try {
        mKalmanFilter->advancePenEvent(*event);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PointBeautifier::addRealPenEvent(MotionEvent* event, int historyIndex) {
    if (event == nullptr) return false;
    const int32_t action = event->GetAction();
    if (action == MotionEvent::ACTION_DOWN) {
        mRealPoints.clear();
        mDownTime = event->GetDownTime();
        mToolType = event->GetToolType(0);
        const Point down = CurrentPoint(*event, action, 0);
        mRealPoints.push_back(down);
        mLastPoint = down;
        return true;
    }
    if (action == MotionEvent::ACTION_UP) {
        mRealPoints.push_back(CurrentPoint(*event, action, event->GetEventTime()));
    } else {
        // An event without that historical sample has nothing to record.
        if (historyIndex < 0 || historyIndex >= event->GetHistorySize()) return false;
        const int64_t newest = mRealPoints.empty() ? -1 : mRealPoints.back().time;
        const int64_t time = event->GetHistoricalEventTime(historyIndex);
        if (newest > time) return false;
        mRealPoints.push_back(HistoricalPoint(*event, action, time, historyIndex));
    }
    while (mRealPoints.size() > kRealPointCapacity) mRealPoints.pop_front();
    return true;
}

void PointBeautifier::doPredict() {
    const size_t n = mRealPoints.size();
    if (static_cast<int32_t>(n) < kMinimumRealPoints) return;

    // The oldest point is the time origin and is never used itself.
    const Point& origin = mRealPoints.front();
    int32_t skipped = 0;
    size_t used = 0;
    FitSums xs;
    FitSums ys;
    const Point* previous = nullptr;
    for (const Point& e : mRealPoints) {
        const Point* before = previous;
        previous = &e;
        if (before != nullptr && e.time <= before->time) {
            __android_log_print(ANDROID_LOG_INFO, kTag, "%s - The time is same. SKIP point pre_e->time %lld, e->time %lld",
                                kDoPredict, static_cast<long long>(before->time), static_cast<long long>(e.time));
            ++skipped;
            continue;
        }
        const int64_t sinceOrigin = SubtractTimes(e.time, origin.time);
        if (sinceOrigin <= 0) {
            __android_log_print(ANDROID_LOG_INFO, kTag, "%s - The time is same. SKIP point se->time %lld, e->time %lld",
                                kDoPredict, static_cast<long long>(origin.time), static_cast<long long>(e.time));
            ++skipped;
            continue;
        }
        const double t = static_cast<double>(sinceOrigin);
        const double x = static_cast<double>(e.x);
        const double y = static_cast<double>(e.y);
        xs.t += t;
        xs.tt += t * t;
        xs.v += x;
        xs.vt += x * t;
        ys.v += y;
        ys.vt += y * t;
        ++used;
    }
    if (used == 0) return;
    ys.t = xs.t;
    ys.tt = xs.tt;

    Line lx;
    FitLine(used, xs, &lx);
    Line ly;
    FitLine(used, ys, &ly);
    // A fit of exactly (0, 0) means no line (or a stroke pinned to an axis);
    // NaN coefficients count as a line.
    if ((lx.slope == 0.0 && lx.intercept == 0.0) || (ly.slope == 0.0 && ly.intercept == 0.0)) return;

    const Point& last = mRealPoints.back();
    const int32_t k = static_cast<int32_t>(static_cast<int64_t>(skipped) - static_cast<int64_t>(n) + kHorizonBase);
    const int32_t horizon = k == 0 ? 0 : kHorizonNumerator / k;
    const double tp = static_cast<double>(SubtractTimes(AddTimes(last.time, horizon), origin.time));
    // The predicted point keeps the newest point's time: the horizon only
    // decides how far along the line it lies.
    addPredictedPoint(Point{0, last.time, static_cast<float>(lx.slope * tp + lx.intercept),
                            static_cast<float>(ly.slope * tp + ly.intercept), last.tilt, last.pressure,
                            last.orientation});
}

std::unique_ptr<MotionEvent> PointBeautifier::getPredictedPenEvent() {
    if (mPredictedPoints.empty()) return nullptr;
    const size_t count = mPredictedPoints.size();

    // The newest point within reach of its predecessor is the current sample.
    size_t current = count;
    for (size_t j = count; j-- > 0;) {
        const Point& predecessor = j == 0 ? mLastPoint : mPredictedPoints[j - 1];
        if (WithinReach(Distance(predecessor, mPredictedPoints[j]))) {
            current = j;
            break;
        }
    }
    if (current == count) return initNewPenEvent(mAction, mLastPoint);

    std::unique_ptr<MotionEvent> event = initNewPenEvent(mAction, mPredictedPoints[current]);
    // Nothing is handed out, so nothing is consumed.
    if (!event) return nullptr;
    // Older points join as history when within reach of the last point
    // taken; here a distance that is not a number does not stop a point.
    const Point* reference = &mLastPoint;
    for (size_t k = 0; k < current; ++k) {
        const Point& p = mPredictedPoints[k];
        const float distance = Distance(*reference, p);
        if (std::isnan(distance) || WithinReach(distance)) {
            event->AddBatch(AddTimes(mDownTime, p.time), static_cast<double>(p.x), static_cast<double>(p.y), p.pressure,
                            p.tilt, p.orientation, 0);
            reference = &p;
        }
    }
    mLastPoint = mPredictedPoints[current];
    mPredictedPoints.clear();
    return event;
}

std::unique_ptr<MotionEvent> PointBeautifier::initNewPenEvent(int action, const HistoricalEvent& point) {
    const MotionEvent::PointerProperties properties{0, mToolType};
    MotionEvent::PointerCoords coords{};
    coords.time = AddTimes(mDownTime, point.time);
    coords.orientation = point.orientation;
    coords.pressure = point.pressure;
    coords.tilt = point.tilt;
    coords.x = static_cast<double>(point.x);
    coords.y = static_cast<double>(point.y);
    return std::unique_ptr<MotionEvent>(new (std::nothrow) MotionEvent(
        mDownTime, action, 1, &properties, &coords, kPredictedButtonState, 0, 0));
}

}  // namespace Kelvo
