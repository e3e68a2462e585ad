#include "math/Matrix4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "MatrixTesting.h"

namespace {

using Kelvo::Matrix4;
using Kelvo::Vector3;
using Kelvo::Vector4;
using M4 = Matrix4<float>;
using MatrixTesting::SameBits;
using MatrixTesting::SameValues;

static_assert(sizeof(M4) == 16 * sizeof(float), "sixteen floats, nothing else");
static_assert(std::is_standard_layout<M4>::value, "plain storage");
// Callers written against the plain constructors convert implicitly.
static_assert(std::is_convertible<const float&, M4>::value, "M4 m = 0.0f;");
static_assert(std::is_convertible<const float*, M4>::value, "M4 m = p;");

constexpr float kPi = 3.14159265358979f;

// The general product A * B written independently of the library, through
// (row, column) access, with the grouping the library promises.
M4 Product(const M4& a, const M4& b) {
    M4 p(0.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            p(r, c) = ((a(r, 0) * b(0, c) + a(r, 1) * b(1, c)) + a(r, 2) * b(2, c)) + a(r, 3) * b(3, c);
        }
    }
    return p;
}

Vector4<float> Apply(const M4& a, const Vector4<float>& v) {
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = a(r, 0) * v.x + a(r, 1) * v.y + a(r, 2) * v.z + a(r, 3) * v.w;
    return {out[0], out[1], out[2], out[3]};
}

// Right-handed rotations about one axis, from the textbook.
M4 AxisRotation(int axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    M4 r;
    r(i, i) = c;
    r(i, j) = -s;
    r(j, i) = s;
    r(j, j) = c;
    return r;
}

float Det3(const M4& a) {
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
           a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
           a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

// Largest deviation of the rotation block's columns from an orthonormal set.
float OrthonormalityError(const M4& a) {
    float worst = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float dot = a(0, i) * a(0, j) + a(1, i) * a(1, j) + a(2, i) * a(2, j);
            worst = std::max(worst, std::fabs(dot - (i == j ? 1.0f : 0.0f)));
        }
    }
    return worst;
}

TEST(Matrix4Test, StorageIsColumnMajor) {
    const M4 a(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a(r, c), r + 4 * c) << r << "," << c;
    }
    const Vector4<float> row = a.row(1), column = a.column(2);
    EXPECT_EQ(row.x, 1); EXPECT_EQ(row.y, 5); EXPECT_EQ(row.z, 9); EXPECT_EQ(row.w, 13);
    EXPECT_EQ(column.x, 8); EXPECT_EQ(column.y, 9); EXPECT_EQ(column.z, 10); EXPECT_EQ(column.w, 11);
    EXPECT_EQ(a.data(), &a[0]);
    EXPECT_FALSE(M4::isRowMajor());
    EXPECT_EQ(a.storageSize(), 64u);

    float p[16];
    for (int k = 0; k < 16; ++k) p[k] = static_cast<float>(k);
    const M4 fromArray = p;
    EXPECT_PRED_FORMAT2(SameBits, fromArray, a);
    M4 b = a;
    const M4 zero = 0.0f;
    EXPECT_PRED_FORMAT2(SameBits, b.identitySelf(), M4());
    EXPECT_PRED_FORMAT2(SameBits, b.zeroSelf(), zero);
}

TEST(Matrix4Test, EqualityIsBytewise) {
    M4 negZero, nanA, nanB;
    negZero[4] = -0.0f;
    nanA[7] = nanB[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(negZero == M4());
    EXPECT_TRUE(negZero != M4());
    EXPECT_TRUE(nanA == nanB);
    EXPECT_FALSE(nanA != nanB);
}

TEST(Matrix4Test, Factories) {
    struct Case {
        const char* name;
        M4 actual, expected;
    } cases[] = {
        {"Translate", M4::translateMatrix(1, 2, 3),
         M4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)},
        {"TranslateVector", M4::translateMatrix(Vector3<float>{1, 2, 3}), M4::translateMatrix(1, 2, 3)},
        {"Scale", M4::scaleMatrix(2, 3, 4), M4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)},
        {"ScaleVector", M4::scaleMatrix(Vector3<float>{2, 3, 4}), M4::scaleMatrix(2, 3, 4)},
        {"Ortho", M4::orthoMatrix(0, 2, 0, 2, -1, 1),
         M4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1)},
        {"Perspective90", M4::perspectiveMatrix(90, 1, 1, 100),
         M4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99, -1, 0, 0, -200.0f / 99, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // tan(45 degrees) in float is within an ulp or two of 1.
        EXPECT_LT(MatrixTesting::MaxAbsDiff(c.actual, c.expected), 3e-7f);
        EXPECT_EQ(c.actual[10], c.expected[10]);
        EXPECT_EQ(c.actual[14], c.expected[14]);
        EXPECT_EQ(c.actual[15], c.expected[15]);
    }
}

TEST(Matrix4Test, PerspectiveUsesFloatHalfAngleFactorAndTanf) {
    const float fovs[] = {27, 45, 51, 54, 67, 73, 90, 120};
    int differsFromDoubleFactor = 0;
    for (float fov : fovs) {
        SCOPED_TRACE(fov);
        // With near = 1, m5 = 2 / (2 t) = 1 / t exactly.
        const float expected = 1.0f / std::tan(fov * 0.008726646f);
        EXPECT_EQ(MatrixTesting::Bits(M4::perspectiveMatrix(fov, 1.5f, 1, 10)[5]),
                  MatrixTesting::Bits(expected));
        const float half = static_cast<float>(fov * 3.14159265358979323846 / 360);
        if (1.0f / std::tan(half) != expected) ++differsFromDoubleFactor;
    }
    // Otherwise this test could not tell the float factor from a double one.
    EXPECT_GT(differsFromDoubleFactor, 0);
}

TEST(Matrix4Test, ProductIsTheGeneralProduct) {
    MatrixTesting::Random rng(21);
    for (int i = 0; i < 200; ++i) {
        const M4 a = rng.General4(), b = rng.General4();
        EXPECT_PRED_FORMAT2(SameBits, a * b, Product(a, b));
        // No zero entries, so the identity leaves every bit alone.
        EXPECT_PRED_FORMAT2(SameBits, a * M4(), a);
        EXPECT_PRED_FORMAT2(SameBits, M4() * a, a);
    }
    // this * b applies b first.
    const Vector4<float> p =
        Apply(M4::translateMatrix(10, 0, 0) * M4::scaleMatrix(2, 3, 4), Vector4<float>{1, 1, 1, 1});
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(p.z, 4);
    EXPECT_EQ(p.w, 1);
}

TEST(Matrix4Test, InverseEdgeCases) {
    const float e = 1.0f / 8192;    // 2^-13
    const float big = 67108864.0f;  // 2^26
    const M4 duplicatedRows(1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 1, 0, 4, 4, 0, 1);
    struct Case {
        const char* name;
        M4 a, expected;
        bool bitExact;
    } cases[] = {
        {"ZeroIsUnchanged", M4(0.0f), M4(0.0f), true},
        {"SingularIsUnchanged", duplicatedRows, duplicatedRows, true},
        {"Translate", M4::translateMatrix(3, 4, 5), M4::translateMatrix(-3, -4, -5), false},
        // No threshold below which a matrix counts as singular (det 2^-120).
        {"TinyDeterminant", M4::scaleMatrix(0x1p-40f, 0x1p-40f, 0x1p-40f),
         M4::scaleMatrix(0x1p40f, 0x1p40f, 0x1p40f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M4 self = c.a;
        self.inverseSelf();
        EXPECT_PRED_FORMAT2(SameBits, self, c.a.inverse());
        if (c.bitExact) {
            EXPECT_PRED_FORMAT2(SameBits, self, c.expected);
        } else {
            EXPECT_PRED_FORMAT2(SameValues, self, c.expected);
        }
    }

    // det = (1+e)(1-e) - 1 = -2^-26 survives only in double; a float
    // determinant would round to 0 and leave the matrix alone.
    const M4 nearlySingular(1 + e, 1, 0, 0, 1, 1 - e, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const M4 inv = nearlySingular.inverse();
    EXPECT_EQ(inv[0], -(1 - e) * big);
    EXPECT_EQ(inv[1], big);
    EXPECT_EQ(inv[4], big);
    EXPECT_EQ(inv[5], -(1 + e) * big);

    // A NaN determinant is not zero: the inverse goes ahead and is all NaN.
    M4 nan;
    nan[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(MatrixTesting::AllNaN(nan.inverse(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(Matrix4Test, InverseOfRandomMatrices) {
    MatrixTesting::Random rng(22);
    float worst = 0;
    for (int i = 0; i < 1000; ++i) {
        const M4 a = i % 2 ? rng.General4() : rng.Affine4();
        const M4 inv = a.inverse();
        worst = std::max({worst, MatrixTesting::MaxAbsDiff(Product(inv, a), M4()),
                          MatrixTesting::MaxAbsDiff(Product(a, inv), M4())});
    }
    // Translations reach 50, so the last column carries a few ulps of 50.
    EXPECT_LT(worst, 2e-5f);
}

TEST(Matrix4Test, AdjugateInDoubles) {
    // Small integers: every product is exact, so adj(A) * A = det(A) * I holds
    // exactly; det is read off the diagonal and must not be zero.
    const M4 a(2, -1, 3, 0, 4, 0, -2, 1, 1, 5, 7, -3, 0, 2, -1, 6);
    double adj[16];
    a.calculaeMatrix(adj);
    double det = 0;
    for (int k = 0; k < 4; ++k) det += adj[4 * k] * a(k, 0);
    ASSERT_NE(det, 0);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += adj[r + 4 * k] * a(k, c);
            EXPECT_EQ(sum, r == c ? det : 0) << r << "," << c;
        }
    }

    // Each entry is a float sum of float products, then widened.
    const float g = 1 + 1.0f / 4096;
    double out[16];
    M4::scaleMatrix(g, g, g).calculaeMatrix(out);
    const float rounded = (g * g) * g;
    ASSERT_NE(static_cast<double>(rounded), double(g) * double(g) * double(g));
    EXPECT_EQ(out[15], static_cast<double>(rounded));
}

TEST(Matrix4Test, EulerRotationIsRxRyRz) {
    MatrixTesting::Random rng(23);
    for (int i = 0; i < 200; ++i) {
        const float x = rng.Uniform(-kPi, kPi), y = rng.Uniform(-kPi, kPi), z = rng.Uniform(-kPi, kPi);
        const M4 expected = Product(Product(AxisRotation(0, x), AxisRotation(1, y)), AxisRotation(2, z));
        EXPECT_LT(MatrixTesting::MaxAbsDiff(M4::rotateMatrix(x, y, z), expected), 1e-6f) << i;
    }
}

TEST(Matrix4Test, RotationsMapDirections) {
    Vector3<float> z{0, 0, 1};
    struct Case {
        const char* name;
        M4 rotation;
        Vector4<float> from, to;
    } cases[] = {
        {"EulerAboutZ", M4::rotateMatrix(0, 0, kPi / 2), {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"EulerAboutX", M4::rotateMatrix(kPi / 2, 0, 0), {0, 1, 0, 0}, {0, 0, 1, 0}},
        // The axis-angle form turns the opposite way.
        {"AxisAngleAboutZ", M4::rotateMatrix(kPi / 2, z), {1, 0, 0, 0}, {0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector4<float> v = Apply(c.rotation, c.from);
        EXPECT_NEAR(v.x, c.to.x, 1e-6f);
        EXPECT_NEAR(v.y, c.to.y, 1e-6f);
        EXPECT_NEAR(v.z, c.to.z, 1e-6f);
        EXPECT_EQ(v.w, 0);
    }
}

TEST(Matrix4Test, RotateKeepsTranslationRotateSelfAlsoKeepsRowThree) {
    const M4 affine = M4::translateMatrix(7, 8, 9) * M4::scaleMatrix(5, 5, 5);
    M4 expected = M4::rotateMatrix(0.3f, -1.2f, 2.0f);
    expected[12] = 7;
    expected[13] = 8;
    expected[14] = 9;
    EXPECT_PRED_FORMAT2(SameBits, affine.rotate(0.3f, -1.2f, 2.0f), expected);
    M4 self = affine;
    EXPECT_PRED_FORMAT2(SameBits, self.rotateSelf(0.3f, -1.2f, 2.0f), expected);

    M4 projective = affine;
    projective[3] = 0.5f;
    projective[11] = -0.25f;
    projective[15] = 2;
    const M4 rotated = projective.rotate(0.3f, -1.2f, 2.0f);
    EXPECT_EQ(rotated[3], 0);
    EXPECT_EQ(rotated[7], 0);
    EXPECT_EQ(rotated[11], 0);
    EXPECT_EQ(rotated[15], 1);
    M4 kept = projective;
    kept.rotateSelf(0.3f, -1.2f, 2.0f);
    for (int k : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(kept[k], projective[k]) << k;
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(kept[k], rotated[k]) << k;
}

TEST(Matrix4Test, AxisAngle) {
    MatrixTesting::Random rng(24);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Vector3<float> axis = rng.Direction();
        const Vector3<float> before = axis;
        const float angle = rng.Uniform(-kPi, kPi);
        const M4 r = M4::rotateMatrix(angle, axis);
        EXPECT_EQ(axis.x, before.x);
        EXPECT_EQ(axis.y, before.y);
        EXPECT_EQ(axis.z, before.z);
        EXPECT_LT(OrthonormalityError(r), 1e-6f);
        EXPECT_NEAR(Det3(r), 1, 1e-6f);
        // The axis is fixed.
        const Vector4<float> v = Apply(r, Vector4<float>{axis.x, axis.y, axis.z, 0});
        EXPECT_NEAR(v.x, axis.x, 1e-6f);
        EXPECT_NEAR(v.y, axis.y, 1e-6f);
        EXPECT_NEAR(v.z, axis.z, 1e-6f);
    }
    // About a coordinate axis it is the Euler rotation by -angle, whatever the
    // axis length.
    Vector3<float> x{3, 0, 0}, y{0, 0.5f, 0}, z{0, 0, 2};
    EXPECT_LT(MatrixTesting::MaxAbsDiff(M4::rotateMatrix(0.7f, x), M4::rotateMatrix(-0.7f, 0, 0)), 1e-6f);
    EXPECT_LT(MatrixTesting::MaxAbsDiff(M4::rotateMatrix(0.7f, y), M4::rotateMatrix(0, -0.7f, 0)), 1e-6f);
    EXPECT_LT(MatrixTesting::MaxAbsDiff(M4::rotateMatrix(0.7f, z), M4::rotateMatrix(0, 0, -0.7f)), 1e-6f);
}

TEST(Matrix4Test, AxisAngleOffDiagonalZerosArePositive) {
    // At angle 0 every off-diagonal is x (0 y) -/+ 0 z and friends; with mixed
    // axis signs some of those products are -0, which must come out +0, so
    // the result is the identity bit for bit.
    const Vector3<float> axes[] = {{-1, 1, 0}, {1, -2, 3}, {0, -1, 0}, {-3, -4, -5}, {2, 0, -1}};
    for (Vector3<float> axis : axes) {
        SCOPED_TRACE(::testing::Message() << axis.x << "," << axis.y << "," << axis.z);
        EXPECT_PRED_FORMAT2(SameBits, M4::rotateMatrix(0.0f, axis), M4());
    }
}

TEST(Matrix4Test, BasisOfTwoVectors) {
    MatrixTesting::Random rng(25);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const Vector3<float> a = rng.Direction(), b = rng.Direction();
        const M4 r = M4::rotateMatrix(a, b);
        EXPECT_LT(OrthonormalityError(r), 1e-6f);
        // Column 2 is a's direction, column 0 is perpendicular to a and b,
        // and columns (a x b, (a x b) x a, a) form a left-handed basis.
        const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        EXPECT_NEAR(r(0, 2), a.x / la, 1e-6f);
        EXPECT_NEAR(r(1, 2), a.y / la, 1e-6f);
        EXPECT_NEAR(r(2, 2), a.z / la, 1e-6f);
        EXPECT_NEAR(r(0, 0) * b.x + r(1, 0) * b.y + r(2, 0) * b.z, 0, 1e-5f);
        EXPECT_NEAR(Det3(r), -1, 1e-5f);
        EXPECT_EQ(r[15], 1);
    }
}

TEST(Matrix4Test, DegenerateVectorsGiveNaN) {
    const std::initializer_list<int> block = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    Vector3<float> zero{0, 0, 0};
    EXPECT_TRUE(MatrixTesting::AllNaN(M4::rotateMatrix(0.5f, zero), block));
    EXPECT_TRUE(MatrixTesting::AllNaN(M4::rotateMatrix(zero, Vector3<float>{1, 0, 0}), block));
    // Parallel vectors have no cross product to normalise.
    EXPECT_TRUE(MatrixTesting::AllNaN(
        M4::rotateMatrix(Vector3<float>{1, 2, 3}, Vector3<float>{2, 4, 6}), {0, 1, 2, 4, 5, 6}));
}

TEST(Matrix4Test, RotationAndTranslationParts) {
    EXPECT_PRED_FORMAT2(SameBits, M4::translateMatrix(3, -4, 5).rotation(), M4());
    EXPECT_PRED_FORMAT2(SameBits, M4::rotateMatrix(0.1f, 0.2f, 0.3f).translation(), M4());
    MatrixTesting::Random rng(26);
    for (int i = 0; i < 50; ++i) {
        // An affine matrix is its translation after its linear part, exactly.
        const M4 a = rng.Affine4();
        EXPECT_PRED_FORMAT2(SameValues, a.translation() * a.rotation(), a);
    }
}

TEST(Matrix4Test, Transpose) {
    MatrixTesting::Random rng(27);
    for (int i = 0; i < 50; ++i) {
        const M4 a = rng.General4();
        const M4 t = a.transpose();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), a(c, r));
            const Vector4<float> row = a.row(r), col = t.column(r);
            EXPECT_EQ(MatrixTesting::Bits(row.x), MatrixTesting::Bits(col.x));
            EXPECT_EQ(MatrixTesting::Bits(row.w), MatrixTesting::Bits(col.w));
        }
        M4 self = a;
        EXPECT_PRED_FORMAT2(SameBits, self.transposeSelf(), t);
        EXPECT_PRED_FORMAT2(SameBits, self.transposeSelf(), a);
    }
}

}  // namespace
