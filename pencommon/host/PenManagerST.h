// The process-wide pen plug-in registry.
//
// Knows which plug-in library implements each pen name, loads it with the
// dynamic loader ("libKelvo" + library name + ".so", found beside this
// library), asks its createPenInst for a pen, and closes the library again
// when the pen is removed, on the render thread after everything the pen's
// teardown queued (see RemovePen). Each live pen holds one loader reference
// on its library.
//
// Plug-in code is called only through CallPlugin (PluginCall.h): an
// exception a plug-in lets out of createPenInst or a pen operation is
// reported (error log and stderr, naming the plug-in) and taken as that call
// failing; a pen whose creation threw is not kept and its library is closed.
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
#include <cstddef>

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
    // null. Constructs the registry on demand. A pen whose
    // SetEnhancedAntiAlias throws is ended again and null is returned.
    // The name is only read.
    IPen* GetPen(String* penName);
    // Loads the plug-in and makes the instance (the caller holds the lock).
    // A plug-in that hands out a pen the registry already holds gets the
    // same pen back, still one live entry with one loader reference. A
    // createPenInst that throws gives null, its library closed again.
    IPen* createPen(String* penName);
    // Destroys a pen made by GetPen and releases its library; a pen the
    // registry does not hold is not touched. The pen stops being live before
    // its destructor runs; a GetMsgQueue that throws counts as no queue. The
    // library is closed by a task on the render thread, never under tasks
    // that may still run its code: on the pen's queue when it reports one,
    // else on the render thread's queue (m_renderThread), where its
    // drawables' canvases post; at once only when no render thread was ever
    // made (nothing can be queued then). The
    // task posts itself again to the end of the queue kPluginUnloadRounds times
    // before it closes the library, so what the pen's teardown tasks post
    // from the render thread (a twin's OnDestroy, PenDrawableRT.h) runs
    // first, and what those post in turn, kPluginUnloadRounds deep; a plug-in that
    // keeps posting does not keep its library mapped. A queue that refuses
    // the task leaves the library loaded for the rest of the process.
    void RemovePen(IPen* pen);
    // Destroys every live pen and the plug-in list, releasing each library
    // as RemovePen does (a task on the render thread may outlive the
    // registry: it refers only to the handle).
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
    // Names a live pen's plug-in for the failure reports (host/PluginCall.h).
    friend bool DescribeLivePen(const IPen* pen, char* text, size_t size);

    PenManagerST();

    // Read without the lock by GetPen's first check and the flag accessors.
    std::atomic<Context*> mContext;
};

// How many times the task that closes a removed pen's library posts itself
// again before it closes it (PenManagerST::RemovePen): tasks posted while the
// pen's teardown runs on the render thread, and tasks posted by those, to
// this depth, run before the library is closed.
constexpr int kPluginUnloadRounds = 4;

// The one render thread of the process, null until createRT or the first
// bitmap setter of the Java bridge makes it. Never deleted.
KELVO_EXPORT extern RenderThreadGL* m_renderThread;

// [any thread] Creates and starts the shared render thread ("KelvoPenGlue")
// if there is none yet. Callers on several threads at once get one thread;
// m_renderThread is set once it has started, and read after a createRT call
// of the reader's own.
KELVO_EXPORT void createRT();

}  // namespace Kelvo
