// Plain geometry value types of the base library: points, rectangles and small
// vectors, passed by value or const reference across the toolkit.
//
// All are trivially copyable records with public fields. RectF and Rect keep
// left, top, right, bottom in that order; the integer Rect takes a RectF by
// assignment (truncating each edge toward zero).  [any thread]
#pragma once

#include <cstdint>

#include "platform/KelvoExport.h"

namespace Kelvo {

struct PointF {
    float x;
    float y;
};

struct SmPoint {
    float x;
    float y;
};

template <typename T>
struct Vector2 {
    T x;
    T y;
};

template <typename T>
struct Vector3 {
    T x;
    T y;
    T z;
};

template <typename T>
struct Vector4 {
    T x;
    T y;
    T z;
    T w;
};

struct KELVO_EXPORT RectF {
    float left;
    float top;
    float right;
    float bottom;

    // Sets the four edges as given, without ordering them.
    void Set(float l, float t, float r, float b);
    // Grows the rectangle so that it includes (x, y). A NaN coordinate never
    // replaces an edge.
    void MakeRect(float x, float y);
    // Widens the edges to whole numbers: left and top down, right and bottom up.
    void ExtendRect();
};

struct KELVO_EXPORT Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    // Each edge converted toward zero; values outside the int32 range and NaN
    // saturate (NaN gives 0) instead of being undefined.
    Rect& operator=(const RectF& r);
};

}  // namespace Kelvo
