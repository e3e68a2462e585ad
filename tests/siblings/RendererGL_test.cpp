// The stand-in render thread on GL: the context every task runs with, and
// nowhere else; the state objects' Apply in that context; a real loss of it.
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/LogCapture.h"
#include "drawable/ITask.h"
#include "platform/ManagedObject.h"
#include "platform/Renderer.h"
#include "platform/Threads.h"
#include "renderer/GLTestHooks.h"
#include "renderer/RendererTestHooks.h"
#include "renderer/StandInGL.h"
#include "GLTestSupport.h"

namespace {

using Kelvo::RenderThreadGL;
using KelvoTesting::LogCapture;
using KelvoTesting::RunOnRenderThread;
using KelvoTesting::StartedGLThread;

// RunOnRenderThread must return only after the lambda has run, because the vectors and strings it
// fills are read straight afterwards on this thread.
TEST(RenderThreadGL, EveryTaskRunsWithTheThreadsOwnContextAndNoOtherThreadHasOne) {
    LogCapture logs;
    auto first = StartedGLThread();
    auto second = StartedGLThread();
    std::vector<EGLContext> seen;
    std::string version;
    // Three separate tasks, rather than one, show that the same context is current in every task,
    // not merely inside one.
    for (int i = 0; i < 3; ++i) {
        RunOnRenderThread(first->GetMsgQueue(), [&] {
            seen.push_back(eglGetCurrentContext());
            version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        });
    }
    EGLContext other = nullptr;
    RunOnRenderThread(second->GetMsgQueue(), [&] { other = eglGetCurrentContext(); });

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], EGL_NO_CONTEXT);
    EXPECT_EQ(seen[1], seen[0]);  // kept for the thread's life, not made per task
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_NE(other, EGL_NO_CONTEXT);
    EXPECT_NE(other, seen[0]);
    // rfind at position 0 returning 0 is a starts-with check on the GL_VERSION string.
    EXPECT_EQ(version.rfind("OpenGL ES 3", 0), 0u) << version;

    // Neither the test's own thread nor a fresh std::thread has a current context; only render
    // threads do.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EGLContext plainThread = seen[0];
    std::thread([&] { plainThread = eglGetCurrentContext(); }).join();
    EXPECT_EQ(plainThread, EGL_NO_CONTEXT);

    // Start-up named what renders, once per thread.
    int versions = 0, vendors = 0;
    // Every line under the tag has priority 4. Across the two threads, two lines name the version
    // string seen above and two name the vendor.
    for (const auto& line : logs.LinesWithTag("KelvoRenderer")) {
        EXPECT_EQ(line.priority, 4) << line.text;
        if (line.text.find(version) != std::string::npos) ++versions;
        if (line.text.find("GL vendor ") != std::string::npos) ++vendors;
    }
    EXPECT_EQ(versions, 2) << logs.Dump();
    EXPECT_EQ(vendors, 2) << logs.Dump();
}

TEST(RenderThreadGL, ObjectsLeftInAContextLeaveTheCountsWithTheThread) {
    auto thread = StartedGLThread();
    RunOnRenderThread(thread->GetMsgQueue(), [] {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kTexture, 1);  // never deleted
    });
    // LiveGLObjects reports what CountGLObject recorded; the texture created by glGenTextures is
    // counted only through that call.
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().textures, 1);
    KelvoStandIn::StopRenderThread(thread.get());
    // Stopping the thread takes the context's counted objects with it, with no glDeleteTextures,
    // and leaves no GL error behind.
    EXPECT_EQ(KelvoStandIn::LiveGLObjects().textures, 0);
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
}

struct StateCase {
    bool blend, depth, stencil;
};

// Every descriptor is applied over both extremes: all three capabilities enabled, then all
// disabled, each time with a non-default blend function and equation. Apply therefore passes only
// if it sets each state outright instead of relying on earlier state.
TEST(RenderStatesGL, ApplySetsWhatTheDescriptorSaysWhateverWasSetBefore) {
    auto thread = StartedGLThread();
    const StateCase cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                               {false, false, true},  {true, true, true}};
    for (const StateCase& c : cases) {
        for (bool before : {false, true}) {
            // 2 is neither GL_TRUE nor GL_FALSE, so if the task never wrote these values the
            // checks fail rather than pass by chance.
            GLboolean blend = 2, depth = 2, stencil = 2;
            GLint sourceRgb = 0, destinationRgb = 0, sourceAlpha = 0, destinationAlpha = 0, equation = 0;
            RunOnRenderThread(thread->GetMsgQueue(), [&] {
                for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST}) {
                    before ? glEnable(capability) : glDisable(capability);
                }
                // Starting from ONE/ZERO and subtraction means the source-over factors and the add
                // equation checked later can come only from Apply.
                glBlendFunc(GL_ONE, GL_ZERO);
                glBlendEquation(GL_FUNC_SUBTRACT);
                auto* blendState = Kelvo::RendererFactory::CreateBlendStateObject(Kelvo::BlendStateDescriptor(c.blend));
                auto* depthStencil = Kelvo::RendererFactory::CreateDepthStencilState(
                    Kelvo::DepthStencilStateDescriptor(c.depth, c.stencil));
                blendState->Apply();
                depthStencil->Apply();
                blend = glIsEnabled(GL_BLEND);
                depth = glIsEnabled(GL_DEPTH_TEST);
                stencil = glIsEnabled(GL_STENCIL_TEST);
                glGetIntegerv(GL_BLEND_SRC_RGB, &sourceRgb);
                glGetIntegerv(GL_BLEND_DST_RGB, &destinationRgb);
                glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
                glGetIntegerv(GL_BLEND_DST_ALPHA, &destinationAlpha);
                glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
                // The state objects are destroyed inside the same task, while the render thread's
                // context is current.
                blendState->Destroy();
                depthStencil->Destroy();
            });
            SCOPED_TRACE(::testing::Message() << "blend " << c.blend << " depth " << c.depth << " stencil "
                                              << c.stencil << " over all " << before);
            EXPECT_EQ(blend, c.blend ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(depth, c.depth ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(stencil, c.stencil ? GL_TRUE : GL_FALSE);
            if (c.blend) {  // source-over of a straight-alpha colour
                EXPECT_EQ(sourceRgb, GL_SRC_ALPHA);
                EXPECT_EQ(destinationRgb, GL_ONE_MINUS_SRC_ALPHA);
                EXPECT_EQ(sourceAlpha, GL_ONE);
                EXPECT_EQ(destinationAlpha, GL_ONE_MINUS_SRC_ALPHA);
                EXPECT_EQ(equation, GL_FUNC_ADD);
            }
        }
    }
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
}

}  // namespace

namespace {

// Records where and with which context it was told of a loss.
class LossWitness final : public Kelvo::ManagedObject {
public:
    // One notification: whether it came on the render thread, and which context was current when
    // it came.
    struct Told {
        bool onRenderThread;
        EGLContext context;
    };
    // The object registers in its constructor and unregisters in its destructor, so each loop
    // iteration's witness starts with empty records.
    LossWitness() { Register(); }
    ~LossWitness() override { Unregister(); }
    void ReleaseGLObject() override { lost.push_back({Kelvo::IsRenderThread(), eglGetCurrentContext()}); }
    void RestoreGLObject() override { restored.push_back({Kelvo::IsRenderThread(), eglGetCurrentContext()}); }
    std::vector<Told> lost, restored;
};

TEST(RenderThreadGL, LoseContextReplacesTheContextItsObjectsGoingWithTheOldOne) {
    auto thread = StartedGLThread();
    Kelvo::IGLMsgQueue* queue = thread->GetMsgQueue();
    // Runs once with owners notified and once without, on the same thread, so the second pass also
    // checks a context that has already been replaced once.
    for (bool notify : {true, false}) {
        SCOPED_TRACE(notify ? "told on the render thread" : "left to the caller");
        LossWitness witness;
        EGLContext before = EGL_NO_CONTEXT, after = EGL_NO_CONTEXT;
        GLuint texture = 0;
        unsigned generation = 0, nextGeneration = 0;
        GLboolean stillATexture = GL_TRUE;
        RunOnRenderThread(queue, [&] {
            before = eglGetCurrentContext();
            generation = KelvoStandIn::ContextGeneration();
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kTexture, 1);
        });
        ASSERT_EQ(KelvoStandIn::LiveGLObjects().textures, 1);
        // The loss is requested from the test thread and reports success.
        ASSERT_TRUE(KelvoStandIn::LoseContext(queue, notify));
        RunOnRenderThread(queue, [&] {
            after = eglGetCurrentContext();
            nextGeneration = KelvoStandIn::ContextGeneration();
            // The texture name from the old context is no longer a texture in the new one.
            stillATexture = glIsTexture(texture);
        });
        EXPECT_NE(after, EGL_NO_CONTEXT);
        EXPECT_NE(after, before);
        // ContextGeneration advances by exactly one for each loss.
        EXPECT_EQ(nextGeneration, generation + 1);
        EXPECT_EQ(stillATexture, GL_FALSE);
        // The counted texture goes away with the old context in both modes, even when no owner is
        // told.
        EXPECT_EQ(KelvoStandIn::LiveGLObjects().textures, 0);
        if (notify) {
            // Lost with the old context still current, so that owners delete
            // for real; restored with the new one.
            ASSERT_EQ(witness.lost.size(), 1u);
            ASSERT_EQ(witness.restored.size(), 1u);
            EXPECT_TRUE(witness.lost[0].onRenderThread);
            EXPECT_EQ(witness.lost[0].context, before);
            EXPECT_TRUE(witness.restored[0].onRenderThread);
            EXPECT_EQ(witness.restored[0].context, after);
        } else {
            EXPECT_TRUE(witness.lost.empty());
            EXPECT_TRUE(witness.restored.empty());
        }
    }
    bool onRenderThread = true;
    RunOnRenderThread(queue, [&] { onRenderThread = KelvoStandIn::LoseContext(queue, true); });
    EXPECT_FALSE(onRenderThread);  // it would wait for itself
    KelvoStandIn::StopRenderThread(thread.get());
    // Once the thread has stopped, a loss cannot be requested either.
    EXPECT_FALSE(KelvoStandIn::LoseContext(queue, true));
    EXPECT_EQ(KelvoStandIn::GLErrorCount(), 0);
}

}  // namespace
