#include "canvas/PenGLDataManager.h"

#include <android/log.h>

#include <new>

#include "drawable/WorkerTask.h"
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

}  // namespace

PenGLDataManager::PenGLDataManager() : mMsgQueue(nullptr) {}

PenGLDataManager::~PenGLDataManager() {
    // First, so that no context-loss notice empties the map under the loop
    // below (an unbound pool is deleted on its owner's thread).
    Unregister();
    // The pool ends on the render thread, where the canvases belong: give back
    // what the map still holds instead of leaking it.
    for (auto& entry : mCanvasMap) KVGraphicsFactory::ReleaseCanvas(entry.second);
    mCanvasMap.clear();
}

void PenGLDataManager::ReleaseGLObject() {
    LOGI("%s", kReleaseGLObject);
    for (auto& entry : mCanvasMap) KVGraphicsFactory::ReleaseCanvas(entry.second);
    mCanvasMap.clear();
}

void PenGLDataManager::RestoreGLObject() {}

void PenGLDataManager::SetMsgQueue(IGLMsgQueue* msgQueue) {
    if (mMsgQueue == nullptr) {
        mMsgQueue = msgQueue;
    } else if (mMsgQueue != msgQueue) {
        LOGI("%s - Message Queue mismatch. mMsgQueue %p msgQueue %p", kSetMsgQueue, static_cast<void*>(mMsgQueue),
             static_cast<void*>(msgQueue));
    }
}

IGLMsgQueue* PenGLDataManager::GetMsgQueue() { return mMsgQueue; }

IKVPenCanvas* PenGLDataManager::GetPenCanvas(IGLMsgQueue* msgQueue, String* name, int width, int height, int index,
                                             bool flag) {
    Register();
    LOGI("%s", kGetPenCanvas);
    SetMsgQueue(msgQueue);
    const std::string key = CanvasKey(name, index);
    if (key.empty()) return nullptr;  // out of memory: no canvas rather than someone else's

    auto found = mCanvasMap.find(key);
    if (found != mCanvasMap.end()) {
        if (HasSize(found->second, width, height)) {
            LOGI("%s re-use 1 width %d height %d index %d", kGetPenCanvas, width, height, index);
            return found->second;
        }
        LOGI("%s NOT same size", kGetPenCanvas);
        KVGraphicsFactory::ReleaseCanvas(found->second);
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
    LOGI("%s width %d height %d msgQueue %p", kCreatePenCanvas, width, height, static_cast<void*>(msgQueue));
    const std::string key = PenUtil::ConvertString(name);
    // A name with text whose copy could not be made: filed under the empty
    // key the canvas could never be given back by its name.
    if (key.empty() && name != nullptr && name->GetUTF8Size() > 0) return nullptr;
    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(msgQueue, width, height, nullptr, false, 0, false);
    char* label = nullptr;
    PenUtil::ConvertStringToCharacter(name, &label);
    if (label != nullptr) bitmap->SetName(label);
    bitmap->Initialize(0);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(msgQueue, bitmap, 0);
    if (flag) canvas->GetBitmap()->SetEnabled(true, 0);
    const bool filed = File(mCanvasMap, key, canvas);  // an existing key stays as it is
    KVGraphicsFactory::ReleaseBitmap(bitmap);  // the canvas keeps its own
    delete[] label;
    if (!filed) {
        // Out of memory for the map node: as if the key could not be made.
        KVGraphicsFactory::ReleaseCanvas(canvas);
        return nullptr;
    }
    return canvas;
}

bool PenGLDataManager::ReleasePenCanvas(String* name) {
    bool released = false;
    for (int index = 0;; ++index) {
        const std::string key = CanvasKey(name, index);
        if (key.empty()) break;  // out of memory: the rest stays filed, as a missing index would
        auto found = mCanvasMap.find(key);
        if (found == mCanvasMap.end()) break;
        LOGI("%s ReleaseCanvas index %d", kReleasePenCanvas, index);
        KVGraphicsFactory::ReleaseCanvas(found->second);
        mCanvasMap.erase(found);
        released = true;
    }
    return released;
}

void PenGLDataManager::Release() {
    LOGI("%s %p", kRelease, static_cast<void*>(mMsgQueue));
    if (mMsgQueue != nullptr) {
        WorkerTask::PostMember0(mMsgQueue, this, &PenGLDataManager::DestroySelf);
    } else {
        delete this;
    }
}

void PenGLDataManager::DestroySelf() { delete this; }

}  // namespace Kelvo
