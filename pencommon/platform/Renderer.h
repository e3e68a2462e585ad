// The renderer library: the one render thread, its message queue, and the
// renderer's cached GPU state objects.
//
// RendererFactory::CreateSurfaceRenderer makes a render thread; Start() runs
// it as a real thread carrying the given name. Its queue runs posted ITasks in
// posting order, each run() once, and then deletes them. The toolkit keeps its
// one render thread for the life of the process (Kelvo::m_renderThread).
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class ITask;

class KELVO_EXPORT IGLMsgQueue {
public:
    virtual ~IGLMsgQueue();
    // [any thread] True: the queue owns task and runs it on the render thread
    // after every task posted before it. False (stopped or refusing queue, or a
    // null task): nothing was taken and the caller still owns task.
    virtual bool PostTask(ITask* task) = 0;
};

class KELVO_EXPORT RenderThreadGL {
public:
    enum RenderPriority { PRIORITY_LOW = 0, PRIORITY_NORMAL = 1, PRIORITY_HIGH = 2 };

    virtual ~RenderThreadGL();
    // [main thread] Starts the thread; a second call does nothing. True when
    // the thread runs.
    virtual bool Start() = 0;
    // [any thread] The thread's queue, valid for the thread object's life.
    virtual IGLMsgQueue* GetMsgQueue() = 0;
};

// A GPU blend or depth-stencil state. Apply() makes it current for later
// drawing; Destroy() disposes of the object (it must not be used afterwards).
// [render thread]
class KELVO_EXPORT IRenderStateObject {
public:
    virtual void Apply() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~IRenderStateObject();
};

class KELVO_EXPORT IBlendStateObject : public IRenderStateObject {};
class KELVO_EXPORT IDepthStencilStateObject : public IRenderStateObject {};

struct KELVO_EXPORT BlendStateDescriptor {
    explicit BlendStateDescriptor(bool blendEnabled) : mBlendEnabled(blendEnabled) {}
    bool mBlendEnabled;
};

struct KELVO_EXPORT DepthStencilStateDescriptor {
    DepthStencilStateDescriptor(bool depthTest, bool stencilTest)
        : mDepthTest(depthTest), mStencilTest(stencilTest) {}
    bool mDepthTest;
    bool mStencilTest;
};

class KELVO_EXPORT RendererFactory {
public:
    // [main thread] A new render thread, not yet started; owned by the caller.
    static RenderThreadGL* CreateSurfaceRenderer(const char* name, RenderThreadGL::RenderPriority priority);
    // [render thread] New state objects, ended with Destroy().
    static IBlendStateObject* CreateBlendStateObject(const BlendStateDescriptor& descriptor);
    static IDepthStencilStateObject* CreateDepthStencilState(const DepthStencilStateDescriptor& descriptor);
};

}  // namespace Kelvo
