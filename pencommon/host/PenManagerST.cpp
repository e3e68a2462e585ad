#include "host/PenManagerST.h"

#include <android/log.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "drawable/WorkerTask.h"
#include "host/PluginCall.h"
#include "pen/IPen.h"
#include "platform/CriticalSection.h"
#include "platform/Error.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "platform/SystemProperties.h"
#include "util/PenUtil.h"

#define LOG_TAG "KelvoPenManagerST"
#define LOGI(...) __android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__)

namespace Kelvo {

RenderThreadGL* m_renderThread = nullptr;

namespace {

// Guards m_renderThread's one write. Pens on several Java threads reach
// createRT from their first bitmap at once: one of them makes the thread,
// the others wait for it and see it.
std::mutex& RenderThreadCreation() {
    static std::mutex creating;
    return creating;
}

// The render thread if one was made, read as createRT writes it.
RenderThreadGL* ExistingRenderThread() {
    std::lock_guard<std::mutex> guard(RenderThreadCreation());
    return m_renderThread;
}

}  // namespace

void createRT() {
    std::lock_guard<std::mutex> guard(RenderThreadCreation());
    if (m_renderThread == nullptr) {
        RenderThreadGL* made =
            RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", static_cast<RenderThreadGL::RenderPriority>(1));
        made->Start();
        m_renderThread = made;  // published started, so no caller posts to a thread not yet running
    }
}

namespace {

struct KelvoInfo {
    String* penName;
    String* libraryName;
};

void DeleteInfo(KelvoInfo* info) {
    delete info->penName;
    delete info->libraryName;
    delete info;
}

const char kPenNamePrefix[] = "com.orvane.android.sdk.pen.pen.preload.";

// Pen name suffix and plug-in library name, in table order.
const char* const kPluginTable[][2] = {
    {"Eraser", "Eraser"},
    {"DefaultPen", "DefaultPen"},
    {"AirBrushPen", "AirBrushPen"},
    {"BrushPen", "BrushPen"},
    {"Crayon2", "Crayon2"},
    {"FountainPen", "FountainPen"},
    {"InkPen", "InkPen"},
    {"InkPen2", "InkPen2"},
    {"Marker2", "Marker2"},
    {"ObliquePen", "ObliquePen"},
    {"Pencil2", "Pencil2"},
    {"Pencil3", "Pencil3"},
    {"SelectPen", "SelectPen"},
    {"WaterColorBrush", "WaterColorBrush"},
    {"Beautify", "Beautify"},
    {"Brush", "Brush"},
    {"ChineseBrush", "ChineseBrush"},
    {"Crayon", "Crayon"},
    {"MagicPen", "MagicPen"},
    {"VerandelCalligraphyPen", "VerandelCalligraphyPen"},
    {"VerandelFountainPen", "VerandelFountainPen"},
    {"Pencil", "Pencil"},
    {"Marker", "Marker"},
    {"OilBrush3", "OilBrush3"},
    {"Smudge", "Smudge"},
    {"ColoredPencil", "ColoredPencil"},
    {"MosaicPen", "MosaicPen"},
    {"Marker3", "Marker3"},
    {"Marker4", "Marker4"},
    {"TriangleMosaicPen", "TriangleMosaicPen"},
    {"BlurPen", "BlurPen"},
    {"PatternImagePen", "PatternImagePen"},
    {"StraightMarker", "Marker3"},
    {"StraightHighlighter", "Marker4"},
};
constexpr int kPluginCount = sizeof(kPluginTable) / sizeof(kPluginTable[0]);
static_assert(kPluginCount == 34, "the plug-in table has 34 rows");

// The registry lock, made on first need without a race and remade if needed
// after the registry's destructor dropped it.
std::atomic<CriticalSection*> gRegistryLock{nullptr};

CriticalSection* RegistryLock() {
    CriticalSection* lock = gRegistryLock.load(std::memory_order_acquire);
    if (lock != nullptr) return lock;
    CriticalSection* made = new (std::nothrow) CriticalSection(false);
    if (made == nullptr) return nullptr;
    if (!gRegistryLock.compare_exchange_strong(lock, made, std::memory_order_acq_rel)) {
        delete made;  // another thread won; lock holds its lock
        return lock;
    }
    return made;
}

const char* DlError() {
    const char* text = dlerror();
    return text ? text : "(null)";
}

void CloseLibrary(void* handle) {
    LOGI("PenManagerST::unloadlibrary %p", handle);
    if (handle != nullptr) dlclose(handle);
}

// Closes a plug-in library on the render thread once what its pen's teardown
// posted has run, and what that posted in turn, kPluginUnloadRounds deep: each run
// but the last posts the task again to the end of the queue, behind what the
// tasks before it posted meanwhile (a twin's OnDestroy posting from the
// render thread, after the first unload task was already queued). A plug-in
// that goes on posting for ever still has its library closed after the last
// round. A refused re-post (a stopping queue: nothing posted later would run
// either) or one that cannot be made leaves the library loaded, which is
// safe. Knows nothing of the registry, which may be gone by the time it runs
// (clearList at process exit).
class UnloadTask : public ITask {
public:
    UnloadTask(IGLMsgQueue* queue, void* handle, int roundsLeft)
        : mQueue(queue), mHandle(handle), mRoundsLeft(roundsLeft) {}
    void run() override {
        if (mRoundsLeft > 0) {
            WorkerTask::Post(mQueue, new (std::nothrow) UnloadTask(mQueue, mHandle, mRoundsLeft - 1));
            return;
        }
        CloseLibrary(mHandle);
    }

private:
    IGLMsgQueue* mQueue;
    void* mHandle;
    int mRoundsLeft;
};

// Releases the loader reference of a pen already destroyed, never under
// tasks that may still run code of its library: through the pen's queue when
// it reported one; else through the render thread's, where its drawables'
// canvases send their work even when the pen reports no queue; at once only
// when there is no render thread, so nothing can be queued. RemovePen's
// removals log which way they go.
void ReleaseLibrary(IGLMsgQueue* queue, void* handle, bool removal) {
    if (removal && queue != nullptr) LOGI("PenManagerST::RemovePen unload with queue %p", static_cast<void*>(queue));
    if (removal && queue == nullptr) LOGI("PenManagerST::RemovePen unload WITHOUT queue");
    if (queue == nullptr) {
        RenderThreadGL* thread = ExistingRenderThread();
        if (thread != nullptr) queue = thread->GetMsgQueue();
    }
    if (queue == nullptr) {
        CloseLibrary(handle);
        return;
    }
    // Refused: the library stays loaded, which is safe.
    WorkerTask::Post(queue, new (std::nothrow) UnloadTask(queue, handle, kPluginUnloadRounds));
}

}  // namespace

// The live pens again, as a table that the Java bridge's handle check reads
// without the registry lock: it runs for every Java pen call, and taking the
// lock cost more than the calls themselves. Writers hold the registry lock;
// readers see each slot atomically. A check is only ever a snapshot (the pen
// may be removed right after it, locked or not), so this loses nothing.
class LivePenIndex {
public:
    // [registry lock held]
    void Insert(const IPen* pen) {
        size_t slot = Home(pen);
        for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) & kMask) {
            const IPen* held = mSlots[slot].load(std::memory_order_relaxed);
            if (held == pen) return;
            if (held == nullptr || held == Tombstone()) {
                mSlots[slot].store(pen, std::memory_order_release);
                return;
            }
        }
        mOverflowed.store(true, std::memory_order_release);  // readers fall back to the locked map
    }

    // [registry lock held]
    void Erase(const IPen* pen) {
        size_t slot = Home(pen);
        for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) & kMask) {
            const IPen* held = mSlots[slot].load(std::memory_order_relaxed);
            if (held == nullptr) return;
            if (held != pen) continue;
            // A slot whose successor is empty ends no probe chain: it can be
            // emptied, and so can the tombstones in front of it.
            if (mSlots[(slot + 1) & kMask].load(std::memory_order_relaxed) == nullptr) {
                mSlots[slot].store(nullptr, std::memory_order_release);
                for (size_t back = (slot + kMask) & kMask;
                     mSlots[back].load(std::memory_order_relaxed) == Tombstone(); back = (back + kMask) & kMask)
                    mSlots[back].store(nullptr, std::memory_order_release);
            } else {
                mSlots[slot].store(Tombstone(), std::memory_order_release);
            }
            return;
        }
    }

    // [registry lock held]
    void Clear() {
        for (auto& slot : mSlots) slot.store(nullptr, std::memory_order_release);
        mOverflowed.store(false, std::memory_order_release);
    }

    // [any thread] 1 live, 0 not live, -1 unknown (ask the locked map).
    int Contains(const IPen* pen) const {
        if (mOverflowed.load(std::memory_order_acquire)) return -1;
        size_t slot = Home(pen);
        for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) & kMask) {
            const IPen* held = mSlots[slot].load(std::memory_order_acquire);
            if (held == pen) return 1;
            if (held == nullptr) return 0;
        }
        return -1;
    }

private:
    static constexpr size_t kSlots = 1024;  // a power of two, far above the pens an application holds
    static constexpr size_t kMask = kSlots - 1;
    static const IPen* Tombstone() { return reinterpret_cast<const IPen*>(uintptr_t{1}); }
    static size_t Home(const IPen* pen) {
        uintptr_t v = reinterpret_cast<uintptr_t>(pen) >> 4;  // heap objects are 16-byte aligned
        v ^= v >> 17;
        v *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(v >> 40) & kMask;
    }

    std::atomic<const IPen*> mSlots[kSlots] = {};
    std::atomic<bool> mOverflowed{false};
};

// A live pen's library: the loader handle its creation opened, and the
// table row it was made from (which lives as long as the plug-in list).
struct LivePen {
    void* handle;
    const KelvoInfo* plugin;
};

struct PenManagerST::Context {
    std::list<KelvoInfo*> plugins;
    std::map<IPen*, LivePen> livePens;
    LivePenIndex liveIndex;  // the same pens, for IsLivePen
    std::atomic<bool> antiAlias{false};

    ~Context() {
        for (KelvoInfo* info : plugins) DeleteInfo(info);
    }
};

namespace {

// Fills context's plug-in list from the table; false at the first row that
// cannot be made (the rows made so far stay in the list).
bool BuildList(PenManagerST::Context* context) {
    LOGI("PenManagerST::buildList %d", kPluginCount);
    if (context == nullptr) {
        LOGI("ERROR: PenManagerST::buildList didn't set context");
        return false;
    }
    for (int row = 0; row < kPluginCount; ++row) {
        KelvoInfo* info = new (std::nothrow) KelvoInfo{nullptr, nullptr};
        if (info == nullptr) return false;
        info->penName = new (std::nothrow) String();
        info->libraryName = new (std::nothrow) String();
        bool built = info->penName && info->libraryName && info->penName->Construct(kPenNamePrefix) &&
                     info->penName->Append(kPluginTable[row][0]) &&
                     info->libraryName->Construct(kPluginTable[row][1]);
        if (built) {
            try {
                context->plugins.push_back(info);
            } catch (const std::bad_alloc&) {
                built = false;
            }
        }
        if (!built) {
            DeleteInfo(info);
            return false;
        }
    }
    return true;
}

PluginOf PluginOfLivePen(const LivePen& live) {
    return PluginOf(live.plugin ? live.plugin->penName : nullptr, live.plugin ? live.plugin->libraryName : nullptr);
}

// Ends a pen that is no longer live and releases its library reference. A
// queue the pen fails to report (its GetMsgQueue throws) counts as none: the
// library is still closed behind the render thread's work. The destructor is
// noexcept, as every destructor: an exception leaving it ends the process
// inside the plug-in, and no caller can catch it (IPen.h).
void EndPen(IPen* pen, const LivePen& live, bool removal) {
    IGLMsgQueue* queue = CallPlugin(PluginOfLivePen(live), "IPen::GetMsgQueue", static_cast<IGLMsgQueue*>(nullptr),
                                    [&] { return pen->GetMsgQueue(); });
    delete pen;
    ReleaseLibrary(queue, live.handle, removal);
}

}  // namespace

// Reads the platform level; true only for "23..." (two characters compared).
bool isAndroidAPI23() {
    char value[PROP_VALUE_MAX + 1] = {0};
    int length = __system_property_get("ro.build.version.sdk", value);
    if (length == 0) {
        LOGI("%s could not get Android API", "bool Kelvo::isAndroidAPI23()");
        return false;
    }
    LOGI("%s - device Android API: %s", "bool Kelvo::isAndroidAPI23()", value);
    return value[0] == '2' && value[1] == '3';
}

PenManagerST::PenManagerST() : mContext(nullptr) {}

PenManagerST::~PenManagerST() {
    LOGI("PenManagerST::~PenManagerST()");
    Context* context = mContext.load();
    if (context != nullptr) {
        clearList();
        mContext.store(nullptr);
        delete context;
    }
    delete gRegistryLock.exchange(nullptr);
}

PenManagerST* PenManagerST::GetInstance() {
    // The lock guards the first-time initialisation; once the registry exists
    // every caller (the Java bridge, for each call) gets it without the lock.
    static std::atomic<PenManagerST*> ready{nullptr};
    if (PenManagerST* registry = ready.load(std::memory_order_acquire)) return registry;
    AutoCriticalSection guard(RegistryLock());
    static PenManagerST instance;
    ready.store(&instance, std::memory_order_release);
    return &instance;
}

bool PenManagerST::Construct() {
    AutoCriticalSection guard(RegistryLock());
    if (mContext.load() != nullptr) return true;
    Context* context = new (std::nothrow) Context();
    if (context == nullptr) {
        LOGI("Engine Failed to create m");
        Error::SetError(2);
        return false;
    }
    // Readers take the context without the lock: it is published complete,
    // and a failed one was never seen by anybody.
    if (!BuildList(context)) {
        delete context;
        return false;
    }
    mContext.store(context);
    return true;
}

bool PenManagerST::buildList() { return BuildList(mContext.load()); }

IPen* PenManagerST::GetPen(String* penName) {
    if (mContext.load() == nullptr && !Construct()) {
        LOGI("ERROR: PenManagerST didn't set context");
        return nullptr;
    }
    AutoCriticalSection guard(RegistryLock());
    if (penName == nullptr) return nullptr;
    char* name = nullptr;
    PenUtil::ConvertStringToCharacter(penName, &name);
    if (name == nullptr) return nullptr;
    Context* context = mContext.load();
    const size_t livePensBefore = context->livePens.size();
    IPen* pen = createPen(penName);
    if (pen != nullptr) {
        auto live = context->livePens.find(pen);
        const PluginOf plugin = PluginOfLivePen(live->second);
        const bool flag = context->antiAlias.load();
        if (!CallPlugin(plugin, "IPen::SetEnhancedAntiAlias", [&] { pen->SetEnhancedAntiAlias(flag); })) {
            // A pen that failed before it was handed out is not handed out.
            // A new one is ended as RemovePen ends a pen; one the registry
            // already held (handed out again) stays its earlier holder's.
            if (context->livePens.size() > livePensBefore) {
                const LivePen ended = live->second;
                context->liveIndex.Erase(pen);
                context->livePens.erase(live);
                EndPen(pen, ended, false);
            }
            pen = nullptr;
        }
    }
    LOGI("PenManagerST GetPen  pen = %p style = %s", static_cast<void*>(pen), name);
    delete[] name;
    return pen;
}

IPen* PenManagerST::createPen(String* penName) {
    Context* context = mContext.load();
    if (context == nullptr || penName == nullptr) return nullptr;
    KelvoInfo* match = nullptr;
    for (KelvoInfo* info : context->plugins) {
        if (info->penName->CompareTo(penName) == 0) {
            match = info;
            break;
        }
    }
    if (match == nullptr) {
        LOGI("could not dlopen(), %s \n", DlError());
        return nullptr;
    }
    void* handle = loadlibrary(match->libraryName);
    if (handle == nullptr) {
        LOGI("could not dlopen(), %s \n", DlError());
        return nullptr;
    }
    using CreatePenInst = IPen* (*)();
    auto create = reinterpret_cast<CreatePenInst>(dlsym(handle, "createPenInst"));
    if (create == nullptr) {
        LOGI("could not dlsym(), %s \n", DlError());
        dlclose(handle);
        return nullptr;
    }
    // A createPenInst that throws made no pen: its library is closed again.
    IPen* pen = CallPlugin(PluginOf(match->penName, match->libraryName), "createPenInst", static_cast<IPen*>(nullptr),
                           create);
    if (pen == nullptr) {
        dlclose(handle);
        return nullptr;
    }
    // An existing key stays as it is; only a pen not yet held is inserted, so
    // running out of memory can only end a pen nobody else holds.
    if (context->livePens.count(pen) == 0) {
        try {
            context->livePens.emplace(pen, LivePen{handle, match});
        } catch (const std::bad_alloc&) {
            EndPen(pen, LivePen{handle, match}, false);
            return nullptr;
        }
        context->liveIndex.Insert(pen);
    } else {
        // The pen is already held with a loader reference of its own: one
        // removal must close the library as often as it was opened for it.
        dlclose(handle);
    }
    LOGI("PenManagerST::createPen pen size %d", static_cast<int>(context->livePens.size()));
    return pen;
}

void* PenManagerST::loadlibrary(String* libraryName) {
    if (libraryName == nullptr) return nullptr;
    void* handle = nullptr;
    String fileName;
    char* file = nullptr;
    if (fileName.Construct("libKelvo") && fileName.Append(*libraryName) && fileName.Append(".so"))
        PenUtil::ConvertStringToCharacter(&fileName, &file);
    if (file != nullptr) {
        handle = dlopen(file, RTLD_NOW);
        if (handle == nullptr && isAndroidAPI23()) {
            LOGI("process id: %d", static_cast<int>(getpid()));
            char procPath[64] = {0};
            std::snprintf(procPath, sizeof procPath, "/proc/%d/cmdline", static_cast<int>(getpid()));
            // Built as a String, which reports running out of memory instead
            // of throwing it at the caller: no path, no handle.
            String path;
            bool built = path.Construct();
            if (FILE* cmdline = std::fopen(procPath, "r")) {
                // One block, cut at 63 bytes so the name is always terminated.
                char packageName[64] = {0};
                size_t read = std::fread(packageName, 1, sizeof packageName - 1, cmdline);
                packageName[read] = '\0';
                LOGI("package name: %s", packageName);
                std::fclose(cmdline);
                built = built && path.Append("/data/data/") && path.Append(packageName) && path.Append("/lib/");
            }
            char* pathText = nullptr;
            if (built && path.Append(file)) PenUtil::ConvertStringToCharacter(&path, &pathText);
            if (pathText != nullptr) handle = dlopen(pathText, RTLD_NOW);
            delete[] pathText;
        }
        delete[] file;
    }
    LOGI("PenManagerST::loadlibrary %p", handle);
    return handle;
}

void PenManagerST::unloadlibrary(void* handle) { CloseLibrary(handle); }

void PenManagerST::RemovePen(IPen* pen) {
    AutoCriticalSection guard(RegistryLock());
    LOGI("PenManagerST RemovePen  pen = %p", static_cast<void*>(pen));
    Context* context = mContext.load();
    if (context == nullptr) return;
    auto found = context->livePens.find(pen);
    if (found != context->livePens.end()) {
        const LivePen live = found->second;
        // No longer live before its destructor starts: a concurrent handle
        // check must not accept a pen that is being torn down.
        context->liveIndex.Erase(pen);
        context->livePens.erase(found);
        EndPen(pen, live, true);
    }
    LOGI("PenManagerST::RemovePen size %d", static_cast<int>(context->livePens.size()));
}

bool PenManagerST::clearList() {
    LOGI("PenManagerST::clearList");
    Context* context = mContext.load();
    if (context == nullptr) {
        LOGI("ERROR: PenManagerST::clearList didn't set context");
        return false;
    }
    // Out of the index before any of them is torn down.
    context->liveIndex.Clear();
    std::map<IPen*, LivePen> pens;
    pens.swap(context->livePens);
    for (auto& entry : pens) EndPen(entry.first, entry.second, false);
    for (KelvoInfo* info : context->plugins) DeleteInfo(info);
    context->plugins.clear();
    return true;
}

void PenManagerST::SetPenAntiAliasEnabled(bool enabled) {
    Context* context = mContext.load();
    if (context != nullptr) context->antiAlias.store(enabled);
}

bool PenManagerST::GetPenAntiAliasEnabled() {
    Context* context = mContext.load();
    return context != nullptr && context->antiAlias.load();
}

bool PenManagerST::IsLivePen(const IPen* pen) {
    if (pen == nullptr) return false;
    Context* context = mContext.load();
    if (context == nullptr) return false;
    const int known = context->liveIndex.Contains(pen);
    if (known >= 0) return known == 1;
    AutoCriticalSection guard(RegistryLock());
    context = mContext.load();
    return context != nullptr && context->livePens.count(const_cast<IPen*>(pen)) != 0;
}

bool DescribeLivePen(const IPen* pen, char* text, size_t size) {
    PenManagerST* registry = PenManagerST::GetInstance();  // before the lock, which its first call takes
    AutoCriticalSection guard(RegistryLock());
    PenManagerST::Context* context = registry->mContext.load();
    if (context == nullptr || size == 0) return false;
    auto found = context->livePens.find(const_cast<IPen*>(pen));
    if (found == context->livePens.end() || found->second.plugin == nullptr) return false;
    DescribePlugin(found->second.plugin->penName, found->second.plugin->libraryName, text, size);
    return true;
}

int PenManagerST::GetLivePenCount() {
    AutoCriticalSection guard(RegistryLock());
    Context* context = mContext.load();
    return context ? static_cast<int>(context->livePens.size()) : 0;
}

}  // namespace Kelvo
