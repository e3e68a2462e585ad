#include "util/StraightStroke.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "host/PenManager.h"
#include "pen/IPen.h"
#include "platform/Model.h"

// Every rounding step below is part of the stroke's contract (plug-ins and
// documents reproduce these bits); the library is compiled without
// floating-point contraction, so each product and sum rounds on its own.

namespace Kelvo {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalvesPi = 4.712389f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The line's length in single precision; a sum of squares that overflows is
// redone in double so that long lines keep a finite length where one exists.
float Distance(SmPoint from, SmPoint to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float sum = dx * dx + dy * dy;
    if (std::isfinite(sum)) return std::sqrt(sum);
    const double ddx = static_cast<double>(to.x) - static_cast<double>(from.x);
    const double ddy = static_cast<double>(to.y) - static_cast<double>(from.y);
    return static_cast<float>(std::sqrt(ddx * ddx + ddy * ddy));
}

// Degrees of deviation allowed from an axis: 10 for a zero-length line, 0.5
// for a line as long as the note side, negative (no snapping) beyond. A zero
// side gives an infinite negative tolerance (or NaN for a zero length), which
// never snaps either.
float Tolerance(float length, float noteSide) { return length * (-9.5f / noteSide) + 10.0f; }

// Segments for a line of the given length at the given spacing: the quotient
// truncated, at least 1, at most kMaxSegments; NaN gives 1.
int32_t SegmentCount(float length, float spacing) {
    const float quotient = length / spacing;
    if (!(quotient >= 2.0f)) return 1;
    if (quotient >= static_cast<float>(StraightStroke::kMaxSegments)) return StraightStroke::kMaxSegments;
    return static_cast<int32_t>(quotient);
}

}  // namespace

StraightStroke::StraightStroke()
    : mStartPosition{0.0f, 0.0f},
      mEndPosition{0.0f, 0.0f},
      mNoteSize{1080.0f, 1920.0f},
      mAlignment(false),
      mPenData(nullptr),
      mStrokeType(STROKE_TYPE_FREE) {}

StraightStrokeBuilder StraightStroke::Builder() { return StraightStrokeBuilder(); }

ObjectStroke* StraightStroke::CreateStroke() {
    checkStrokeType();
    return createStroke();
}

float StraightStroke::getAngleByTwoPoints(SmPoint from, SmPoint to) {
    if (from.x == to.x && from.y == to.y) return 0.0f;
    if (from.x == to.x) return to.y > from.y ? kHalfPi : kThreeHalvesPi;
    const float theta = std::atan2(to.y - from.y, to.x - from.x);
    if (theta < 0.0f) return static_cast<float>(static_cast<double>(theta) + kTwoPi);
    return theta;
}

void StraightStroke::checkStrokeType() {
    mStrokeType = STROKE_TYPE_FREE;
    if (!mAlignment) return;

    const float degrees = static_cast<float>(
        static_cast<double>(getAngleByTwoPoints(mStartPosition, mEndPosition)) * kDegreesPerRadian);
    const float length = Distance(mStartPosition, mEndPosition);

    // Vertical first: it wins where both tolerances would match.
    const float vertical = Tolerance(length, mNoteSize.y);
    if ((90.0f - vertical < degrees && degrees < 90.0f + vertical) ||
        (270.0f - vertical < degrees && degrees < 270.0f + vertical)) {
        mStrokeType = STROKE_TYPE_VERTICAL;
        mEndPosition.x = mStartPosition.x;
        return;
    }

    // An angle that rounded up to a full turn (360) is deliberately left free:
    // the upper bound is strict.
    const float horizontal = Tolerance(length, mNoteSize.x);
    if ((180.0f - horizontal < degrees && degrees < 180.0f + horizontal) ||
        (0.0f < degrees && degrees < horizontal) || (360.0f - horizontal < degrees && degrees < 360.0f)) {
        mStrokeType = STROKE_TYPE_HORIZONTAL;
        mEndPosition.y = mStartPosition.y;
    }
}

ObjectStroke* StraightStroke::createStroke() {
    if (mPenData == nullptr || mPenData->pen == nullptr) throw std::invalid_argument("mPenData is invalid");
    IPen* pen = mPenData->pen;

    ObjectStroke* stroke = new (std::nothrow) ObjectStroke();
    if (stroke == nullptr) return nullptr;
    // A stroke without its pen's name could not be drawn again: give none.
    if (!stroke->Construct(&mPenData->name)) {
        delete stroke;
        return nullptr;
    }
    stroke->SetPenSize(pen->GetSize());
    stroke->SetParticleDensity(pen->GetParticleDensity());
    stroke->SetParticleSize(pen->GetParticleSize());
    stroke->SetRenderingLevel(pen->GetRenderingLevel());
    stroke->SetColor(mPenData->color);
    stroke->SetToolType(0);
    stroke->SetAdvancedPenSetting(pen->GetAdvancedSetting());

    const float length = Distance(mStartPosition, mEndPosition);
    float spacing = mNoteSize.x;
    if (mNoteSize.y < spacing) spacing = mNoteSize.y;
    spacing = spacing / 100.0f;

    const int32_t segments = SegmentCount(length, spacing);
    const float count = static_cast<float>(segments);
    const float dx = (mEndPosition.x - mStartPosition.x) / count;
    const float dy = (mEndPosition.y - mStartPosition.y) / count;
    for (int32_t i = 0; i <= segments; ++i) {
        const float step = static_cast<float>(i);
        stroke->AddPoint(PointF{mStartPosition.x + dx * step, mStartPosition.y + dy * step}, 0.0f, 0);
    }
    return stroke;
}

StraightStrokeBuilder& StraightStrokeBuilder::StartPosition(float x, float y) {
    mStroke.mStartPosition = SmPoint{x, y};
    return *this;
}

StraightStrokeBuilder& StraightStrokeBuilder::EndPosition(float x, float y) {
    mStroke.mEndPosition = SmPoint{x, y};
    return *this;
}

StraightStrokeBuilder& StraightStrokeBuilder::NoteSize(float width, float height) {
    mStroke.mNoteSize = Vector2<float>{width, height};
    return *this;
}

StraightStrokeBuilder& StraightStrokeBuilder::Alignment(bool alignment) {
    mStroke.mAlignment = alignment;
    return *this;
}

StraightStrokeBuilder& StraightStrokeBuilder::Pen(PenData* penData) {
    mStroke.mPenData = penData;
    return *this;
}

ObjectStroke* StraightStrokeBuilder::CreateStroke() { return mStroke.CreateStroke(); }

}  // namespace Kelvo
