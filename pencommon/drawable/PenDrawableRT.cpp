/*
 * Implements the state setters and helpers of the render-thread twin base. Pen size and colour
 * arrive as a float and a packed integer and are stored already converted. The depth-stencil and
 * blend state objects are made on first use, kept for the twin's life, applied on every call and
 * destroyed by the destructor. MakeQuad writes its six vertices into the caller's vector through
 * makePoint.
 */
#include "drawable/PenDrawableRT.h"

#include <algorithm>
#include <cmath>

#include "pen/PenSettingData.h"
#include "platform/Renderer.h"

namespace Kelvo {
namespace {

uint32_t ToPenSize(float size) {
    // !(size > 0) also catches NaN.
    if (!(size > 0.0f)) return 0;
    // At 2^32 and above, converting a float to uint32_t is undefined, so those values are clamped.
    // The largest float below 2^32, 4294967040, still fits. A size of 3.7 truncates to 3.
    if (size >= 4294967296.0f) return 4294967295u;
    return static_cast<uint32_t>(size);
}

}  // namespace

PenDrawableRT::PenDrawableRT()
    : mDerivedData(nullptr),
      mDerivedFlag(false),
      mRedrawState(false),
      mRect{0, 0, 0, 0},
      mColor{0, 0, 0, 0},
      mPenSize(0),
      mParticleSize(0),
      mEnhancedAntiAlias(false),
      mDepthStencilState(nullptr),
      mBlendState(nullptr) {}

PenDrawableRT::~PenDrawableRT() {
    // Each state object is destroyed and then nulled, so the twin holds no dangling pointer while
    // its destruction finishes.
    if (mDepthStencilState) mDepthStencilState->Destroy();
    mDepthStencilState = nullptr;
    if (mBlendState) mBlendState->Destroy();
    mBlendState = nullptr;
}

void PenDrawableRT::ReleaseGLObject() {}
void PenDrawableRT::RestoreGLObject() {}

void PenDrawableRT::SetRedrawState(bool redraw) { mRedrawState = redraw; }
void PenDrawableRT::SetRect(RectF rect) { mRect = rect; }

RGBAColor PenDrawableRT::ConvertToRGBA(unsigned int color) const {
    // For example, 0x80FF0000 gives r 1, g 0, b 0 and a 128/255 ≈ 0.502. Alpha needs no mask
    // because the shift of an unsigned value brings in zeros.
    return RGBAColor{static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f};
}

void PenDrawableRT::SetPenData(float size, int color) {
    mPenSize = ToPenSize(size);
    // The cast keeps the bits, so a negative int (alpha of 0x80 or more) still gives its alpha
    // through a logical shift.
    mColor = ConvertToRGBA(static_cast<unsigned int>(color));
}

void PenDrawableRT::SetPenSettingData(const PenSettingData* data) {
    if (data == nullptr) return;
    mPenSize = ToPenSize(data->mSize);
    mColor = ConvertToRGBA(data->mColor);
    mParticleSize = data->mParticleSize;
    mEnhancedAntiAlias = data->mEnhancedAntiAlias;
}

// Only alpha changes here, and the next SetPenData or SetPenSettingData overwrites it.
void PenDrawableRT::SetAlpha(float alpha) { mColor.a = alpha; }
void PenDrawableRT::SetParticleSize(float size) { mParticleSize = size; }
void PenDrawableRT::SetEnhancedAntiAlias(bool enabled) { mEnhancedAntiAlias = enabled; }

void PenDrawableRT::DisableDepthStencil() {
    // The state object is made at most once, then applied on every call.
    if (mDepthStencilState == nullptr)
        mDepthStencilState = RendererFactory::CreateDepthStencilState(DepthStencilStateDescriptor(false, false));
    mDepthStencilState->Apply();
}

void PenDrawableRT::DisableBlending() {
    if (mBlendState == nullptr) mBlendState = RendererFactory::CreateBlendStateObject(BlendStateDescriptor(false));
    mBlendState->Apply();
}

void PenDrawableRT::makePoint(std::vector<float>& out, float x, float y, float u, float v,
                              std::initializer_list<float> extra) {
    out.push_back(x);
    out.push_back(y);
    out.push_back(u);
    out.push_back(v);
    out.insert(out.end(), extra.begin(), extra.end());
}

void PenDrawableRT::MakeQuad(std::vector<float>& out, float x, float y, float halfWidth, float halfHeight,
                             std::initializer_list<float> extra) {
    // For x 10, y 20 and half sizes 2 and 3: left 8, right 12, top 17, bottom 23.
    const float left = x - halfWidth, right = x + halfWidth;
    const float top = y - halfHeight, bottom = y + halfHeight;
    // Room for this quad, growing geometrically: reserving exactly one quad
    // more on every call would copy the whole buffer each time, quadratic in
    // the quads of a batch.
    const size_t needed = out.size() + 6 * (4 + extra.size());
    // With an empty extra list and capacity 24 full, 48 is reserved. The next quad needs 72 and
    // reserves 96.
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    // The triangles are (left-top, left-bottom, right-top) and (right-top, left-bottom,
    // right-bottom).
    makePoint(out, left, top, 0, 1, extra);
    makePoint(out, left, bottom, 0, 0, extra);
    makePoint(out, right, top, 1, 1, extra);
    makePoint(out, right, top, 1, 1, extra);
    makePoint(out, left, bottom, 0, 0, extra);
    makePoint(out, right, bottom, 1, 0, extra);
}

}  // namespace Kelvo
