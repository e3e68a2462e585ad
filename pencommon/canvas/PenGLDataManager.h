// The pen canvas pool: GPU pen canvases kept under text keys, so that pens
// asking for the canvas of a name, index and size get an existing one back.
//
// Keys are name + ";" + index + ";" with a trailing NUL (PenUtil::
// ConvertString). Canvases of equal size are shared between keys, but a key
// containing "prediction" shares only with such keys, and the others only
// among themselves. The pool is bound to one render-thread queue and ends
// there: call Release(), never delete it.
//
// Canvases returned by GetPenCanvas are lent: the map entry keeps the
// reference; give it back with ReleasePenCanvas(name). GL context loss
// (ManagedObject) drops every canvas; later requests make fresh ones.
//
// [any thread] for binding, requests and Release: one pool may serve pens on
// several threads at once (every pen of the Java bridge shares one). Each
// call holds the pool's lock, and so does a context-loss notice on the
// render thread. Another thread may drop a map entry at any time (asking for
// its key at another size, or releasing its name, or a context loss), so a
// lent canvas also stays alive until the thread it was lent to calls the
// pool again or ends: take a reference of your own before that (Ref, or a
// drawable's SetCanvas) to keep it longer. Reference counts are as above;
// only the map's reference is held back meanwhile. [render thread] for the
// destruction, once no thread uses the pool.
//
// Virtual table: 0-1 destructor, 2 OnRelease, 3 OnRestore, 4 ReleaseGLObject,
// 5 RestoreGLObject, 6 GetPenCanvas, 7 ReleasePenCanvas, 8 CreatePenCanvas.
#pragma once

#include <map>
#include <string>

#include "platform/CriticalSection.h"
#include "platform/KelvoExport.h"
#include "platform/ManagedObject.h"

namespace Kelvo {

class IGLMsgQueue;
class IKVPenCanvas;
class PoolLending;
class String;

class KELVO_EXPORT PenGLDataManager : public ManagedObject {
public:
    PenGLDataManager();

    // Gives every canvas still held back (the pool ends on the render thread),
    // and unregisters from context-loss notices.
    ~PenGLDataManager() override;

    // Drops every canvas and empties the map (GL context lost).
    void ReleaseGLObject() override;
    // Nothing: canvases come back on demand.
    void RestoreGLObject() override;

    // The canvas for (name, index) at width x height: the one filed under the
    // key when its size matches, else a same-sized one shared from another
    // key, else a new one. Lent, see above. Binds the pool to msgQueue.
    // Null when memory runs out for the key, the map entry or a new canvas's
    // name.
    virtual IKVPenCanvas* GetPenCanvas(IGLMsgQueue* msgQueue, String* name, int width, int height, int index,
                                       bool flag);
    // Gives back the canvases of name with indices 0, 1, ... up to the first
    // missing one; true when at least one was given back.
    virtual bool ReleasePenCanvas(String* name);
    // A new canvas filed under name as given (GetPenCanvas passes the full
    // key). When that key is already filed, the map is left as it was and the
    // caller owns the returned canvas's one reference. Null, with nothing
    // made or kept, when memory runs out for the copy of the name's key or
    // for its map entry.
    virtual IKVPenCanvas* CreatePenCanvas(IGLMsgQueue* msgQueue, String* name, int width, int height, int index,
                                          bool flag);

    // Ends the pool on its queue's thread (at once without a queue). A refused
    // post keeps the pool alive.
    void Release();
    // [render thread] Deletes the pool.
    void DestroySelf();
    // Binds the pool to a queue once; a different queue later is logged and
    // ignored (the pool serves one queue for its whole life).
    void SetMsgQueue(IGLMsgQueue* msgQueue);
    IGLMsgQueue* GetMsgQueue();

    // Entries in the map (several may name one canvas). [any thread]
    int GetCanvasCount() const {
        AutoCriticalSection guard(mLock);
        return static_cast<int>(mCanvasMap.size());
    }

private:
    std::map<std::string, IKVPenCanvas*> mCanvasMap;  // each entry holds one reference
    IGLMsgQueue* mMsgQueue;
    // What each thread was lent (canvas/PoolLending.h); owned. Null when it
    // could not be made, as the lock: the pool then serves one thread.
    PoolLending* mLending;
    CriticalSection* mLock;  // recursive: CreatePenCanvas runs inside GetPenCanvas; owned
};

}  // namespace Kelvo
