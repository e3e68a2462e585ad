// Stand-in GPU state objects: no GPU behind them, they only count what is
// done with them, process-wide, so tests can see that callers cache, apply
// and dispose of their states.
//
// Built with KELVO_STANDIN_GL, Apply() on a render thread also sets the GL
// state its descriptor gives in that thread's context: blending as
// source-over of a straight-alpha source (the colour weighted by its alpha,
// the alpha added over), or none; the depth and stencil tests on or off.
// They are context state, not GL objects, so Destroy() has nothing to
// delete. Where no context is current (a test calling from its own thread)
// there is no state to set, and Apply() only counts.
#include <atomic>

#include "platform/Renderer.h"
#include "renderer/RendererTestHooks.h"

#if KELVO_STANDIN_GL
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include "renderer/StandInGL.h"
#endif

namespace Kelvo {

IRenderStateObject::~IRenderStateObject() = default;

namespace {

struct Counters {
    std::atomic<int> blendCreated{0};
    std::atomic<int> blendApplied{0};
    std::atomic<int> blendDestroyed{0};
    std::atomic<int> depthStencilCreated{0};
    std::atomic<int> depthStencilApplied{0};
    std::atomic<int> depthStencilDestroyed{0};
};

Counters gCounters;

#if KELVO_STANDIN_GL
void SetEnabled(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void ApplyBlend(const BlendStateDescriptor& descriptor) {
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
    KelvoStandIn::TakeLeftoverGLErrors("applying a blend state");
    SetEnabled(GL_BLEND, descriptor.mBlendEnabled);
    if (descriptor.mBlendEnabled) {
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    KelvoStandIn::CheckGL("applying a blend state");
}

void ApplyDepthStencil(const DepthStencilStateDescriptor& descriptor) {
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
    KelvoStandIn::TakeLeftoverGLErrors("applying a depth-stencil state");
    SetEnabled(GL_DEPTH_TEST, descriptor.mDepthTest);
    SetEnabled(GL_STENCIL_TEST, descriptor.mStencilTest);
    KelvoStandIn::CheckGL("applying a depth-stencil state");
}
#else
void ApplyBlend(const BlendStateDescriptor&) {}
void ApplyDepthStencil(const DepthStencilStateDescriptor&) {}
#endif

class BlendState final : public IBlendStateObject {
public:
    explicit BlendState(const BlendStateDescriptor& descriptor) : mDescriptor(descriptor) {
        gCounters.blendCreated.fetch_add(1);
    }
    void Apply() override {
        ApplyBlend(mDescriptor);
        gCounters.blendApplied.fetch_add(1);
    }
    void Destroy() override {
        gCounters.blendDestroyed.fetch_add(1);
        delete this;
    }

private:
    ~BlendState() override = default;

    const BlendStateDescriptor mDescriptor;
};

class DepthStencilState final : public IDepthStencilStateObject {
public:
    explicit DepthStencilState(const DepthStencilStateDescriptor& descriptor) : mDescriptor(descriptor) {
        gCounters.depthStencilCreated.fetch_add(1);
    }
    void Apply() override {
        ApplyDepthStencil(mDescriptor);
        gCounters.depthStencilApplied.fetch_add(1);
    }
    void Destroy() override {
        gCounters.depthStencilDestroyed.fetch_add(1);
        delete this;
    }

private:
    ~DepthStencilState() override = default;

    const DepthStencilStateDescriptor mDescriptor;
};

}  // namespace

IBlendStateObject* RendererFactory::CreateBlendStateObject(const BlendStateDescriptor& descriptor) {
    return new BlendState(descriptor);
}

IDepthStencilStateObject* RendererFactory::CreateDepthStencilState(const DepthStencilStateDescriptor& descriptor) {
    return new DepthStencilState(descriptor);
}

}  // namespace Kelvo

namespace KelvoStandIn {

StateCounters GetStateCounters() {
    const Kelvo::Counters& c = Kelvo::gCounters;
    return StateCounters{c.blendCreated.load(),        c.blendApplied.load(),        c.blendDestroyed.load(),
                         c.depthStencilCreated.load(), c.depthStencilApplied.load(), c.depthStencilDestroyed.load()};
}

void ResetStateCounters() {
    Kelvo::Counters& c = Kelvo::gCounters;
    c.blendCreated = 0;
    c.blendApplied = 0;
    c.blendDestroyed = 0;
    c.depthStencilCreated = 0;
    c.depthStencilApplied = 0;
    c.depthStencilDestroyed = 0;
}

}  // namespace KelvoStandIn
