/*
 * Records the prediction twin's two buffer pointers and its opacity, and builds prediction canvas
 * names. The canvas overrides do nothing or return null.
 */
#include "drawable/PenPredictionDrawableRT.h"

namespace Kelvo {

// Opacity starts at 1 and keeps that value until SetOpacity replaces it. SetOpacity stores
// whatever value it is given, without clamping.
PenPredictionDrawableRT::PenPredictionDrawableRT()
    : mDerivedTwinData(nullptr), mBuffer(nullptr), mGPUData(nullptr), mDerivedTwinFlag(false), mOpacity(1.0f) {}

PenPredictionDrawableRT::~PenPredictionDrawableRT() = default;

void PenPredictionDrawableRT::ClearPenCanvas() {}
IDepthMapBitmapSettable* PenPredictionDrawableRT::GetDepthMapBitmapSettable() { return nullptr; }
IReferenceBitmapSettable* PenPredictionDrawableRT::GetReferenceBitmapSettable() { return nullptr; }

void PenPredictionDrawableRT::SetBuffer(std::vector<float>* buffer) { mBuffer = buffer; }
void PenPredictionDrawableRT::SendDataToGPU(std::vector<float>* data) { mGPUData = data; }
void PenPredictionDrawableRT::SetOpacity(float opacity) { mOpacity = opacity; }

std::string PenPredictionDrawableRT::MakePredName(const char* name) {
    // For example, "pen" gives "penprediction" and null gives "prediction".
    std::string result = name ? name : "";
    result += "prediction";
    return result;
}

}  // namespace Kelvo
