// The task templates every poster of the library uses, and the one posting
// protocol they all follow.
//
// A task copies everything it needs when it is made; nothing is locked
// around it. Post* make the task without throwing, post it, and delete it at
// once when the queue refuses it (its call is then never made); a task that
// could not be made means the work is skipped. They answer true when the
// queue took the task.
//
//   // [main thread] drop the canvas reference on the render thread
//   WorkerTask::PostMember1(canvas->GetMsgQueue(), this,
//                           &PenStrokeDrawableGL::UnrefCanvas, canvas);
//
// Task destructors do nothing to the objects they refer to. Member tasks may
// name virtual functions; the call then dispatches on the object's dynamic
// type, which is how a twin's OnSetCanvas reaches a plug-in's override.
#pragma once

#include <new>
#include <utility>

#include "drawable/ITask.h"
#include "platform/Renderer.h"

namespace Kelvo {
namespace WorkerTask {

// Calls (mObject->*mFunction)().
template <class T, class F>
class Member0 : public ITask {
public:
    Member0(T* object, F function) : mObject(object), mFunction(function) {}
    void run() override { (mObject->*mFunction)(); }

    T* mObject;
    F mFunction;
};

// Calls (mObject->*mFunction)(mArg1).
template <class T, class F, class A1>
class Member1 : public ITask {
public:
    Member1(T* object, F function, A1 arg1) : mObject(object), mFunction(function), mArg1(std::move(arg1)) {}
    void run() override { (mObject->*mFunction)(mArg1); }

    T* mObject;
    F mFunction;
    A1 mArg1;
};

// Calls (mObject->*mFunction)(mArg1, mArg2, mArg3).
template <class T, class F, class A1, class A2, class A3>
class Member3 : public ITask {
public:
    Member3(T* object, F function, A1 arg1, A2 arg2, A3 arg3)
        : mObject(object), mFunction(function), mArg1(std::move(arg1)), mArg2(std::move(arg2)),
          mArg3(std::move(arg3)) {}
    void run() override { (mObject->*mFunction)(mArg1, mArg2, mArg3); }

    T* mObject;
    F mFunction;
    A1 mArg1;
    A2 mArg2;
    A3 mArg3;
};

// Deletes mObject (through its virtual destructor); null does nothing.
template <class T>
class Delete : public ITask {
public:
    explicit Delete(T* object) : mObject(object) {}
    void run() override { delete mObject; }

    T* mObject;
};

// The posting protocol. Takes task (null: nothing happens); a null or
// refusing queue deletes it at once.  [any thread]
inline bool Post(IGLMsgQueue* queue, ITask* task) {
    if (task == nullptr) return false;
    task->mNext = nullptr;
    if (queue != nullptr && queue->PostTask(task)) return true;
    delete task;
    return false;
}

template <class T, class F>
bool PostMember0(IGLMsgQueue* queue, T* object, F function) {
    return Post(queue, new (std::nothrow) Member0<T, F>(object, function));
}

template <class T, class F, class A1>
bool PostMember1(IGLMsgQueue* queue, T* object, F function, A1 arg1) {
    return Post(queue, new (std::nothrow) Member1<T, F, A1>(object, function, std::move(arg1)));
}

template <class T, class F, class A1, class A2, class A3>
bool PostMember3(IGLMsgQueue* queue, T* object, F function, A1 arg1, A2 arg2, A3 arg3) {
    return Post(queue, new (std::nothrow) Member3<T, F, A1, A2, A3>(object, function, std::move(arg1),
                                                                      std::move(arg2), std::move(arg3)));
}

template <class T>
bool PostDelete(IGLMsgQueue* queue, T* object) {
    return Post(queue, new (std::nothrow) Delete<T>(object));
}

}  // namespace WorkerTask
}  // namespace Kelvo
