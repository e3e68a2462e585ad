#include "canvas/PenGLDataManager.h"

#include <android/log.h>

#include <new>

#include "canvas/PoolLending.h"
#include "drawable/WorkerTask.h"
#include "platform/CriticalSection.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "util/PenUtil.h"

#define LOG_TAG "PenGLDataManager"
#define LOGI(...) __android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__)

namespace Kelvo {
namespace {

const char kGetPenCanvas[] =
    "virtual Kelvo::IKVPenCanvas *Kelvo::PenGLDataManager::GetPenCanvas(Kelvo::IGLMsgQueue *, Kelvo::String *, int, "
    "int, int, bool)";
const char kCreatePenCanvas[] =
    "virtual Kelvo::IKVPenCanvas *Kelvo::PenGLDataManager::CreatePenCanvas(Kelvo::IGLMsgQueue *, Kelvo::String *, "
    "int, int, int, bool)";
const char kReleasePenCanvas[] = "virtual bool Kelvo::PenGLDataManager::ReleasePenCanvas(Kelvo::String *)";
const char kReleaseGLObject[] = "virtual void Kelvo::PenGLDataManager::ReleaseGLObject()";
const char kSetMsgQueue[] = "void Kelvo::PenGLDataManager::SetMsgQueue(Kelvo::IGLMsgQueue *)";
const char kRelease[] = "void Kelvo::PenGLDataManager::Release()";

// name + ";" + index + ";" as a byte string with its trailing NUL. Empty
// when memory ran out while building it: a key cut short or made from the
// empty name would find, share or file another name's canvas.
std::string CanvasKey(const String* name, int index) {
    String key;
    const bool hasText = name != nullptr && name->GetUTF8Size() > 0;  // no text keys as the empty name
    if (!(hasText ? key.Construct(*name) : key.Construct())) return std::string();
    if (!key.Append(";") || !key.Append(index) || !key.Append(";")) return std::string();
    return PenUtil::ConvertString(&key);  // empty when its buffer cannot be made
}

bool IsPredictionKey(const std::string& key) { return key.find("prediction") != std::string::npos; }

bool HasSize(IKVPenCanvas* canvas, int width, int height) {
    IKVBitmap* bitmap = canvas->GetBitmap();
    return bitmap != nullptr && bitmap->GetWidth() == width && bitmap->GetHeight() == height;
}

// Files canvas under key unless the key is filed already (the map takes no
// reference); false when the map's node cannot be allocated.
bool File(std::map<std::string, IKVPenCanvas*>& map, const std::string& key, IKVPenCanvas* canvas) {
    try {
        map.try_emplace(key, canvas);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A part of the pool, or null when it cannot be made (its own parts may
// throw): the pool then does without it.
template <class T, class... Args>
T* Make(Args... args) {
    try {
        return new (std::nothrow) T(args...);
    } catch (...) {
        return nullptr;
    }
}

// The lending's operations, for a pool that may have none.
bool ReserveLending(PoolLending* lending) { return lending == nullptr || lending->Reserve(); }
void Lend(PoolLending* lending, IKVPenCanvas* canvas) {
    if (lending != nullptr) lending->Lend(canvas);
}
void DropReference(PoolLending* lending, IKVPenCanvas* canvas) {
    if (lending != nullptr) {
        lending->Drop(canvas);
    } else {
        KVGraphicsFactory::ReleaseCanvas(canvas);
    }
}

}  // namespace

PenGLDataManager::PenGLDataManager()
    : mMsgQueue(nullptr), mLending(Make<PoolLending>()), mLock(Make<CriticalSection>(true)) {}

PenGLDataManager::~PenGLDataManager() {
    // First, so that no context-loss notice empties the map under the loop
    // below (an unbound pool is deleted on its owner's thread). Outside the
    // pool's lock: the registry's lock is taken before the pool's.
    Unregister();
    {
        AutoCriticalSection guard(mLock);
        // The pool ends on the render thread, where the canvases belong: give
        // back what the map still holds, and what it parked, instead of
        // leaking it.
        for (auto& entry : mCanvasMap) KVGraphicsFactory::ReleaseCanvas(entry.second);
        mCanvasMap.clear();
        delete mLending;
        mLending = nullptr;
    }
    delete mLock;
}

void PenGLDataManager::ReleaseGLObject() {
    AutoCriticalSection guard(mLock);
    LOGI("%s", kReleaseGLObject);
    for (auto& entry : mCanvasMap) DropReference(mLending, entry.second);
    mCanvasMap.clear();
    Lend(mLending, nullptr);
}

void PenGLDataManager::RestoreGLObject() {}

void PenGLDataManager::SetMsgQueue(IGLMsgQueue* msgQueue) {
    AutoCriticalSection guard(mLock);
    if (mMsgQueue == nullptr) {
        mMsgQueue = msgQueue;
    } else if (mMsgQueue != msgQueue) {
        LOGI("%s - Message Queue mismatch. mMsgQueue %p msgQueue %p", kSetMsgQueue, static_cast<void*>(mMsgQueue),
             static_cast<void*>(msgQueue));
    }
}

IGLMsgQueue* PenGLDataManager::GetMsgQueue() {
    AutoCriticalSection guard(mLock);
    return mMsgQueue;
}

IKVPenCanvas* PenGLDataManager::GetPenCanvas(IGLMsgQueue* msgQueue, String* name, int width, int height, int index,
                                             bool flag) {
    // Outside the pool's lock: a context-loss notice holds the registry's
    // lock while it takes the pool's.
    Register();
    AutoCriticalSection guard(mLock);
    LOGI("%s", kGetPenCanvas);
    SetMsgQueue(msgQueue);
    const std::string key = CanvasKey(name, index);
    Lend(mLending, nullptr);  // whatever this call answers, the last lending has ended
    if (key.empty()) return nullptr;  // out of memory: no canvas rather than someone else's
    if (!ReserveLending(mLending)) return nullptr;

    auto found = mCanvasMap.find(key);
    if (found != mCanvasMap.end()) {
        if (HasSize(found->second, width, height)) {
            LOGI("%s re-use 1 width %d height %d index %d", kGetPenCanvas, width, height, index);
            Lend(mLending, found->second);
            return found->second;
        }
        LOGI("%s NOT same size", kGetPenCanvas);
        DropReference(mLending, found->second);
        mCanvasMap.erase(found);
    } else {
        const bool prediction = IsPredictionKey(key);
        for (auto& entry : mCanvasMap) {
            if (IsPredictionKey(entry.first) != prediction || !HasSize(entry.second, width, height)) continue;
            LOGI("%s re-use 2 width %d height %d index %d", kGetPenCanvas, width, height, index);
            IKVPenCanvas* shared = entry.second;
            // Filed first: a map node that cannot be made leaves no
            // reference behind and no exception for the plug-in.
            if (!File(mCanvasMap, key, shared)) return nullptr;
            KVGraphicsFactory::RefCanvas(shared);
            shared->GetBitmap()->SetEnabled(flag, 0);
            Lend(mLending, shared);
            return shared;
        }
    }

    LOGI("%s end", kGetPenCanvas);
    String keyName;
    // The trailing NUL ends the text; CreatePenCanvas adds it back.
    if (!keyName.Construct(key.c_str())) return nullptr;
    return CreatePenCanvas(msgQueue, &keyName, width, height, index, flag);
}

IKVPenCanvas* PenGLDataManager::CreatePenCanvas(IGLMsgQueue* msgQueue, String* name, int width, int height, int,
                                                bool flag) {
    AutoCriticalSection guard(mLock);
    LOGI("%s width %d height %d msgQueue %p", kCreatePenCanvas, width, height, static_cast<void*>(msgQueue));
    const std::string key = PenUtil::ConvertString(name);
    // A name with text whose copy could not be made: filed under the empty
    // key the canvas could never be given back by its name.
    if (key.empty() && name != nullptr && name->GetUTF8Size() > 0) return nullptr;
    Lend(mLending, nullptr);
    if (!ReserveLending(mLending)) return nullptr;
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(msgQueue, width, height, nullptr, false, 0, false);
    char* label = nullptr;
    PenUtil::ConvertStringToCharacter(name, &label);
    if (label != nullptr) bitmap->SetName(label);
    bitmap->Initialize(0);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(msgQueue, bitmap, 0);
    if (flag) canvas->GetBitmap()->SetEnabled(true, 0);
    // An existing key stays as it is: the canvas is then the caller's own,
    // which nobody else can drop, and is not lent.
    const bool keyTaken = mCanvasMap.count(key) != 0;
    const bool kept = keyTaken || File(mCanvasMap, key, canvas);
    KVGraphicsFactory::ReleaseBitmap(bitmap);  // the canvas keeps its own
    delete[] label;
    if (!kept) {
        // Out of memory for the map node: as if the key could not be made.
        KVGraphicsFactory::ReleaseCanvas(canvas);
        return nullptr;
    }
    Lend(mLending, keyTaken ? nullptr : canvas);
    return canvas;
}

bool PenGLDataManager::ReleasePenCanvas(String* name) {
    AutoCriticalSection guard(mLock);
    // The caller is done with what it was lent; what it releases ends now.
    Lend(mLending, nullptr);
    bool released = false;
    for (int index = 0;; ++index) {
        const std::string key = CanvasKey(name, index);
        if (key.empty()) break;  // out of memory: the rest stays filed, as a missing index would
        auto found = mCanvasMap.find(key);
        if (found == mCanvasMap.end()) break;
        LOGI("%s ReleaseCanvas index %d", kReleasePenCanvas, index);
        DropReference(mLending, found->second);
        mCanvasMap.erase(found);
        released = true;
    }
    return released;
}

void PenGLDataManager::Release() {
    IGLMsgQueue* queue = GetMsgQueue();
    LOGI("%s %p", kRelease, static_cast<void*>(queue));
    if (queue != nullptr) {
        WorkerTask::PostMember0(queue, this, &PenGLDataManager::DestroySelf);
    } else {
        delete this;
    }
}

void PenGLDataManager::DestroySelf() { delete this; }

}  // namespace Kelvo
