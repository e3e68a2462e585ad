// The sample pens' twin on the GL render thread: the library's cached state
// objects, made once and applied on every call, show in the context's state.
#include <GLES3/gl3.h>

#include <gtest/gtest.h>

#include <array>

#include "BrushDrawables.h"
#include "KelvoPenCommon.h"
#include "renderer/RendererTestHooks.h"
#include "siblings/GLTestSupport.h"

namespace {

using Twin = KelvoPlugins::BrushTwin<Kelvo::PenStrokeDrawableRT>;

TEST(BrushTwinGL, DisablingBlendingAndDepthStencilShowsInGLEveryTime) {
    auto thread = KelvoTesting::StartedGLThread();
    KelvoStandIn::ResetStateCounters();
    Twin* twin = new Twin(KelvoPlugins::BrushShape::Round);
    GLboolean states[2][3] = {};
    KelvoTesting::RunOnRenderThread(thread->GetMsgQueue(), [&] {
        for (auto& state : states) {
            glEnable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_STENCIL_TEST);
            twin->DisableBlending();
            twin->DisableDepthStencil();
            state[0] = glIsEnabled(GL_BLEND);
            state[1] = glIsEnabled(GL_DEPTH_TEST);
            state[2] = glIsEnabled(GL_STENCIL_TEST);
        }
        twin->OnDestroy();
        delete twin;
    });
    for (const auto& state : states) {
        EXPECT_EQ(state[0], GL_FALSE);
        EXPECT_EQ(state[1], GL_FALSE);
        EXPECT_EQ(state[2], GL_FALSE);
    }
    // Made once each, applied on both calls, destroyed with the twin.
    const KelvoStandIn::StateCounters c = KelvoStandIn::GetStateCounters();
    const std::array<int, 6> madeAppliedDestroyed{c.blendCreated,        c.blendApplied,        c.blendDestroyed,
                                                    c.depthStencilCreated, c.depthStencilApplied, c.depthStencilDestroyed};
    EXPECT_EQ(madeAppliedDestroyed, (std::array<int, 6>{1, 2, 1, 1, 2, 1}));
}

}  // namespace
