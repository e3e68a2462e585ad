#include "math/Matrix4.h"

#include <cmath>
#include <cstring>

// Every grouping below is deliberate: this file is compiled with
// floating-point contraction off, so a*b + c stays two roundings on every
// target (arm64 compilers would otherwise fuse it).

namespace Kelvo {

namespace {

// The rotation block Rx(x) Ry(y) Rz(z) written into m0-m2, m4-m6, m8-m10;
// nothing else is touched.
template <typename T>
inline void EulerBlock(T x, T y, T z, T* m) {
    T c1, s1, c2, s2, c3, s3;
    sincosf(x, &s1, &c1);
    sincosf(y, &s2, &c2);
    sincosf(z, &s3, &c3);
    m[0] = c2 * c3;
    m[1] = (s1 * s2) * c3 + c1 * s3;
    m[2] = s1 * s3 - (c1 * s2) * c3;
    m[4] = -(c2 * s3);
    m[5] = c1 * c3 - (s1 * s2) * s3;
    m[6] = (c1 * s2) * s3 + s1 * c3;
    m[8] = s2;
    m[9] = -(s1 * c2);
    m[10] = c1 * c2;
}

// Determinant of the 3x3 left when row `skipRow` and column `skipColumn` are
// removed: six products of three elements, summed in single precision.
template <typename T>
inline T Minor(const T* m, int skipRow, int skipColumn) {
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; ++i) {
        if (i != skipRow) rows[n++] = i;
    }
    for (int i = 0, n = 0; i < 4; ++i) {
        if (i != skipColumn) cols[n++] = 4 * i;
    }
    const T a = m[rows[0] + cols[0]], b = m[rows[0] + cols[1]], c = m[rows[0] + cols[2]];
    const T d = m[rows[1] + cols[0]], e = m[rows[1] + cols[1]], f = m[rows[1] + cols[2]];
    const T g = m[rows[2] + cols[0]], h = m[rows[2] + cols[1]], i = m[rows[2] + cols[2]];
    return ((((a * e * i - a * f * h) - b * d * i) + b * f * g) + c * d * h) - c * e * g;
}

// out[r + 4c] = (-1)^(r+c) * minor(row c, column r), widened to double.
template <typename T>
inline void Adjugate(const T* m, double* out) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const T minor = Minor(m, c, r);
            out[r + 4 * c] = static_cast<double>(((r + c) & 1) ? -minor : minor);
        }
    }
}

// Inverts m into out (which may alias m). Only an exact zero determinant
// counts as singular: tiny determinants are legitimate for strongly scaled
// matrices, and a NaN one goes through. Returns false, writing nothing, when
// singular.
template <typename T>
inline bool Invert(const T* m, T* out) {
    double a[16];
    Adjugate(m, a);
    const double d = ((static_cast<double>(m[0]) * a[0] + static_cast<double>(m[4]) * a[1]) +
                      static_cast<double>(m[8]) * a[2]) +
                     static_cast<double>(m[12]) * a[3];
    if (d == 0.0) return false;
    const double q = 1.0 / d;
    for (int k = 0; k < 16; ++k) out[k] = static_cast<T>(a[k] * q);
    return true;
}

// 1 / length with the sum grouped as z^2 + (x^2 + y^2), as the basis form needs.
template <typename T>
inline T InverseLengthZFirst(const Vector3<T>& v) {
    return T(1) / std::sqrt(v.z * v.z + (v.x * v.x + v.y * v.y));
}

}  // namespace

template <typename T>
bool Matrix4<T>::isRowMajor() {
    return false;
}

template <typename T>
size_t Matrix4<T>::storageSize() const {
    return sizeof(m);
}

template <typename T>
Vector4<T> Matrix4<T>::row(int r) const {
    return Vector4<T>{m[r], m[r + 4], m[r + 8], m[r + 12]};
}

template <typename T>
Vector4<T> Matrix4<T>::column(int c) const {
    return Vector4<T>{m[4 * c], m[4 * c + 1], m[4 * c + 2], m[4 * c + 3]};
}

template <typename T>
Matrix4<T> Matrix4<T>::rotation() const {
    Matrix4 r(*this);
    r.m[12] = r.m[13] = r.m[14] = 0;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::translation() const {
    Matrix4 t;
    t.m[12] = m[12];
    t.m[13] = m[13];
    t.m[14] = m[14];
    return t;
}

template <typename T>
bool Matrix4<T>::operator==(const Matrix4& o) const {
    return std::memcmp(m, o.m, sizeof(m)) == 0;
}

template <typename T>
bool Matrix4<T>::operator!=(const Matrix4& o) const {
    return !(*this == o);
}

template <typename T>
Matrix4<T> Matrix4<T>::translateMatrix(T x, T y, T z) {
    Matrix4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::translateMatrix(const Vector3<T>& t) {
    return translateMatrix(t.x, t.y, t.z);
}

template <typename T>
Matrix4<T> Matrix4<T>::scaleMatrix(T x, T y, T z) {
    Matrix4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::scaleMatrix(const Vector3<T>& s) {
    return scaleMatrix(s.x, s.y, s.z);
}

template <typename T>
Matrix4<T> Matrix4<T>::rotateMatrix(T x, T y, T z) {
    Matrix4 r(T(0));
    EulerBlock(x, y, z, r.m);
    r.m[15] = 1;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::rotateMatrix(Vector3<T> a, Vector3<T> b) {
    const Vector3<T> u{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const Vector3<T> w{a.z * u.y - a.y * u.z, a.x * u.z - a.z * u.x, a.y * u.x - a.x * u.y};
    const T iu = InverseLengthZFirst(u);
    const T iw = InverseLengthZFirst(w);
    const T ia = InverseLengthZFirst(a);
    Matrix4 r(T(0));
    r.m[0] = u.x * iu;
    r.m[1] = u.y * iu;
    r.m[2] = u.z * iu;
    r.m[4] = w.x * iw;
    r.m[5] = w.y * iw;
    r.m[6] = w.z * iw;
    r.m[8] = a.x * ia;
    r.m[9] = a.y * ia;
    r.m[10] = a.z * ia;
    r.m[15] = 1;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::rotateMatrix(T angle, Vector3<T>& axis) {
    T c, s;
    sincosf(angle, &s, &c);
    const T inv = T(1) / std::sqrt((axis.x * axis.x + axis.y * axis.y) + axis.z * axis.z);
    const T x = axis.x * inv, y = axis.y * inv, z = axis.z * inv;
    const T k = 1 - c;
    // Adding +0 turns a -0 product into +0, so exact zeros off the diagonal
    // (a rotation by 0, an axis along a coordinate axis) are always +0.
    const T xy = T(0) + x * (k * y);
    const T xz = T(0) + x * (k * z);
    const T yx = T(0) + y * (k * x);
    const T yz = T(0) + y * (k * z);
    const T zx = T(0) + z * (k * x);
    const T zy = T(0) + z * (k * y);
    Matrix4 r(T(0));
    r.m[0] = c + x * (k * x);
    r.m[1] = xy - s * z;
    r.m[2] = s * y + xz;
    r.m[4] = s * z + yx;
    r.m[5] = c + y * (k * y);
    r.m[6] = yz - s * x;
    r.m[8] = zx - s * y;
    r.m[9] = s * x + zy;
    r.m[10] = c + z * (k * z);
    r.m[15] = 1;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::perspectiveMatrix(T fovY, T aspect, T near, T far) {
    // Half the field of view in radians: fovY * pi / 360, as a float factor.
    const T half = fovY * 0.008726646f;
    const T t = std::tan(half) * near;
    const T r = t * aspect;
    Matrix4 p(T(0));
    p.m[0] = (near + near) / (r + r);
    p.m[5] = (near + near) / (t + t);
    p.m[10] = -(near + far) / (far - near);
    p.m[11] = -1;
    p.m[14] = -((far + far) * near) / (far - near);
    return p;
}

template <typename T>
Matrix4<T> Matrix4<T>::orthoMatrix(T left, T right, T bottom, T top, T near, T far) {
    Matrix4 o(T(0));
    o.m[0] = 2 / (right - left);
    o.m[5] = 2 / (top - bottom);
    o.m[10] = -2 / (far - near);
    o.m[12] = -(left + right) / (right - left);
    o.m[13] = -(bottom + top) / (top - bottom);
    o.m[14] = -(near + far) / (far - near);
    o.m[15] = 1;
    return o;
}

template <typename T>
Matrix4<T>& Matrix4<T>::identitySelf() {
    *this = Matrix4();
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::zeroSelf() {
    for (int k = 0; k < 16; ++k) m[k] = 0;
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::transposeSelf() {
    for (int r = 0; r < 4; ++r) {
        for (int c = r + 1; c < 4; ++c) {
            const T t = m[r + 4 * c];
            m[r + 4 * c] = m[c + 4 * r];
            m[c + 4 * r] = t;
        }
    }
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::inverseSelf() {
    Invert(m, m);
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::rotateSelf(T x, T y, T z) {
    EulerBlock(x, y, z, m);
    return *this;
}

template <typename T>
Matrix4<T> Matrix4<T>::transpose() const {
    Matrix4 t(*this);
    t.transposeSelf();
    return t;
}

template <typename T>
Matrix4<T> Matrix4<T>::inverse() const {
    Matrix4 r(*this);
    Invert(m, r.m);
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::rotate(T x, T y, T z) const {
    Matrix4 r(T(0));
    EulerBlock(x, y, z, r.m);
    r.m[12] = m[12];
    r.m[13] = m[13];
    r.m[14] = m[14];
    r.m[15] = 1;
    return r;
}

template <typename T>
Matrix4<T> Matrix4<T>::operator*(const Matrix4& b) const {
    Matrix4 p(T(0));
    for (int c = 0; c < 4; ++c) {
        const T* bc = b.m + 4 * c;
        for (int r = 0; r < 4; ++r) {
            p.m[r + 4 * c] =
                ((m[r] * bc[0] + m[r + 4] * bc[1]) + m[r + 8] * bc[2]) + m[r + 12] * bc[3];
        }
    }
    return p;
}

template <typename T>
void Matrix4<T>::calculaeMatrix(double* out) const {
    Adjugate(m, out);
}

// The one instance; exported with the class's visibility.
template class Matrix4<float>;

}  // namespace Kelvo
