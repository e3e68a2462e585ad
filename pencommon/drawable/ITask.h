// A unit of work for the render thread.
//
// Main-thread code never touches GPU objects: it packages a call into an
// ITask and posts it to the render thread's IGLMsgQueue (see WorkerTask.h for
// the templates and the one posting helper every poster uses). A queue that
// accepts a task owns it: it calls run() once on the render thread, in posting
// order, and then deletes it. A refused task stays with its poster.
//
// Virtual table: 1 destructor, 2 deleting destructor, 3 run, 4
// isGlobalLockAllowed. Plug-ins built elsewhere derive tasks from it.
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class ITask;

// Carries the queue's link; the queue alone reads and writes mNext.
template <typename T>
struct QueueItemBase {
    T* mNext = nullptr;
};

class KELVO_EXPORT ITask : public QueueItemBase<Kelvo::ITask> {
public:
    ITask() = default;
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // A task's destructor does nothing to the objects it refers to.
    virtual ~ITask() {}
    // [render thread] The task's work.
    virtual void run() = 0;
    // [render thread] Whether the renderer may run the task while holding its
    // global lock. No task of this library says otherwise.
    virtual bool isGlobalLockAllowed() { return true; }
};

}  // namespace Kelvo
