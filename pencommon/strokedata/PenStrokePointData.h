// A reference-counted bundle of point arrays that a stroke record carries
// (PenStrokeData::SetPointData), tagged with the inverse scale it was built
// at, so that plug-ins sharing a stroke can tell whether the arrays still fit
// the current view.
//
//   auto* bundle = new (std::nothrow) Kelvo::PenStrokePointData();
//   bundle->mPointArrays[0] = new (std::nothrow) std::vector<float>(...);
//   bundle->SetInverseScale({0.5f, 0.5f});
//   record->SetPointData(bundle);  // the record takes its own reference
//   bundle->Unref();               // drop the creator's reference
//
// [any thread] for the reference count. The arrays and the inverse scale are
// not locked: the plug-in that builds a bundle fills them before sharing it.
// The bundle owns its arrays (allocate them with new) and deletes them when
// the last reference goes.
#pragma once

#include <vector>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"
#include "platform/RefCount.h"

namespace Kelvo {

class KELVO_EXPORT PenStrokePointData : public RefCount {
public:
    static constexpr int kPointArrayCount = 4;

    // No arrays, no inverse scale; one reference, owned by the creator.
    PenStrokePointData();
    // Deletes each array that exists, first to last.
    ~PenStrokePointData() override;

    // Records the scale; always true.
    bool SetInverseScale(Vector2<float> scale);
    // True when a scale is recorded and both components differ from it by
    // strictly less than 1e-6 (single precision); NaN on either side is false.
    bool hasSameInverseScale(Vector2<float> scale);

    // The layout and meaning of the arrays belong to the plug-ins that fill
    // them; null entries are allowed. Owned.
    std::vector<float>* mPointArrays[kPointArrayCount];

private:
    bool mHasInverseScale;
    Vector2<float> mInverseScale;
};

}  // namespace Kelvo
