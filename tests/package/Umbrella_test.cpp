// The umbrella header compiles on its own in C++17 and brings every public
// type along.
#include "KelvoPenCommon.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(Umbrella, BringsThePublicTypes) {
    static_assert(std::is_abstract<Kelvo::IPen>::value, "IPen is an interface");
    static_assert(std::is_abstract<Kelvo::Pen>::value, "plug-ins fill Pen's pure operations");
    static_assert(std::is_base_of<Kelvo::IPen, Kelvo::Pen>::value, "Pen is an IPen");
    static_assert(std::is_polymorphic<Kelvo::ITask>::value, "tasks are called through their table");
    static_assert(sizeof(Kelvo::Matrix3<float>) == 36, "nine floats, nothing else");
    EXPECT_EQ(__cplusplus, 201703L);
}

}  // namespace
