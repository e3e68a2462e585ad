// 4x4 single-precision matrix in the conventions of a GPU pipeline:
// projection, translation, scaling and rotation factories, the product,
// transposition, inversion through the adjugate, and access by element, row
// and column. The Kalman filter keeps its covariances in it.
//
// Sixteen floats stored column by column: element (row r, column c) is at
// index r + 4c. Column 3 (m12, m13, m14) holds the translation, row 3
// (m3, m7, m11, m15) the projective part. Euler and axis-angle rotations take
// radians; the perspective field of view takes degrees.
//
//   Matrix4<float> mvp = Matrix4<float>::perspectiveMatrix(60, aspect, 0.1f, 100) *
//                        Matrix4<float>::translateMatrix(0, 0, -5);
//   Vector4<float> row0 = mvp.row(0);
//
// Every product, sum and rounding is fixed (single precision except for the
// determinant), because filters and plug-ins depend on the exact bits.
//
// Only Matrix4<float> exists. Its constructors, assignment and element access
// are inline; everything else is compiled once into libKelvoPenCommon and
// exported, and the extern template below keeps users from instantiating
// their own copies.
//
// [any thread] A plain value; callers do not share one matrix across threads
// without their own locking. Arguments and results are values; pointers and
// references passed in (p, axis, out) are borrowed for the call only.
#pragma once

#include <cstddef>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

template <typename T>
class KELVO_EXPORT Matrix4 {
public:
    Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Not explicit: callers convert a fill value or an element array
    // implicitly (`Matrix4<float> m = 0.0f;`).
    Matrix4(const T& v) : m{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v} {}
    // Reads p[0] ... p[15] in storage order.
    Matrix4(const T* p) {
        for (int k = 0; k < 16; ++k) m[k] = p[k];
    }
    // Storage order: the first four arguments are column 0.
    Matrix4(const T& m0, const T& m1, const T& m2, const T& m3, const T& m4, const T& m5,
            const T& m6, const T& m7, const T& m8, const T& m9, const T& m10, const T& m11,
            const T& m12, const T& m13, const T& m14, const T& m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}
    Matrix4(const Matrix4& o) {
        for (int k = 0; k < 16; ++k) m[k] = o.m[k];
    }
    Matrix4& operator=(const Matrix4& o) {
        if (this != &o) {
            for (int k = 0; k < 16; ++k) m[k] = o.m[k];
        }
        return *this;
    }

    // Element access; no index is bounds-tested.
    T* data() { return m; }
    const T* data() const { return m; }
    T& operator[](int k) { return m[k]; }
    const T& operator[](int k) const { return m[k]; }
    T& operator()(int row, int column) { return m[row + 4 * column]; }
    const T& operator()(int row, int column) const { return m[row + 4 * column]; }

    static bool isRowMajor();       // false: column-major storage
    size_t storageSize() const;     // bytes of the sixteen elements (64)

    Vector4<T> row(int r) const;        // (m[r], m[r+4], m[r+8], m[r+12])
    Vector4<T> column(int c) const;     // (m[4c], m[4c+1], m[4c+2], m[4c+3])
    // A copy without the translation (m12, m13, m14 zeroed).
    Matrix4 rotation() const;
    // The identity carrying only this matrix's translation.
    Matrix4 translation() const;

    // Byte-wise: -0 differs from +0, equal NaN bit patterns are equal.
    bool operator==(const Matrix4& o) const;
    bool operator!=(const Matrix4& o) const;

    static Matrix4 translateMatrix(T x, T y, T z);
    static Matrix4 translateMatrix(const Vector3<T>& t);
    static Matrix4 scaleMatrix(T x, T y, T z);
    static Matrix4 scaleMatrix(const Vector3<T>& s);
    // Rx(x) * Ry(y) * Rz(z), angles in radians.
    static Matrix4 rotateMatrix(T x, T y, T z);
    // Columns: the unit vectors of a x b, (a x b) x a and a. This basis is
    // orthonormal but left-handed (determinant -1). Zero-length or parallel
    // vectors give NaN elements.
    static Matrix4 rotateMatrix(Vector3<T> a, Vector3<T> b);
    // Read as columns, the right-handed rotation by -angle (radians) about the
    // axis, which need not be unit length; the axis is only read. A zero axis
    // gives NaN elements.
    static Matrix4 rotateMatrix(T angle, Vector3<T>& axis);
    // fovY in degrees; m11 = -1 and m15 = 0.
    static Matrix4 perspectiveMatrix(T fovY, T aspect, T near, T far);
    static Matrix4 orthoMatrix(T left, T right, T bottom, T top, T near, T far);

    Matrix4& identitySelf();
    Matrix4& zeroSelf();
    Matrix4& transposeSelf();
    // Leaves the matrix unchanged when its determinant is exactly zero.
    Matrix4& inverseSelf();
    // Replaces the 3x3 rotation block with Rx(x) Ry(y) Rz(z) and keeps the
    // other seven elements (translation and row 3).
    Matrix4& rotateSelf(T x, T y, T z);

    Matrix4 transpose() const;
    // An unchanged copy when the determinant is exactly zero.
    Matrix4 inverse() const;
    // Rx(x) Ry(y) Rz(z) with this matrix's translation and row 3 reset to
    // (0, 0, 0, 1); this matrix's own rotation block is not used.
    Matrix4 rotate(T x, T y, T z) const;
    Matrix4 operator*(const Matrix4& b) const;      // this * b
    // Writes the adjugate, sixteen doubles in storage order, to out.
    void calculaeMatrix(double* out) const;

private:
    T m[16];
};

extern template class Matrix4<float>;

}  // namespace Kelvo
