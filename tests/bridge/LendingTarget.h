// Pixels a test lends to KelvoPenNative::Draw, the way the Java glue lends a
// Java bitmap's pixels: asked for only when the copy is due. Counts the
// requests and runs an optional check at each.
#pragma once

#include <functional>

#include "bridge/KelvoPenNative.h"
#include "platform/Bitmap.h"

namespace KelvoTesting {

class LendingTarget final : public Kelvo::KelvoPenNative::CopyTarget {
public:
    explicit LendingTarget(Kelvo::Bitmap* pixels) : mPixels(pixels) {}
    Kelvo::Bitmap* Lend() override {
        ++mLends;
        if (mOnLend) mOnLend();
        return mPixels;
    }

    Kelvo::Bitmap* mPixels;
    int mLends = 0;
    std::function<void()> mOnLend;
};

}  // namespace KelvoTesting
