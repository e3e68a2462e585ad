// Stand-in GPU state objects: no GPU behind them, they only count what is
// done with them, process-wide, so tests can see that callers cache, apply
// and dispose of their states.
#include <atomic>

#include "platform/Renderer.h"
#include "renderer/RendererTestHooks.h"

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

class BlendState final : public IBlendStateObject {
public:
    BlendState() {
        gCounters.blendCreated.fetch_add(1);
    }
    void Apply() override { gCounters.blendApplied.fetch_add(1); }
    void Destroy() override {
        gCounters.blendDestroyed.fetch_add(1);
        delete this;
    }

private:
    ~BlendState() override = default;
};

class DepthStencilState final : public IDepthStencilStateObject {
public:
    DepthStencilState() {
        gCounters.depthStencilCreated.fetch_add(1);
    }
    void Apply() override { gCounters.depthStencilApplied.fetch_add(1); }
    void Destroy() override {
        gCounters.depthStencilDestroyed.fetch_add(1);
        delete this;
    }

private:
    ~DepthStencilState() override = default;
};

}  // namespace

IBlendStateObject* RendererFactory::CreateBlendStateObject(const BlendStateDescriptor&) {
    return new BlendState();
}

IDepthStencilStateObject* RendererFactory::CreateDepthStencilState(const DepthStencilStateDescriptor&) {
    return new DepthStencilState();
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
