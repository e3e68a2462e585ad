// Test controls of the stand-in renderer library. Not part of the platform
// contract: only tests and the toolkit's own tools include this header.
#pragma once

#include "platform/KelvoExport.h"
#include "platform/Renderer.h"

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

}  // namespace KelvoStandIn
