// Helpers of the GL tests of the stand-ins: a started render thread, and a
// function run on it with the caller waiting.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "drawable/ITask.h"
#include "platform/Renderer.h"
#include "renderer/RendererTestHooks.h"

namespace KelvoTesting {

struct RenderThreadDeleter {
    void operator()(Kelvo::RenderThreadGL* thread) const { delete thread; }
};
using RenderThreadPtr = std::unique_ptr<Kelvo::RenderThreadGL, RenderThreadDeleter>;

inline RenderThreadPtr StartedGLThread() {
    RenderThreadPtr thread(
        Kelvo::RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", Kelvo::RenderThreadGL::PRIORITY_NORMAL));
    EXPECT_TRUE(thread->Start());
    return thread;
}

class FunctionTask final : public Kelvo::ITask {
public:
    explicit FunctionTask(std::function<void()> work) : mWork(std::move(work)) {}
    void run() override { mWork(); }

private:
    std::function<void()> mWork;
};

// Runs work on queue's render thread after what was posted before, and
// returns once it has run.
inline void RunOnRenderThread(Kelvo::IGLMsgQueue* queue, std::function<void()> work) {
    auto* task = new FunctionTask(std::move(work));
    if (!queue->PostTask(task)) {
        delete task;
        ADD_FAILURE() << "the render thread refused the task";
        return;
    }
    EXPECT_TRUE(KelvoStandIn::WaitForIdle(queue));
}

}  // namespace KelvoTesting
