/*
 * Tests Matrix3<float> against references written here (Product and Map, built from (row, column)
 * access), mostly through SameBits, which compares bit patterns exactly. Because results must
 * match to the last bit, the references repeat the grouping of float operations that the library
 * uses. The tests cover column-major storage, bytewise equality next to numeric isIdentity,
 * rotation from a float degree factor, each pre/post form matching the general product, inversion
 * edge cases, the double adjugate, transposition and mapRect on float and integer rectangles.
 * Random matrices come from MatrixTesting::Random with fixed seeds, so every run sees the same
 * inputs.
 */
#include "math/Matrix3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "MatrixTesting.h"

namespace {

using Kelvo::Matrix3;
using Kelvo::Rect;
using Kelvo::RectF;
using M3 = Matrix3<float>;
using MatrixTesting::SameBits;

// MotionEvent of the base library embeds the matrix, so its layout is fixed.
static_assert(sizeof(M3) == 9 * sizeof(float), "nine floats, nothing else");
// Standard layout together with the size check keeps the nine floats at offset 0 with no hidden
// members.
static_assert(std::is_standard_layout<M3>::value, "plain storage");
// Callers written against the plain constructors convert implicitly.
static_assert(std::is_convertible<const float&, M3>::value, "M3 m = 0.0f;");
// The float-pointer conversion reads nine floats in storage order, as the StorageIsColumnMajor
// test checks.
static_assert(std::is_convertible<const float*, M3>::value, "M3 m = p;");

// The general product A * B written independently of the library, through
// (row, column) access, with the grouping the library promises.
M3 Product(const M3& a, const M3& b) {
    // M3(0.0f) fills all nine entries with zero, the same matrix that zeroSelf produces.
    M3 p(0.0f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The first two terms are summed before the third. Any other grouping can round
            // differently and fail a SameBits check.
            p(r, c) = (a(r, 0) * b(0, c) + a(r, 1) * b(1, c)) + a(r, 2) * b(2, c);
        }
    }
    return p;
}

// Projective mapping: the linear part is summed first, the translation is added next, and then X
// and Y are divided by W. A W of zero gives infinities or NaN.
Kelvo::PointF Map(const M3& a, float x, float y) {
    const float X = a(0, 2) + (a(0, 0) * x + a(0, 1) * y);
    const float Y = a(1, 2) + (a(1, 0) * x + a(1, 1) * y);
    const float W = a(2, 2) + (a(2, 0) * x + a(2, 1) * y);
    return {X / W, Y / W};
}

TEST(Matrix3Test, StorageIsColumnMajor) {
    // The arguments fill storage in order, so with column-major storage (r, c) is a[c*3 + r]. For
    // example, (0, 1) is a[3] = 4, and translateX, (0, 2), is a[6] = 7.
    const M3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(a(0, 1), 4);
    EXPECT_EQ(a.getTranslateX(), 7);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a(r, c), a[c * 3 + r]) << r << "," << c;
    }
    EXPECT_EQ(a.getScaleX(), 1);
    EXPECT_EQ(a.getSkewY(), 2);
    EXPECT_EQ(a.getSkewX(), 4);
    EXPECT_EQ(a.getScaleY(), 5);
    EXPECT_EQ(a.getTranslateY(), 8);
    EXPECT_EQ(a.data(), &a[0]);
    EXPECT_FALSE(M3::isRowMajor());
    // 36 bytes is nine floats of 4 bytes each.
    EXPECT_EQ(a.storageSize(), 36u);

    const float p[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const M3 fromArray = p;
    EXPECT_PRED_FORMAT2(SameBits, fromArray, a);
    EXPECT_TRUE(M3().isIdentity());
    M3 b = a;
    const M3 zero = 0.0f;
    // identitySelf and zeroSelf return the matrix itself, so the result can be compared directly.
    EXPECT_PRED_FORMAT2(SameBits, b.identitySelf(), M3());
    EXPECT_PRED_FORMAT2(SameBits, b.zeroSelf(), zero);
}

// == compares bytes, so -0.0 differs from 0.0 and NaNs with equal bits are equal. isIdentity
// compares numbers, so a -0.0 off the diagonal still counts as identity.
TEST(Matrix3Test, EqualityIsBytewiseIdentityIsNumeric) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    M3 negZero;
    negZero[3] = -0.0f;
    M3 nanA, nanB, otherNan;
    nanA[0] = nanB[0] = nan;
    otherNan[0] = -nan;
    struct Case {
        const char* name;
        M3 a, b;
        bool equal;
        bool aIsIdentity;
    } cases[] = {
        {"NegativeZeroOffDiagonal", negZero, M3(), false, true},
        {"SameNaNBits", nanA, nanB, true, false},
        {"DifferentNaNBits", nanA, otherNan, false, false},
        {"TinyTranslation", M3::translateMatrix(0, 1e-30f), M3(), false, false},
        {"Copies", M3(1, 2, 3, 4, 5, 6, 7, 8, 9), M3(1, 2, 3, 4, 5, 6, 7, 8, 9), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a.isIdentity(), c.aIsIdentity);
    }
}

// The expected matrix is built from deg * 0.017453292f rounded in float and then sincosf. In
// column-major order it puts c at (0,0), s at (1,0) and -s at (0,1).
TEST(Matrix3Test, RotationUsesFloatDegreeFactorAndSincosf) {
    const float angles[] = {30, 45, 77.7f, 123.4f, 200.5f, -33.3f, 359.9f, 1e-3f};
    int differsFromDoublePath = 0;
    for (float deg : angles) {
        SCOPED_TRACE(deg);
        float s, c;
        sincosf(deg * 0.017453292f, &s, &c);
        const M3 expected(c, s, 0, -s, c, 0, 0, 0, 1);
        EXPECT_PRED_FORMAT2(SameBits, M3::rotateMatrix(deg), expected);
        // Starting from all fives shows that setRotate overwrites every entry, including the last
        // row.
        M3 set(5.0f);
        set.setRotate(deg);
        EXPECT_PRED_FORMAT2(SameBits, set, expected);
        // A double-precision reference path, used only to prove that at least one angle rounds
        // differently from the float path.
        const double rad = deg * 3.14159265358979323846 / 180;
        if (static_cast<float>(std::sin(rad)) != s || static_cast<float>(std::cos(rad)) != c) {
            ++differsFromDoublePath;
        }
    }
    // Otherwise this test could not tell the float factor from a double one.
    EXPECT_GT(differsFromDoublePath, 0);
}

TEST(Matrix3Test, PivotFormsKeepThePivotFixed) {
    // Fixed seed; the rotation and the scale are both built about the same random pivot, and the
    // pivot must map to itself within 1e-4.
    MatrixTesting::Random rng(11);
    for (int i = 0; i < 100; ++i) {
        const float px = rng.Uniform(-100, 100), py = rng.Uniform(-100, 100);
        M3 rot, scale;
        rot.setRotate(rng.Uniform(-360, 360), px, py);
        scale.setScale(rng.Uniform(-3, 3), rng.Uniform(-3, 3), px, py);
        for (const M3* a : {&rot, &scale}) {
            const Kelvo::PointF p = Map(*a, px, py);
            EXPECT_NEAR(p.x, px, 1e-4f);
            EXPECT_NEAR(p.y, py, 1e-4f);
        }
    }
}

// Guards the meaning of pre and post, which the product tests below cannot:
// they would pass if both the library and the reference were transposed.
TEST(Matrix3Test, PreActsFirstPostActsLast) {
    // Traced: preTranslate applies T before S, so (0,0) goes to (1,1) and then to (2,3);
    // postTranslate applies S first, giving (0,0) and then (1,1). PreScaleAboutPivot sends (0,0)
    // to (-1,-1) by scaling about (1,1), and the translation then gives (9,-1).
    struct Case {
        const char* name;
        std::function<void(M3&)> build;
        float x, y, X, Y;
    } cases[] = {
        {"PreTranslateThenScale", [](M3& m) { m.setScale(2, 3); m.preTranslate(1, 1); }, 0, 0, 2, 3},
        {"PostTranslateAfterScale", [](M3& m) { m.setScale(2, 3); m.postTranslate(1, 1); }, 0, 0, 1, 1},
        {"PreConcat", [](M3& m) { m.setScale(2, 3); m.preConcat(M3::translateMatrix(1, 1)); }, 1, 1, 4, 6},
        {"PostConcat", [](M3& m) { m.setScale(2, 3); m.postConcat(M3::translateMatrix(1, 1)); }, 1, 1, 3, 4},
        {"Rotate90CounterClockwiseInYUp", [](M3& m) { m.setRotate(90); }, 1, 0, 0, 1},
        {"PostRotateAboutPivot", [](M3& m) { m.setTranslate(3, 0); m.postRotate(180, 1, 0); }, 0, 0, -1, 0},
        {"PreScaleAboutPivot", [](M3& m) { m.setTranslate(10, 0); m.preScale(2, 2, 1, 1); }, 0, 0, 9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M3 m;
        c.build(m);
        const Kelvo::PointF p = Map(m, c.x, c.y);
        EXPECT_NEAR(p.x, c.X, 1e-5f);
        EXPECT_NEAR(p.y, c.Y, 1e-5f);
    }
}

TEST(Matrix3Test, ConcatIsTheGeneralProduct) {
    MatrixTesting::Random rng(1);
    for (int i = 0; i < 200; ++i) {
        const M3 a = rng.Projective3(), b = rng.Projective3();
        M3 pre = a, post = a, self = a, selfPost = a;
        // preConcat gives a*b and postConcat gives b*a, as the expectations below show.
        pre.preConcat(b);
        post.postConcat(b);
        // Here the argument is the target itself, so the product must read all of the old entries
        // before writing any of them.
        self.preConcat(self);
        selfPost.postConcat(selfPost);
        EXPECT_PRED_FORMAT2(SameBits, pre, Product(a, b));
        EXPECT_PRED_FORMAT2(SameBits, post, Product(b, a));
        EXPECT_PRED_FORMAT2(SameBits, self, Product(a, a));
        EXPECT_PRED_FORMAT2(SameBits, selfPost, Product(a, a));
    }
}

// Each special pre/post form gives exactly the general product with the
// matrix P its arguments describe.
struct Args {
    // One argument set serves every form; each form uses only the fields it needs.
    float sx, sy, degrees, px, py, tx, ty;
};

struct SpecialForm {
    const char* name;
    bool pre;  // M * P, else P * M
    // Applies the form in place to the matrix.
    void (*apply)(M3&, const Args&);
    // Builds the factor matrix P that the form is meant to multiply by.
    M3 (*factor)(const Args&);
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const SpecialForm& form, std::ostream* os) { *os << form.name; }

M3 ScaleP(const Args& a) { return M3::scaleMatrix(a.sx, a.sy); }
M3 ScalePivotP(const Args& a) { M3 p; p.setScale(a.sx, a.sy, a.px, a.py); return p; }
M3 RotateP(const Args& a) { return M3::rotateMatrix(a.degrees); }
M3 RotatePivotP(const Args& a) { M3 p; p.setRotate(a.degrees, a.px, a.py); return p; }
M3 TranslateP(const Args& a) { return M3::translateMatrix(a.tx, a.ty); }

// Each entry pairs a special form with the factor that the general product must reproduce bit for
// bit.
const SpecialForm kSpecialForms[] = {
    {"preScale", true, [](M3& m, const Args& a) { m.preScale(a.sx, a.sy); }, ScaleP},
    {"preScalePivot", true, [](M3& m, const Args& a) { m.preScale(a.sx, a.sy, a.px, a.py); }, ScalePivotP},
    {"preRotate", true, [](M3& m, const Args& a) { m.preRotate(a.degrees); }, RotateP},
    {"preRotatePivot", true, [](M3& m, const Args& a) { m.preRotate(a.degrees, a.px, a.py); }, RotatePivotP},
    {"preTranslate", true, [](M3& m, const Args& a) { m.preTranslate(a.tx, a.ty); }, TranslateP},
    {"postScale", false, [](M3& m, const Args& a) { m.postScale(a.sx, a.sy); }, ScaleP},
    {"postScalePivot", false, [](M3& m, const Args& a) { m.postScale(a.sx, a.sy, a.px, a.py); }, ScalePivotP},
    {"postRotate", false, [](M3& m, const Args& a) { m.postRotate(a.degrees); }, RotateP},
    {"postRotatePivot", false, [](M3& m, const Args& a) { m.postRotate(a.degrees, a.px, a.py); }, RotatePivotP},
    {"postTranslate", false, [](M3& m, const Args& a) { m.postTranslate(a.tx, a.ty); }, TranslateP},
};

class Matrix3SpecialFormTest : public ::testing::TestWithParam<SpecialForm> {};

TEST_P(Matrix3SpecialFormTest, EqualsGeneralProductBitForBit) {
    const SpecialForm& form = GetParam();
    MatrixTesting::Random rng(2);
    for (int i = 0; i < 300; ++i) {
        const M3 m = rng.Projective3();
        // Scales have a random sign and a magnitude from 0.25 to 4, so they are never zero.
        const Args args{rng.Sign() * rng.Uniform(0.25f, 4), rng.Sign() * rng.Uniform(0.25f, 4),
                        rng.Uniform(-360, 360),           rng.Small(100),
                        rng.Small(100),                   rng.Small(100),
                        rng.Small(100)};
        const M3 p = form.factor(args);
        M3 actual = m;
        form.apply(actual, args);
        // The pre forms must equal m * P, and the post forms P * m.
        EXPECT_PRED_FORMAT2(SameBits, actual, form.pre ? Product(m, p) : Product(p, m)) << "i=" << i;
    }
}

// Test names come from the form names, which are plain identifiers and distinct, as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(All, Matrix3SpecialFormTest, ::testing::ValuesIn(kSpecialForms),
                         [](const ::testing::TestParamInfo<SpecialForm>& info) {
                             return std::string(info.param.name);
                         });

TEST(Matrix3Test, InverseEdgeCases) {
    // e is small enough that (1+e)(1-e) rounds to 1 in float.
    const float e = 1.0f / 8192;  // 2^-13
    // big is 1/2^-26, the reciprocal of the determinant's magnitude, which scales each cofactor in
    // the expected inverse.
    const float big = 67108864.0f;  // 2^26
    struct Case {
        const char* name;
        M3 a;
        M3 expected;
    } cases[] = {
        {"Translate", M3::translateMatrix(3, 4), M3::translateMatrix(-3, -4)},
        {"SingularIsUnchanged", M3::scaleMatrix(0, 1), M3::scaleMatrix(0, 1)},
        {"ZeroIsUnchanged", M3(0.0f), M3(0.0f)},
        // No threshold below which a matrix counts as singular.
        {"TinyDeterminant", M3::scaleMatrix(0x1p-60f, 0x1p-60f), M3::scaleMatrix(0x1p60f, 0x1p60f)},
        // det = (1+e)(1-e) - 1 = -2^-26 survives only in double; in float the
        // product rounds to 1 and the matrix would look singular. The m8
        // cofactor is that same cancelling float difference, hence its zero.
        {"DeterminantOnlyNonZeroInDouble", M3(1 + e, 1, 0, 1, 1 - e, 0, 0, 0, 1),
         M3(-(1 - e) * big, big, -0.0f, big, -(1 + e) * big, -0.0f, -0.0f, -0.0f, -0.0f)},
    };
    // inverse and inverseSelf are both checked against the same expected bits. The -0.0 entries
    // come from zero cofactors divided by a negative determinant, which SameBits tells apart from
    // +0.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_PRED_FORMAT2(SameBits, c.a.inverse(), c.expected);
        M3 self = c.a;
        EXPECT_PRED_FORMAT2(SameBits, self.inverseSelf(), c.expected);
    }

    // A NaN determinant is not zero: the inverse goes ahead and is all NaN.
    M3 nan;
    nan[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(MatrixTesting::AllNaN(nan.inverse(), {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(MatrixTesting::AllNaN(nan.inverseSelf(), {0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Matrix3Test, InverseOfRandomMatrices) {
    MatrixTesting::Random rng(3);
    // The largest absolute deviation from identity of inv*a and a*inv over all samples.
    float worst = 0;
    for (int i = 0; i < 1000; ++i) {
        const M3 a = rng.Projective3();
        const M3 inv = a.inverse();
        M3 self = a;
        self.inverseSelf();
        // inverseSelf must match inverse bit for bit on every random matrix; the first mismatch
        // stops the test.
        ASSERT_PRED_FORMAT2(SameBits, self, inv);
        worst = std::max({worst, MatrixTesting::MaxAbsDiff(Product(inv, a), M3()),
                          MatrixTesting::MaxAbsDiff(Product(a, inv), M3())});
    }
    // Translations reach 50, so the last column carries a few ulps of 50.
    EXPECT_LT(worst, 2e-5f);
}

TEST(Matrix3Test, AdjugateInDoubles) {
    // Small integers: every product is exact, so adj(A) * A = det(A) * I holds
    // exactly, with det by the rule of Sarrus.
    const M3 a(2, -1, 3, 4, 0, -2, 1, 5, 7);
    double adj[9];
    // The adjugate is written in doubles in column-major order.
    a.calculateMatrix(adj);
    const double det = double(a(0, 0)) * a(1, 1) * a(2, 2) + double(a(0, 1)) * a(1, 2) * a(2, 0) +
                       double(a(0, 2)) * a(1, 0) * a(2, 1) - double(a(0, 2)) * a(1, 1) * a(2, 0) -
                       double(a(0, 0)) * a(1, 2) * a(2, 1) - double(a(0, 1)) * a(1, 0) * a(2, 2);
    ASSERT_NE(det, 0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            // adj[r + 3*k] is the adjugate's entry (r, k), so this computes the entry (r, c) of
            // adj(A) * A.
            for (int k = 0; k < 3; ++k) sum += adj[r + 3 * k] * a(k, c);
            EXPECT_EQ(sum, r == c ? det : 0) << r << "," << c;
        }
    }

    // Each entry is a float difference of float products, then widened.
    const float g = 1 + 1.0f / 4096;
    double out[9];
    M3::scaleMatrix(g, g).calculateMatrix(out);
    const float rounded = g * g;
    ASSERT_NE(static_cast<double>(rounded), double(g) * double(g));
    // out[8] is the (2,2) cofactor g*g - 0*0, formed in float and only then widened. It therefore
    // equals the float-rounded value, not the exact double product.
    EXPECT_EQ(out[8], static_cast<double>(rounded));
}

TEST(Matrix3Test, Transpose) {
    MatrixTesting::Random rng(4);
    for (int i = 0; i < 50; ++i) {
        const M3 a = rng.Projective3();
        const M3 t = a.transpose();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(t(r, c), a(c, r));
        }
        M3 self = a;
        EXPECT_PRED_FORMAT2(SameBits, self.transposeSelf(), t);
        // A second transposeSelf brings back the original bits.
        EXPECT_PRED_FORMAT2(SameBits, self.transposeSelf(), a);
    }
}

// Maps all four corners, because under rotation or projection any of them can end up as an
// extreme.
RectF BoundingBoxOfMappedCorners(const M3& a, const RectF& r) {
    const Kelvo::PointF p[4] = {Map(a, r.left, r.top), Map(a, r.right, r.bottom),
                                Map(a, r.right, r.top), Map(a, r.left, r.bottom)};
    RectF box{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Kelvo::PointF& q : p) {
        box.left = std::min(box.left, q.x);
        box.top = std::min(box.top, q.y);
        box.right = std::max(box.right, q.x);
        box.bottom = std::max(box.bottom, q.y);
    }
    return box;
}

// Bit comparison, so a -0.0 edge does not match a 0.0 edge.
void ExpectSameRect(const RectF& a, const RectF& b) {
    EXPECT_EQ(MatrixTesting::Bits(a.left), MatrixTesting::Bits(b.left));
    EXPECT_EQ(MatrixTesting::Bits(a.top), MatrixTesting::Bits(b.top));
    EXPECT_EQ(MatrixTesting::Bits(a.right), MatrixTesting::Bits(b.right));
    EXPECT_EQ(MatrixTesting::Bits(a.bottom), MatrixTesting::Bits(b.bottom));
}

TEST(Matrix3Test, MapRectIsTheBoundingBoxOfTheMappedCorners) {
    MatrixTesting::Random rng(5);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        // Odd steps use projective matrices, even steps affine ones.
        const M3 a = i % 2 ? rng.Projective3() : rng.Affine3();
        const RectF src{rng.Uniform(-200, 200), rng.Uniform(-200, 200), rng.Uniform(-200, 200),
                        rng.Uniform(-200, 200)};
        const RectF expected = BoundingBoxOfMappedCorners(a, src);
        RectF dst{};
        a.mapRect(&dst, src);
        ExpectSameRect(dst, expected);
        RectF inPlace = src;
        // Source and destination are the same object, so mapRect must read the whole source before
        // writing.
        a.mapRect(&inPlace, inPlace);
        ExpectSameRect(inPlace, expected);

        // The cast truncates toward zero. The integer mapRect must then floor left and top and
        // ceil right and bottom of the float box of those whole-number corners.
        const Rect isrc{static_cast<int32_t>(src.left), static_cast<int32_t>(src.top),
                        static_cast<int32_t>(src.right), static_cast<int32_t>(src.bottom)};
        const RectF fbox = BoundingBoxOfMappedCorners(
            a, RectF{float(isrc.left), float(isrc.top), float(isrc.right), float(isrc.bottom)});
        Rect idst{};
        a.mapRect(&idst, isrc);
        EXPECT_EQ(idst.left, static_cast<int32_t>(std::floor(fbox.left)));
        EXPECT_EQ(idst.top, static_cast<int32_t>(std::floor(fbox.top)));
        EXPECT_EQ(idst.right, static_cast<int32_t>(std::ceil(fbox.right)));
        EXPECT_EQ(idst.bottom, static_cast<int32_t>(std::ceil(fbox.bottom)));
    }
}

TEST(Matrix3Test, MapRectOfARotationSwapsEdges) {
    const RectF src{10, 20, 30, 60};
    RectF dst{};
    // Worked corners: (10,20), (30,60), (30,20) and (10,60) map to (-20,10), (-60,30), (-20,30)
    // and (-60,10), whose box is (-60,10,-20,30).
    M3::rotateMatrix(90).mapRect(&dst, src);
    // (x, y) -> (-y, x), within a cosine of 90 degrees that is not quite 0.
    EXPECT_NEAR(dst.left, -60, 1e-4f);
    EXPECT_NEAR(dst.top, 10, 1e-4f);
    EXPECT_NEAR(dst.right, -20, 1e-4f);
    EXPECT_NEAR(dst.bottom, 30, 1e-4f);
}

TEST(Matrix3Test, IntegerMapRectWidensToWholeNumbers) {
    Rect dst{};
    // Worked: -3*0.5 = -1.5 floors to -2, and 5*0.5 = 2.5 ceils to 3, whereas truncation would
    // give -1 and 2.
    M3::scaleMatrix(0.5f, 0.5f).mapRect(&dst, Rect{-3, -1, 3, 5});
    // (-1.5, -0.5, 1.5, 2.5) widened outwards, not truncated toward zero.
    EXPECT_EQ(dst.left, -2);
    EXPECT_EQ(dst.top, -1);
    EXPECT_EQ(dst.right, 2);
    EXPECT_EQ(dst.bottom, 3);
}

}  // namespace
