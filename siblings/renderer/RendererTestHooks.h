// Test controls of the stand-in renderer library. Not part of the platform
// contract: only tests and the toolkit's own tools include this header.
#pragma once

#include "platform/KelvoExport.h"
#include "platform/Renderer.h"

namespace Kelvo {
class ITask;
}

namespace KelvoStandIn {

// Blocks until every task posted to queue before this call has run (the
// thread must have been started). False on timeout or when the queue can no
// longer run tasks, and at once on a render thread (waiting there could never
// end). A queue that refuses posts still counts as running: what it accepted
// before is awaited. A queue of another library (a test's fake) is awaited by
// posting a marker task to it.  [any thread but a render thread]
KELVO_EXPORT bool WaitForIdle(Kelvo::IGLMsgQueue* queue, int timeoutMs = 5000);

// WaitForIdle with the reason when it did not reach idle. kNotRunning means
// the queue cannot run the awaited tasks (never started, stopped, or a queue
// of another library that refused or dropped the wait's marker task); once a
// stopping thread has drained its queue the answer is kNotRunning too, so a
// caller that only needs the render work to be over (ReadPixels) may go on.
enum class IdleWait { kIdle, kTimedOut, kNotRunning, kOnRenderThread };
KELVO_EXPORT IdleWait WaitForIdleDetailed(Kelvo::IGLMsgQueue* queue, int timeoutMs);

// WaitForIdleDetailed for as long as the queue keeps running tasks, however
// long the work before the call is: kTimedOut only when stallMs pass without
// a task finishing (a render thread stuck or gone). A queue of another
// library is awaited for stallMs in all.
KELVO_EXPORT IdleWait WaitForIdleWhileRunning(Kelvo::IGLMsgQueue* queue, int stallMs);

// The largest texture side queue's GL context can hold, once its thread has
// started; 0 for a queue without one (the software path, another library's
// queue), which limits bitmaps only by memory.
KELVO_EXPORT int MaxTextureSize(const Kelvo::IGLMsgQueue* queue);

// While set, PostTask answers false and takes nothing.
KELVO_EXPORT void SetRefusePosts(Kelvo::IGLMsgQueue* queue, bool refuse);

// Stops the thread: tasks already queued still run, later posts are refused,
// and the call returns once the thread has ended.
KELVO_EXPORT void StopRenderThread(Kelvo::RenderThreadGL* thread);
KELVO_EXPORT bool IsRunning(Kelvo::RenderThreadGL* thread);

// How long the exit-time drain waits, over all render threads, for the tasks
// still queued (10 s unless set). A thread whose task is still running then
// is left to it: it runs nothing more and keeps its context, which the
// process's end takes with it.  [any thread, before exit]
KELVO_EXPORT void SetExitWaitMs(int timeoutMs);

// Tasks accepted and tasks run by queue since it was made.
KELVO_EXPORT long long PostedTaskCount(Kelvo::IGLMsgQueue* queue);
KELVO_EXPORT long long RunTaskCount(Kelvo::IGLMsgQueue* queue);

// Counts over every state object of the process since the last reset.
struct StateCounters {
    int blendCreated;
    int blendApplied;
    int blendDestroyed;
    int depthStencilCreated;
    int depthStencilApplied;
    int depthStencilDestroyed;
};
KELVO_EXPORT StateCounters GetStateCounters();
KELVO_EXPORT void ResetStateCounters();

// Watches every task any render thread of this library runs, for tools that
// judge what a plug-in's tasks do (the pen check's GL watch). before is
// called on the render thread just before task->run(), with task still
// whole; answering false skips the task: it is neither run nor deleted (a
// task whose code was unmapped cannot even be destroyed, so it is leaked)
// and counts as run for WaitForIdle. after is called once the task has run
// and been deleted: task is then only the identity before was given. Either
// may be null. The observer is copied; context is the caller's and must stay
// valid until SetTaskObserver(nullptr) has returned and the render threads
// have finished the task they were in (WaitForIdle).
//
//   KelvoStandIn::TaskObserver watch{&Before, &After, &state};
//   KelvoStandIn::SetTaskObserver(&watch);   // ... SetTaskObserver(nullptr)
//
// [any thread] Costs one relaxed atomic load per task while none is set.
struct TaskObserver {
    bool (*before)(const Kelvo::ITask* task, void* context);
    void (*after)(const Kelvo::ITask* task, void* context);
    void* context;
};
KELVO_EXPORT void SetTaskObserver(const TaskObserver* observer);

// Loses the GL context of queue's render thread for real, after the work
// posted before the call: on the render thread the old context is replaced by
// a new one, made current there, and destroyed, so every GL object of the old
// context is gone and its names mean nothing in the new one. With
// notifyOnRenderThread the render thread tells Kelvo::ManagedObject::
// NotifyContextLost() just before (the old context still current, so owners
// can release for real) and NotifyContextRestored() just after; without it
// the call tells neither, and the caller tells both from its own thread once
// this returns, as a loss announced off the render thread is. The stand-in
// graphics library's bitmaps keep their pixels across it and make their
// textures again. False when queue is no GL render queue of this library, is
// not running, or no new context could be made (the thread then keeps the
// old one). [any thread but a render thread]
KELVO_EXPORT bool LoseContext(Kelvo::IGLMsgQueue* queue, bool notifyOnRenderThread);

}  // namespace KelvoStandIn
