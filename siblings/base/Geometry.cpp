/*
 * Float and integer rectangles: RectF edges are set, widened to take in points and rounded
 * outward, and a Rect takes a RectF's edges clamped to int32.
 */
#include "platform/Geometry.h"

#include <cmath>
#include <limits>

namespace Kelvo {

void RectF::Set(float l, float t, float r, float b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void RectF::MakeRect(float x, float y) {
    // Comparisons with NaN are false, so a NaN coordinate never replaces an edge.
    if (x < left) left = x;
    if (x > right) right = x;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
}

// Rounds outward so the result still covers the float rect: left 1.5 and right 2.2 become 1 and 3.
void RectF::ExtendRect() {
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
}

namespace {
int32_t ToInt32(float v) {
    // NaN gives 0 and out-of-range values the nearest int32 limit; the rest truncate toward zero.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
}  // namespace

Rect& Rect::operator=(const RectF& r) {
    left = ToInt32(r.left);
    top = ToInt32(r.top);
    right = ToInt32(r.right);
    bottom = ToInt32(r.bottom);
    return *this;
}

}  // namespace Kelvo
