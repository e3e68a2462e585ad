// The common base of the render-thread twins of the main-thread drawables.
//
// A twin holds the pen's drawing state in GPU-ready form, builds vertex data
// into caller-owned float vectors and renders into pen canvases. Plug-ins
// derive from the family members (PenStrokeDrawableRT and its siblings) and
// fill the pure operations. A twin is made by the plug-in on any thread and
// from then on used only on the render thread; its main-thread drawable ends
// it with OnDestroy and then its deletion, both as posted tasks (what
// OnDestroy may post in turn: see OnDestroy).
//
// Vertices are x, y, u, v followed by the extra floats of the call, in order.
//
// Virtual table: 0-1 destructor, 2 OnRelease, 3 OnRestore,
// 4 ReleaseGLObject, 5 RestoreGLObject, 6 OnInitialize, 7 OnDestroy,
// 8 OnDraw, 9 OnSetCanvas, 10 ClearPenCanvas, 11 OnRedraw, 12 OnClear,
// 13 OnFinishStroke, 14 GetDepthMapBitmapSettable,
// 15 GetReferenceBitmapSettable.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"
#include "platform/ManagedObject.h"

namespace Kelvo {

class IGLMsgQueue;
class IBlendStateObject;
class IDepthStencilStateObject;
class IDepthMapBitmapSettable;
class IReferenceBitmapSettable;
struct PenSettingData;

// A colour as four floats in [0, 1].
struct RGBAColor {
    float r;
    float g;
    float b;
    float a;
};

class KELVO_EXPORT PenDrawableRT : public ManagedObject {
public:
    PenDrawableRT();
    // Destroys the cached state objects.
    ~PenDrawableRT() override;

    PenDrawableRT(const PenDrawableRT&) = delete;
    PenDrawableRT& operator=(const PenDrawableRT&) = delete;

    // [render thread] Nothing to give up or bring back in the base.
    void ReleaseGLObject() override;
    void RestoreGLObject() override;

    // [render thread] For plug-ins; never called by the library.
    virtual void OnInitialize() = 0;
    // [render thread] Runs just before the twin is deleted (both posted by
    // the drawable's destroy(), from the pen's destructor).
    //
    // What it may post: tasks that OnDestroy and the twin's destructor post
    // to the render thread, and the tasks those post in turn, run before the
    // plug-in's library is closed, up to kPluginUnloadRounds (4)
    // generations deep: the registry's closing task goes to the end of the
    // queue that many times before it closes the library. A deeper chain, or
    // a task that keeps posting itself, has its library closed under it and
    // then runs unmapped code. Nothing may be posted once the twin is
    // deleted but by those tasks: no other thread of the plug-in may post
    // after its pen was destroyed.
    virtual void OnDestroy() = 0;
    // [render thread] For plug-ins.
    virtual void OnDraw() = 0;
    // [render thread] The main-thread drawable adopted a canvas whose bitmap
    // is width x height; msgQueue is the canvas's queue.
    virtual void OnSetCanvas(int width, int height, IGLMsgQueue* msgQueue) = 0;
    virtual void ClearPenCanvas() = 0;
    // [render thread] For plug-ins.
    virtual void OnRedraw() = 0;
    virtual void OnClear() = 0;
    virtual void OnFinishStroke() = 0;
    // Lent interfaces, or null.
    virtual IDepthMapBitmapSettable* GetDepthMapBitmapSettable() = 0;
    virtual IReferenceBitmapSettable* GetReferenceBitmapSettable() = 0;

    // [render thread] State setters and helpers for plug-in code.
    void SetRedrawState(bool redraw);
    void SetRect(RectF rect);
    // 0xAARRGGBB to r, g, b, a, each channel / 255 in single precision.
    RGBAColor ConvertToRGBA(unsigned int color) const;
    // Size truncated to an unsigned integer (negative and NaN: 0; 2^32 and
    // more: 4294967295); colour converted.
    void SetPenData(float size, int color);
    // Reads size, colour, particle size and enhanced anti-alias; the record is
    // not kept.
    void SetPenSettingData(const PenSettingData* data);
    void SetAlpha(float alpha);
    void SetParticleSize(float size);
    void SetEnhancedAntiAlias(bool enabled);
    // Make (once) and apply a state with depth and stencil tests, or blending,
    // switched off.
    void DisableDepthStencil();
    void DisableBlending();
    // Appends a textured quad: two triangles, six vertices of 4 + extra.size()
    // floats; u grows with x, v is 1 on the y - halfHeight edge.
    void MakeQuad(std::vector<float>& out, float x, float y, float halfWidth, float halfHeight,
                  std::initializer_list<float> extra);
    // Appends one vertex.
    void makePoint(std::vector<float>& out, float x, float y, float u, float v, std::initializer_list<float> extra);

    bool GetRedrawState() const { return mRedrawState; }
    const RectF& GetRect() const { return mRect; }
    const RGBAColor& GetColor() const { return mColor; }
    uint32_t GetPenSize() const { return mPenSize; }
    float GetParticleSize() const { return mParticleSize; }
    bool GetEnhancedAntiAlias() const { return mEnhancedAntiAlias; }

protected:
    void* mDerivedData;   // the deriving class's
    bool mDerivedFlag;    // the deriving class's
    bool mRedrawState;
    RectF mRect;
    RGBAColor mColor;
    uint32_t mPenSize;
    float mParticleSize;
    bool mEnhancedAntiAlias;
    IDepthStencilStateObject* mDepthStencilState;  // owned, made on first need
    IBlendStateObject* mBlendState;                // owned, made on first need
};

}  // namespace Kelvo
