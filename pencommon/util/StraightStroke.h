// Straight strokes: two points turned into a document stroke that carries the
// settings of a pen, snapped to the horizontal or the vertical when the user
// nearly drew one and alignment is wanted.
//
//   Kelvo::ObjectStroke* stroke = Kelvo::StraightStroke::Builder()
//                                     .StartPosition(0, 0)
//                                     .EndPosition(100, 5)
//                                     .Alignment(true)
//                                     .Pen(penData)
//                                     .CreateStroke();  // horizontal, 10 points
//   ...
//   delete stroke;
//
// The snapping tolerance and the point spacing scale with the note (page)
// size: points are min(width, height) / 100 apart, and the line snaps when its
// direction is within 10 degrees of an axis for a zero-length line, narrowing
// to 0.5 degrees for a line as long as the note side. The arithmetic of both
// is fixed (single precision, with the double-precision steps noted in the
// source), so callers get the same bits on every device.
//
// A stroke has at most kMaxSegments segments (kMaxSegments + 1 points): a
// zero or tiny note side, or a huge or infinite length, would otherwise ask
// for billions of points. A length that is not a number gives one segment.
//
// CreateStroke is the only operation of the library that throws: a missing
// pen record or pen gives std::invalid_argument("mPenData is invalid"), after
// the snapping check has already changed the stroke type and end point.
//
// [main thread]: reads the pen's settings. A builder is a plain value used by
// one thread; the PenData record is not owned and must outlive CreateStroke.
// The returned ObjectStroke is owned by the caller (delete it); null when it
// could not be allocated.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class ObjectStroke;
class StraightStrokeBuilder;
struct PenData;

class KELVO_EXPORT StraightStroke {
public:
    // Values of GetStrokeType(): the outcome of the last snapping check.
    enum StrokeType : int32_t {
        STROKE_TYPE_FREE = 0,        // no snapping wanted, or none applied
        STROKE_TYPE_HORIZONTAL = 1,  // end y was set to start y
        STROKE_TYPE_VERTICAL = 2,    // end x was set to start x
    };

    // Upper bound on the number of segments of a stroke.
    static constexpr int32_t kMaxSegments = 65536;

    // A builder with start and end (0, 0), note 1080 x 1920, alignment off, no
    // pen, stroke type 0.
    static StraightStrokeBuilder Builder();

    // checkStrokeType, then createStroke.
    ObjectStroke* CreateStroke();

    // Sets the stroke type from the direction and length of the line and,
    // when it snaps, moves one coordinate of the end point onto the start's.
    // With alignment off the type is reset to free and nothing else changes.
    void checkStrokeType();

    // A new stroke from the current fields (no snapping check): the pen's
    // name and settings, then evenly spaced points from start to end. Throws
    // std::invalid_argument when the pen record or its pen is missing.
    ObjectStroke* createStroke();

    // Direction from one point to another in radians, in [0, 2pi] (an angle
    // just below 2pi may round up to it); 0 for equal points.
    static float getAngleByTwoPoints(SmPoint from, SmPoint to);

    SmPoint GetStartPosition() const { return mStartPosition; }
    SmPoint GetEndPosition() const { return mEndPosition; }
    // x is the width, y the height.
    Vector2<float> GetNoteSize() const { return mNoteSize; }
    bool GetAlignment() const { return mAlignment; }
    PenData* GetPenData() const { return mPenData; }
    int32_t GetStrokeType() const { return mStrokeType; }

private:
    friend class StraightStrokeBuilder;

    StraightStroke();

    SmPoint mStartPosition;
    SmPoint mEndPosition;
    Vector2<float> mNoteSize;
    bool mAlignment;
    PenData* mPenData;  // not owned
    int32_t mStrokeType;
};

// Configures a straight stroke by chaining and builds it in place: the builder
// holds exactly the stroke's fields, and CreateStroke changes them as
// StraightStroke::CreateStroke does. [main thread], see StraightStroke.
class KELVO_EXPORT StraightStrokeBuilder {
public:
    // The defaults of StraightStroke::Builder().
    StraightStrokeBuilder() = default;

    StraightStrokeBuilder& StartPosition(float x, float y);
    StraightStrokeBuilder& EndPosition(float x, float y);
    StraightStrokeBuilder& NoteSize(float width, float height);
    StraightStrokeBuilder& Alignment(bool alignment);
    // Not owned.
    StraightStrokeBuilder& Pen(PenData* penData);

    // StraightStroke::CreateStroke on the builder's fields; the caller owns
    // the result. A second call checks and builds again from the end point as
    // the first call left it.
    ObjectStroke* CreateStroke();

    // The fields as they stand, including the outcome of the last CreateStroke.
    const StraightStroke& GetStroke() const { return mStroke; }

private:
    StraightStroke mStroke;
};

}  // namespace Kelvo
