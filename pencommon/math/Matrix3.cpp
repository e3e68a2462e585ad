#include "math/Matrix3.h"

#include <cmath>
#include <cstring>

// Every grouping below is deliberate: this file is compiled with
// floating-point contraction off, so a*b + c stays two roundings on every
// target (arm64 compilers would otherwise fuse it).

namespace Kelvo {

namespace {

// The degree factor is a float constant multiplied in float, and sine and
// cosine come from one single-precision call: plug-ins reproduce these bits.
inline void CosSinDegrees(float degrees, float* c, float* s) {
    sincosf(degrees * 0.017453292f, s, c);
}

// out = a * b, element (r, k) = (a[r] b[3k] + a[3+r] b[3k+1]) + a[6+r] b[3k+2].
// Goes through a temporary so out may alias a or b.
template <typename T>
inline void Multiply(const T* a, const T* b, T* out) {
    T t[9];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            t[3 * k + r] = (a[r] * b[3 * k] + a[3 + r] * b[3 * k + 1]) + a[6 + r] * b[3 * k + 2];
        }
    }
    for (int i = 0; i < 9; ++i) out[i] = t[i];
}

// The adjugate in storage order, each entry one difference of two
// single-precision products.
template <typename T>
inline void Adjugate(const T* m, T* a) {
    a[0] = m[4] * m[8] - m[7] * m[5];
    a[1] = m[7] * m[2] - m[1] * m[8];
    a[2] = m[1] * m[5] - m[4] * m[2];
    a[3] = m[6] * m[5] - m[3] * m[8];
    a[4] = m[0] * m[8] - m[6] * m[2];
    a[5] = m[3] * m[2] - m[0] * m[5];
    a[6] = m[3] * m[7] - m[6] * m[4];
    a[7] = m[6] * m[1] - m[0] * m[7];
    a[8] = m[0] * m[4] - m[3] * m[1];
}

// Inverts m into out (which may alias m). The determinant is taken in double
// and only an exact zero counts as singular: tiny determinants are legitimate
// for strongly scaled transforms, and a NaN one goes through. Returns false,
// writing nothing, when singular.
template <typename T>
inline bool Invert(const T* m, T* out) {
    T a[9];
    Adjugate(m, a);
    const double d = (static_cast<double>(a[0]) * static_cast<double>(m[0]) +
                      static_cast<double>(a[1]) * static_cast<double>(m[3])) +
                     static_cast<double>(a[2]) * static_cast<double>(m[6]);
    if (d == 0.0) return false;
    const double q = 1.0 / d;
    for (int k = 0; k < 9; ++k) out[k] = static_cast<T>(static_cast<double>(a[k]) * q);
    return true;
}

}  // namespace

template <typename T>
Matrix3<T> Matrix3<T>::translateMatrix(T tx, T ty) {
    return Matrix3(1, 0, 0, 0, 1, 0, tx, ty, 1);
}

template <typename T>
Matrix3<T> Matrix3<T>::rotateMatrix(T degrees) {
    Matrix3 r;
    r.setRotate(degrees);
    return r;
}

template <typename T>
Matrix3<T> Matrix3<T>::scaleMatrix(T sx, T sy) {
    return Matrix3(sx, 0, 0, 0, sy, 0, 0, 0, 1);
}

template <typename T>
bool Matrix3<T>::isRowMajor() {
    return false;
}

template <typename T>
size_t Matrix3<T>::storageSize() const {
    return sizeof(m);
}

template <typename T>
bool Matrix3<T>::operator==(const Matrix3& o) const {
    return std::memcmp(m, o.m, sizeof(m)) == 0;
}

template <typename T>
bool Matrix3<T>::operator!=(const Matrix3& o) const {
    return !(*this == o);
}

template <typename T>
bool Matrix3<T>::isIdentity() const {
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0 &&
           m[6] == 0 && m[7] == 0 && m[8] == 1;
}

template <typename T>
T Matrix3<T>::getScaleX() const { return m[0]; }
template <typename T>
T Matrix3<T>::getSkewY() const { return m[1]; }
template <typename T>
T Matrix3<T>::getSkewX() const { return m[3]; }
template <typename T>
T Matrix3<T>::getScaleY() const { return m[4]; }
template <typename T>
T Matrix3<T>::getTranslateX() const { return m[6]; }
template <typename T>
T Matrix3<T>::getTranslateY() const { return m[7]; }

template <typename T>
Matrix3<T>& Matrix3<T>::identitySelf() {
    *this = Matrix3();
    return *this;
}

template <typename T>
Matrix3<T>& Matrix3<T>::zeroSelf() {
    for (int k = 0; k < 9; ++k) m[k] = 0;
    return *this;
}

template <typename T>
Matrix3<T>& Matrix3<T>::transposeSelf() {
    T t = m[1]; m[1] = m[3]; m[3] = t;
    t = m[2]; m[2] = m[6]; m[6] = t;
    t = m[5]; m[5] = m[7]; m[7] = t;
    return *this;
}

template <typename T>
Matrix3<T>& Matrix3<T>::inverseSelf() {
    Invert(m, m);
    return *this;
}

template <typename T>
void Matrix3<T>::setScale(T sx, T sy) {
    *this = Matrix3(sx, 0, 0, 0, sy, 0, 0, 0, 1);
}

template <typename T>
void Matrix3<T>::setScale(T sx, T sy, T px, T py) {
    *this = Matrix3(sx, 0, 0, 0, sy, 0, px - sx * px, py - sy * py, 1);
}

template <typename T>
void Matrix3<T>::setRotate(T degrees) {
    T c, s;
    CosSinDegrees(degrees, &c, &s);
    *this = Matrix3(c, s, 0, -s, c, 0, 0, 0, 1);
}

template <typename T>
void Matrix3<T>::setRotate(T degrees, T px, T py) {
    T c, s;
    CosSinDegrees(degrees, &c, &s);
    const T tx = (s * py - c * px) + px;
    const T ty = (-s * px - c * py) + py;
    *this = Matrix3(c, s, 0, -s, c, 0, tx, ty, 1);
}

template <typename T>
void Matrix3<T>::setTranslate(T tx, T ty) {
    *this = Matrix3(1, 0, 0, 0, 1, 0, tx, ty, 1);
}

// The special pre/post forms produce the values of the general product with
// P's zero entries left out, touching only the elements that change.

template <typename T>
void Matrix3<T>::preScale(T sx, T sy) {
    for (int r = 0; r < 3; ++r) {
        m[r] = m[r] * sx;
        m[3 + r] = m[3 + r] * sy;
    }
}

template <typename T>
void Matrix3<T>::preScale(T sx, T sy, T px, T py) {
    const T tx = px - sx * px;
    const T ty = py - sy * py;
    for (int r = 0; r < 3; ++r) {
        const T c0 = m[r];
        const T c1 = m[3 + r];
        m[6 + r] = m[6 + r] + (c0 * tx + c1 * ty);
        m[r] = c0 * sx;
        m[3 + r] = c1 * sy;
    }
}

template <typename T>
void Matrix3<T>::preRotate(T degrees) {
    T c, s;
    CosSinDegrees(degrees, &c, &s);
    for (int r = 0; r < 3; ++r) {
        const T c0 = m[r];
        const T c1 = m[3 + r];
        m[r] = c * c0 + s * c1;
        m[3 + r] = -s * c0 + c * c1;
    }
}

template <typename T>
void Matrix3<T>::preRotate(T degrees, T px, T py) {
    T c, s;
    CosSinDegrees(degrees, &c, &s);
    const T tx = (s * py - c * px) + px;
    const T ty = (-s * px - c * py) + py;
    for (int r = 0; r < 3; ++r) {
        const T c0 = m[r];
        const T c1 = m[3 + r];
        m[6 + r] = m[6 + r] + (c0 * tx + c1 * ty);
        m[r] = c * c0 + s * c1;
        m[3 + r] = -s * c0 + c * c1;
    }
}

template <typename T>
void Matrix3<T>::preTranslate(T tx, T ty) {
    for (int r = 0; r < 3; ++r) m[6 + r] = m[6 + r] + (m[r] * tx + m[3 + r] * ty);
}

template <typename T>
void Matrix3<T>::postScale(T sx, T sy) {
    for (int k = 0; k < 9; k += 3) {
        m[k] = sx * m[k];
        m[k + 1] = sy * m[k + 1];
    }
}

template <typename T>
void Matrix3<T>::postScale(T sx, T sy, T px, T py) {
    const T tx = px - sx * px;
    const T ty = py - sy * py;
    for (int k = 0; k < 9; k += 3) {
        const T w = m[k + 2];
        m[k] = sx * m[k] + tx * w;
        m[k + 1] = sy * m[k + 1] + ty * w;
    }
}

template <typename T>
void Matrix3<T>::postRotate(T degrees) {
    T c, s;
    CosSinDegrees(degrees, &c, &s);
    for (int k = 0; k < 9; k += 3) {
        const T a = m[k];
        const T b = m[k + 1];
        m[k] = c * a - s * b;
        m[k + 1] = s * a + c * b;
    }
}

template <typename T>
void Matrix3<T>::postRotate(T degrees, T px, T py) {
    T c, s;
    CosSinDegrees(degrees, &c, &s);
    const T tx = (s * py - c * px) + px;
    const T ty = (-s * px - c * py) + py;
    for (int k = 0; k < 9; k += 3) {
        const T a = m[k];
        const T b = m[k + 1];
        const T w = m[k + 2];
        m[k] = (c * a - s * b) + tx * w;
        m[k + 1] = (s * a + c * b) + ty * w;
    }
}

template <typename T>
void Matrix3<T>::postTranslate(T tx, T ty) {
    for (int k = 0; k < 9; k += 3) {
        m[k] = m[k] + tx * m[k + 2];
        m[k + 1] = m[k + 1] + ty * m[k + 2];
    }
}

template <typename T>
void Matrix3<T>::preConcat(const Matrix3& o) {
    Multiply(m, o.m, m);
}

template <typename T>
void Matrix3<T>::postConcat(const Matrix3& o) {
    Multiply(o.m, m, m);
}

template <typename T>
Matrix3<T> Matrix3<T>::transpose() const {
    return Matrix3(*this).transposeSelf();
}

template <typename T>
Matrix3<T> Matrix3<T>::inverse() const {
    Matrix3 r(*this);
    Invert(m, r.m);
    return r;
}

template <typename T>
void Matrix3<T>::mapRect(RectF* dst, const RectF& src) const {
    // All four edges are read before dst is written, since dst may be &src.
    const T l = src.left, t = src.top, r = src.right, b = src.bottom;
    const T xs[4] = {l, r, r, l};
    const T ys[4] = {t, b, t, b};
    T px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        const T x = xs[i], y = ys[i];
        const T X = m[6] + (m[0] * x + m[3] * y);
        const T Y = m[7] + (m[1] * x + m[4] * y);
        const T W = m[8] + (m[2] * x + m[5] * y);
        px[i] = X / W;
        py[i] = Y / W;
    }
    dst->Set(px[0], py[0], px[0], py[0]);
    for (int i = 1; i < 4; ++i) dst->MakeRect(px[i], py[i]);
}

template <typename T>
void Matrix3<T>::mapRect(Rect* dst, const Rect& src) const {
    RectF f;
    f.Set(static_cast<float>(src.left), static_cast<float>(src.top), static_cast<float>(src.right),
          static_cast<float>(src.bottom));
    mapRect(&f, f);
    f.ExtendRect();
    *dst = f;
}

template <typename T>
void Matrix3<T>::calculateMatrix(double* out) const {
    T a[9];
    Adjugate(m, a);
    for (int k = 0; k < 9; ++k) out[k] = static_cast<double>(a[k]);
}

// The one instance; exported with the class's visibility.
template class Matrix3<float>;

}  // namespace Kelvo
