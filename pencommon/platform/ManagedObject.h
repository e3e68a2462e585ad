// GL-context-bound objects of the base library.
//
// A ManagedObject that is Register()ed is told when the GL context is lost
// (OnRelease, which calls ReleaseGLObject) and when it returns (OnRestore,
// which calls RestoreGLObject). Registering twice keeps one entry; the
// destructor unregisters. The registry is process-wide and locked.
// Unregister waits for a notification running on the object on another
// thread, and none comes after it: a derived class that can be deleted off
// the notifying thread unregisters first in its destructor, before it tears
// down what ReleaseGLObject touches.
// [render thread] for the notifications; Register/Unregister [any thread].
//
// Virtual table: 1 destructor, 2 deleting destructor, 3 OnRelease,
// 4 OnRestore, 5 ReleaseGLObject, 6 RestoreGLObject.
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT ManagedObject {
public:
    ManagedObject();
    virtual ~ManagedObject();

    virtual void OnRelease();
    virtual void OnRestore();
    virtual void ReleaseGLObject() = 0;
    virtual void RestoreGLObject() = 0;

    void Register();
    void Unregister();
    bool IsRegistered() const;

    // The GL context was lost / came back: every registered object is told, in
    // registration order. Called by the renderer, and by tests.
    static void NotifyContextLost();
    static void NotifyContextRestored();
    static int GetRegisteredCount();
};

}  // namespace Kelvo
