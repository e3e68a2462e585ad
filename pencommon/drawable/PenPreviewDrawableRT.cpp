/*
 * Records the preview twin's two buffer pointers, each setter overwriting the earlier one. The
 * canvas overrides do nothing or return null.
 */
#include "drawable/PenPreviewDrawableRT.h"

namespace Kelvo {

// Both buffer pointers start null and stay null until their setters run.
PenPreviewDrawableRT::PenPreviewDrawableRT()
    : mDerivedTwinData(nullptr), mBuffer(nullptr), mGPUData(nullptr), mDerivedTwinFlag(false) {}

PenPreviewDrawableRT::~PenPreviewDrawableRT() = default;

void PenPreviewDrawableRT::ClearPenCanvas() {}
IDepthMapBitmapSettable* PenPreviewDrawableRT::GetDepthMapBitmapSettable() { return nullptr; }
IReferenceBitmapSettable* PenPreviewDrawableRT::GetReferenceBitmapSettable() { return nullptr; }

void PenPreviewDrawableRT::SetBuffer(std::vector<float>* buffer) { mBuffer = buffer; }
void PenPreviewDrawableRT::SendDataToGPU(std::vector<float>* data) { mGPUData = data; }

}  // namespace Kelvo
