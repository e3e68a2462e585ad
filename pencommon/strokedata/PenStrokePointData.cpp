/*
 * Frees the bundle's owned point arrays when it is destroyed, and records an inverse scale that
 * later scales are compared against, component by component, within 1e-6.
 */
#include "strokedata/PenStrokePointData.h"

#include <cmath>

namespace Kelvo {

PenStrokePointData::PenStrokePointData()
    : mPointArrays{nullptr, nullptr, nullptr, nullptr}, mHasInverseScale(false), mInverseScale{0.0f, 0.0f} {}

PenStrokePointData::~PenStrokePointData() {
    for (std::vector<float>*& array : mPointArrays) {
        delete array;
        array = nullptr;
    }
}

bool PenStrokePointData::SetInverseScale(Vector2<float> scale) {
    mInverseScale = scale;
    mHasInverseScale = true;
    return true;
}

bool PenStrokePointData::hasSameInverseScale(Vector2<float> scale) {
    // Before any SetInverseScale call no scale matches, not even (0, 0), though the stored scale
    // starts at zero.
    if (!mHasInverseScale) return false;
    return std::fabs(scale.x - mInverseScale.x) < 1e-6f && std::fabs(scale.y - mInverseScale.y) < 1e-6f;
}

}  // namespace Kelvo
