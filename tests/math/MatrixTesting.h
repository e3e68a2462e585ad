// Helpers shared by the matrix tests: bit-exact matrix comparison with a
// readable failure message, and seeded random well-conditioned matrices.
//
//   MatrixTesting::Random rng(7);
//   EXPECT_PRED_FORMAT2(MatrixTesting::SameBits, actual, expected);
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>

#include "math/Matrix3.h"
#include "math/Matrix4.h"

namespace MatrixTesting {

inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Every element as value and bit pattern, for failure messages.
template <typename Matrix>
std::string Dump(const Matrix& a) {
    std::ostringstream out;
    const int n = static_cast<int>(a.storageSize() / sizeof(float));
    out.precision(9);
    for (int k = 0; k < n; ++k) {
        out << "\n  [" << k << "] " << a[k] << " (0x" << std::hex << Bits(a[k]) << std::dec << ")";
    }
    return out.str();
}

// Bit-for-bit equality of all elements (what operator== promises).
template <typename Matrix>
::testing::AssertionResult SameBits(const char* actualExpr, const char* expectedExpr,
                                    const Matrix& actual, const Matrix& expected) {
    if (std::memcmp(actual.data(), expected.data(), actual.storageSize()) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actualExpr << " and " << expectedExpr
                                         << " differ in their bits.\nactual:" << Dump(actual)
                                         << "\nexpected:" << Dump(expected);
}

// Numeric equality of all elements (-0 equals +0), for results whose zero
// signs are not part of the behaviour.
template <typename Matrix>
::testing::AssertionResult SameValues(const char* actualExpr, const char* expectedExpr,
                                      const Matrix& actual, const Matrix& expected) {
    const int n = static_cast<int>(actual.storageSize() / sizeof(float));
    for (int k = 0; k < n; ++k) {
        if (!(actual[k] == expected[k])) {
            return ::testing::AssertionFailure() << actualExpr << " and " << expectedExpr
                                                 << " differ at [" << k << "].\nactual:"
                                                 << Dump(actual) << "\nexpected:" << Dump(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

template <typename Matrix>
bool AllNaN(const Matrix& a, std::initializer_list<int> indices) {
    for (int k : indices) {
        if (!std::isnan(a[k])) return false;
    }
    return true;
}

// Largest |a[k] - b[k]|.
template <typename Matrix>
float MaxAbsDiff(const Matrix& a, const Matrix& b) {
    const int n = static_cast<int>(a.storageSize() / sizeof(float));
    float worst = 0;
    for (int k = 0; k < n; ++k) worst = std::fmax(worst, std::fabs(a[k] - b[k]));
    return worst;
}

// Seeded generator. The "well-conditioned" matrices have a diagonally
// dominant linear part (diagonal magnitude in [1, 2], other entries at most
// 0.25) and translations of up to 50, so their inverses are accurate to a few
// float ulps; no entry is an exact zero unless the kind fixes it.
class Random {
public:
    explicit Random(uint32_t seed) : mGen(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mGen); }
    float Sign() { return Uniform(0, 1) < 0.5f ? -1.0f : 1.0f; }
    float Diagonal() { return Sign() * Uniform(1, 2); }
    float Small(float limit) {
        float v = 0;
        while (v == 0) v = Uniform(-limit, limit);
        return v;
    }

    // Perspective entries m2, m5 stay tiny so W stays near m8 for coordinates
    // of a few hundred.
    Kelvo::Matrix3<float> Projective3() {
        Kelvo::Matrix3<float> a;
        a(0, 0) = Diagonal();
        a(1, 1) = Diagonal();
        a(2, 2) = Uniform(1, 2);
        a(0, 1) = Small(0.25f);
        a(1, 0) = Small(0.25f);
        a(0, 2) = Small(50);
        a(1, 2) = Small(50);
        a(2, 0) = Small(1e-3f);
        a(2, 1) = Small(1e-3f);
        return a;
    }

    Kelvo::Matrix3<float> Affine3() {
        Kelvo::Matrix3<float> a = Projective3();
        a(2, 0) = 0;
        a(2, 1) = 0;
        a(2, 2) = 1;
        return a;
    }

    Kelvo::Matrix4<float> General4() {
        Kelvo::Matrix4<float> a;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) a(r, c) = r == c ? Diagonal() : Small(0.25f);
        }
        return a;
    }

    Kelvo::Matrix4<float> Affine4() {
        Kelvo::Matrix4<float> a = General4();
        a(3, 0) = a(3, 1) = a(3, 2) = 0;
        a(3, 3) = 1;
        for (int r = 0; r < 3; ++r) a(r, 3) = Small(50);
        return a;
    }

    Kelvo::Vector3<float> Direction() {
        return Kelvo::Vector3<float>{Small(1), Small(1), Small(1)};
    }

private:
    std::mt19937 mGen;
};

}  // namespace MatrixTesting
