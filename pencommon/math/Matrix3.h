// 3x3 single-precision matrix for 2-D affine and projective transforms of
// points and rectangles, composed in the manner of a canvas matrix.
//
// Nine floats stored column by column: element k is row k % 3, column k / 3.
//
//   | m0 scale x | m3 skew x  | m6 translate x |
//   | m1 skew y  | m4 scale y | m7 translate y |
//   | m2 persp 0 | m5 persp 1 | m8 persp 2     |
//
// The layout is shared with MotionEvent's transform, so it must stay exactly
// nine floats. A point (x, y) maps to (X / W, Y / W) with
// X = m6 + (m0 x + m3 y), Y = m7 + (m1 x + m4 y), W = m8 + (m2 x + m5 y).
// Angles are in degrees. "pre" operations apply their transform to points
// before this matrix (M * P), "post" operations after it (P * M):
//
//   Matrix3<float> m;              // identity
//   m.setScale(2, 2);
//   m.preTranslate(1, 0);          // (0, 0) -> (2, 0): translate, then scale
//   m.postTranslate(0, 5);         // (0, 0) -> (2, 5): ... then move down
//
// Every product, sum and rounding is fixed (single precision except for the
// determinant), because filters and plug-ins depend on the exact bits.
//
// Only Matrix3<float> exists. The constructors, assignment and element access
// are inline (the base library uses them without linking this library);
// everything else is compiled once into libKelvoPenCommon, exported, and only
// declared here, so users call the library's copy instead of instantiating
// their own. There is deliberately no class-wide `extern template`: under it
// an unoptimised build would call the inline members out of line too, and the
// base library, which stores a Matrix3<float> in every MotionEvent, does not
// link this library.
//
// [any thread] A plain value; callers do not share one matrix across threads
// without their own locking. Arguments and results are values; pointers passed
// in (p, dst, out) are borrowed for the call only.
#pragma once

#include <cstddef>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

template <typename T>
class KELVO_EXPORT Matrix3 {
public:
    Matrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    // Not explicit: callers convert a fill value or an element array
    // implicitly (`Matrix3<float> m = 0.0f;`).
    Matrix3(const T& v) : m{v, v, v, v, v, v, v, v, v} {}
    // Reads p[0] ... p[8] in storage order.
    Matrix3(const T* p) : m{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]} {}
    // Storage order: the first three arguments are column 0.
    Matrix3(const T& m0, const T& m1, const T& m2, const T& m3, const T& m4, const T& m5,
            const T& m6, const T& m7, const T& m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}
    Matrix3(const Matrix3& o) : m{o.m[0], o.m[1], o.m[2], o.m[3], o.m[4], o.m[5], o.m[6], o.m[7], o.m[8]} {}
    Matrix3& operator=(const Matrix3& o) {
        if (this != &o) {
            for (int k = 0; k < 9; ++k) m[k] = o.m[k];
        }
        return *this;
    }

    // Element access; no index is bounds-tested.
    T* data() { return m; }
    const T* data() const { return m; }
    T& operator[](int k) { return m[k]; }
    const T& operator[](int k) const { return m[k]; }
    T& operator()(int row, int column) { return m[column * 3 + row]; }
    const T& operator()(int row, int column) const { return m[column * 3 + row]; }

    static Matrix3 translateMatrix(T tx, T ty);
    static Matrix3 rotateMatrix(T degrees);
    static Matrix3 scaleMatrix(T sx, T sy);
    static bool isRowMajor();       // false: column-major storage
    size_t storageSize() const;     // bytes of the nine elements (36)

    // Byte-wise: -0 differs from +0, equal NaN bit patterns are equal.
    bool operator==(const Matrix3& o) const;
    bool operator!=(const Matrix3& o) const;
    // Numeric: an identity with a -0 off-diagonal is still the identity.
    bool isIdentity() const;

    T getScaleX() const;        // m0
    T getSkewY() const;         // m1
    T getSkewX() const;         // m3
    T getScaleY() const;        // m4
    T getTranslateX() const;    // m6
    T getTranslateY() const;    // m7

    Matrix3& identitySelf();
    Matrix3& zeroSelf();
    Matrix3& transposeSelf();
    // Leaves the matrix unchanged when its determinant is exactly zero.
    Matrix3& inverseSelf();

    void setScale(T sx, T sy);
    void setScale(T sx, T sy, T px, T py);     // about the pivot (px, py)
    void setRotate(T degrees);
    void setRotate(T degrees, T px, T py);     // about the pivot (px, py)
    void setTranslate(T tx, T ty);

    // this = this * P: P acts on points first.
    void preScale(T sx, T sy);
    void preScale(T sx, T sy, T px, T py);
    void preRotate(T degrees);
    void preRotate(T degrees, T px, T py);
    void preTranslate(T tx, T ty);
    // this = P * this: P acts on points last. Row 2 never changes.
    void postScale(T sx, T sy);
    void postScale(T sx, T sy, T px, T py);
    void postRotate(T degrees);
    void postRotate(T degrees, T px, T py);
    void postTranslate(T tx, T ty);
    // this = this * o and this = o * this; o may be this matrix.
    void preConcat(const Matrix3& o);
    void postConcat(const Matrix3& o);

    Matrix3 transpose() const;
    // An unchanged copy when the determinant is exactly zero.
    Matrix3 inverse() const;

    // dst = bounding box of the four mapped corners of src; dst may be &src.
    // A corner whose W is zero maps to an infinite or NaN point, unguarded.
    void mapRect(RectF* dst, const RectF& src) const;
    // The same on the integer corners, widened to whole numbers.
    void mapRect(Rect* dst, const Rect& src) const;
    // Writes the adjugate, nine doubles in storage order, to out.
    void calculateMatrix(double* out) const;

private:
    T m[9];
};

}  // namespace Kelvo
