// The process-wide pen plug-in registry.
//
// Knows which plug-in library implements each pen name, loads it with the
// dynamic loader ("libKelvo" + library name + ".so", found beside this
// library), asks its createPenInst for a pen, and closes the library again
// when the pen is removed: at once when the pen has no render-thread queue,
// else by a task posted to that queue, after everything the pen queued.
// Each live pen holds one loader reference on its library.
//
//   Kelvo::String name;
//   name.Construct("com.orvane.android.sdk.pen.pen.preload.InkPen");
//   Kelvo::IPen* pen = Kelvo::PenManagerST::GetInstance()->GetPen(&name);
//   ...
//   Kelvo::PenManagerST::GetInstance()->RemovePen(pen);
//
// [any thread]: GetInstance, Construct, GetPen and RemovePen serialise on one
// lock; the others take none. Pens returned are owned by the registry; give
// them back with RemovePen.
#pragma once

#include <atomic>

#include "platform/KelvoExport.h"

namespace Kelvo {

class IPen;
class String;
class RenderThreadGL;

class KELVO_EXPORT PenManagerST {
public:
    static PenManagerST* GetInstance();

    // Builds the context and the 34-row plug-in list once; true when the
    // context exists afterwards. A failed allocation of the context sets error
    // code 2 (the only error code the registry sets); a failed table row
    // gives false without one. The context is published only once complete
    // and then lives until process exit: the lock-free readers (IsLivePen,
    // the anti-alias accessors, GetPen's first check) never meet a context
    // that is being built or freed.
    bool Construct();
    // Fills the plug-in list (the caller holds the lock).
    bool buildList();
    // A new pen of the named style, with the registry's anti-alias flag, or
    // null. Constructs the registry on demand.
    // The name is only read.
    IPen* GetPen(String* penName);
    // Loads the plug-in and makes the instance (the caller holds the lock).
    // A plug-in that hands out a pen the registry already holds gets the
    // same pen back, still one live entry with one loader reference.
    IPen* createPen(String* penName);
    // Destroys a pen made by GetPen and releases its library; a pen the
    // registry does not hold is not touched. The pen stops being live before
    // its destructor runs.
    void RemovePen(IPen* pen);
    // Destroys every live pen and the plug-in list. A pen with a queue has
    // its library closed through that queue (or left loaded when the queue
    // refuses), since its tasks may still run code of that library.
    bool clearList();
    // Opens "libKelvo" + name + ".so" (and on platform level 23 the
    // application's own library folder); the handle or null.
    void* loadlibrary(String* libraryName);
    // [any thread, render thread as a task] Closes one library handle.
    void unloadlibrary(void* handle);
    // Reaches pens created afterwards; no effect before Construct.
    void SetPenAntiAliasEnabled(bool enabled);
    bool GetPenAntiAliasEnabled();

    // Whether pen was made by GetPen and not yet removed. Lock-free: the Java
    // bridge checks every handle with it. Like any check, a snapshot: a pen
    // removed on another thread right after it may still read as live.
    // [any thread]
    bool IsLivePen(const IPen* pen);
    // Number of live pens (0 without context). [any thread]
    int GetLivePenCount();

    // Process-exit clean-up.
    ~PenManagerST();

    PenManagerST(const PenManagerST&) = delete;
    PenManagerST& operator=(const PenManagerST&) = delete;

    struct Context;

private:
    PenManagerST();

    // Read without the lock by GetPen's first check and the flag accessors.
    std::atomic<Context*> mContext;
};

// The one render thread of the process, null until createRT or the first
// bitmap setter of the Java bridge makes it. Never deleted.
KELVO_EXPORT extern RenderThreadGL* m_renderThread;

// [any thread] Creates and starts the shared render thread ("KelvoPenGlue")
// if there is none yet. Callers on several threads at once get one thread;
// m_renderThread is set once it has started, and read after a createRT call
// of the reader's own.
KELVO_EXPORT void createRT();

}  // namespace Kelvo
