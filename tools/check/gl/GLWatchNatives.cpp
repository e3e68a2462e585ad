// libKelvoPenCheckGL: the natives of the pen check's GLWatch class, which
// watches what a pen's render-thread work does to the GL context it shares:
// errors left after a task, state changed from a baseline, objects made and
// not deleted, GL called off the render thread (the last two through the
// interposer, GLWatchInterposer.h), tasks of a closed plug-in, and a real
// context loss. Not part of the library: it drives the stand-ins through
// their hooks (RendererTestHooks.h) and calls what libKelvoPenCommon exports.
//
// The render thread calls the observer around each task (Before, After);
// findings are kept under one lock and read by the Java thread.
//
// [main thread] for every native; the observer runs on the render thread.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <jni.h>
#include <link.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "GLWatchInterposer.h"
#include "JniStrings.h"
#include "KelvoPenCommon.h"
#include "bridge/KelvoPenManagerNative.h"
#include "drawable/ITask.h"
#include "graphics/StandInGLCanvas.h"
#include "platform/ManagedObject.h"
#include "renderer/RendererTestHooks.h"
#include "renderer/StandInGL.h"

namespace {

constexpr char kClass[] = "com/orvane/android/sdk/pen/tools/check/GLWatch";
constexpr size_t kMaxFindings = 64;

// The interposer's functions, when it is preloaded.
struct Interposer {
    int (*version)() = nullptr;
    void (*liveObjects)(int*) = nullptr;
    const void* (*creator)(int, unsigned) = nullptr;
    int (*offThreadCount)() = nullptr;
    int (*offThreadCall)(int, char*, int) = nullptr;
    void (*clearOffThread)() = nullptr;
    unsigned (*takeSeenError)(const void**) = nullptr;
    unsigned (*usedUnits)() = nullptr;
    const void* (*lastViewportCaller)() = nullptr;

    bool Found() const {
        return version && liveObjects && creator && offThreadCount && offThreadCall && clearOffThread &&
               takeSeenError && usedUnits && lastViewportCaller;
    }
};

template <typename Function>
void Find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

const Interposer& TheInterposer() {
    static const Interposer interposer = [] {
        Interposer i;
        Find(i.version, "KelvoGLWatch_Version");
        Find(i.liveObjects, "KelvoGLWatch_LiveObjects");
        Find(i.creator, "KelvoGLWatch_Creator");
        Find(i.offThreadCount, "KelvoGLWatch_OffThreadCallCount");
        Find(i.offThreadCall, "KelvoGLWatch_OffThreadCall");
        Find(i.clearOffThread, "KelvoGLWatch_ClearOffThreadCalls");
        Find(i.takeSeenError, "KelvoGLWatch_TakeSeenError");
        Find(i.usedUnits, "KelvoGLWatch_UsedTextureUnits");
        Find(i.lastViewportCaller, "KelvoGLWatch_LastViewportCaller");
        return i;
    }();
    return interposer;
}

const void* BaseOf(const void* address) {
    Dl_info info{};
    return address != nullptr && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::string LibraryOf(const void* address) {
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr) return info.dli_fname;
    return "an unmapped library";
}

std::string Demangled(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

// Objects the stand-ins make for themselves (bitmaps' textures, canvases'
// framebuffers): bindings to them, and the viewport their canvas binding
// sets, are the stand-ins' own doing, which every twin meets and sets anew
// through BindCanvasFramebuffer. A pen is judged by the rest.
bool FromStandIns(const void* caller) {
    static const void* graphics = BaseOf(reinterpret_cast<const void*>(&KelvoStandIn::BindCanvasFramebuffer));
    static const void* renderer = BaseOf(reinterpret_cast<const void*>(&KelvoStandIn::LoseContext));
    const void* base = BaseOf(caller);
    return base != nullptr && (base == graphics || base == renderer);
}

// One piece of GL state: its values, and whether the stand-ins account for
// them (see FromStandIns).
struct Item {
    std::string name;
    std::vector<long long> values;
    bool standIns = false;
    bool inert = false;  // no draw can see it as it stands (blend settings with blending off)
};

using Snapshot = std::vector<Item>;

// GL enums in hex, as the header spells them; counts and sizes in decimal.
std::string Text(const std::vector<long long>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        char number[32];
        if (values[i] >= 0x100) {
            std::snprintf(number, sizeof number, "0x%llx", static_cast<unsigned long long>(values[i]));
        } else {
            std::snprintf(number, sizeof number, "%lld", values[i]);
        }
        text += (i ? "," : "") + std::string(number);
    }
    return text;
}

// [render thread] The state a pen may leave for the next one.
Snapshot TakeSnapshot() {
    const Interposer& gl = TheInterposer();
    Snapshot s;
    auto integers = [&](const std::string& name, GLenum pname, int count) {
        GLint values[4] = {};
        glGetIntegerv(pname, values);
        Item item{name, {}};
        for (int i = 0; i < count; ++i) item.values.push_back(values[i]);
        s.push_back(item);
        return &s.back();
    };
    auto enabled = [&](const std::string& name, GLenum capability) {
        s.push_back(Item{name, {glIsEnabled(capability) == GL_TRUE ? 1 : 0}});
    };
    auto binding = [&](const std::string& name, GLenum pname, int kind) {
        Item* item = integers(name, pname, 1);
        const unsigned bound = static_cast<unsigned>(item->values[0]);
        item->standIns = bound != 0 && FromStandIns(gl.creator(kind, bound));
    };
    binding("array buffer binding", GL_ARRAY_BUFFER_BINDING, KELVO_GLWATCH_BUFFER);
    binding("element array buffer binding", GL_ELEMENT_ARRAY_BUFFER_BINDING, KELVO_GLWATCH_BUFFER);
    binding("vertex array binding", GL_VERTEX_ARRAY_BINDING, KELVO_GLWATCH_VERTEX_ARRAY);
    binding("draw framebuffer binding", GL_DRAW_FRAMEBUFFER_BINDING, KELVO_GLWATCH_FRAMEBUFFER);
    binding("read framebuffer binding", GL_READ_FRAMEBUFFER_BINDING, KELVO_GLWATCH_FRAMEBUFFER);
    binding("renderbuffer binding", GL_RENDERBUFFER_BINDING, KELVO_GLWATCH_RENDERBUFFER);
    binding("pixel pack buffer binding", GL_PIXEL_PACK_BUFFER_BINDING, KELVO_GLWATCH_BUFFER);
    binding("pixel unpack buffer binding", GL_PIXEL_UNPACK_BUFFER_BINDING, KELVO_GLWATCH_BUFFER);
    binding("program", GL_CURRENT_PROGRAM, KELVO_GLWATCH_PROGRAM);
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    s.push_back(Item{"active texture", {active}});
    const unsigned units = gl.usedUnits() | (1u << static_cast<unsigned>(active - GL_TEXTURE0));
    for (unsigned unit = 0; unit < 32; ++unit) {
        if ((units & (1u << unit)) == 0) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        const std::string prefix = "texture unit " + std::to_string(unit) + " ";
        binding(prefix + "2D binding", GL_TEXTURE_BINDING_2D, KELVO_GLWATCH_TEXTURE);
        binding(prefix + "cube map binding", GL_TEXTURE_BINDING_CUBE_MAP, KELVO_GLWATCH_TEXTURE);
        binding(prefix + "3D binding", GL_TEXTURE_BINDING_3D, KELVO_GLWATCH_TEXTURE);
        binding(prefix + "2D array binding", GL_TEXTURE_BINDING_2D_ARRAY, KELVO_GLWATCH_TEXTURE);
    }
    glActiveTexture(static_cast<GLenum>(active));

    enabled("blend enabled", GL_BLEND);
    const bool blending = s.back().values[0] != 0;
    for (auto [name, pname] : {std::pair<const char*, GLenum>{"blend source rgb", GL_BLEND_SRC_RGB},
                               {"blend destination rgb", GL_BLEND_DST_RGB},
                               {"blend source alpha", GL_BLEND_SRC_ALPHA},
                               {"blend destination alpha", GL_BLEND_DST_ALPHA},
                               {"blend equation rgb", GL_BLEND_EQUATION_RGB},
                               {"blend equation alpha", GL_BLEND_EQUATION_ALPHA}}) {
        integers(name, pname, 1)->inert = !blending;
    }
    GLfloat colour[4] = {};
    glGetFloatv(GL_BLEND_COLOR, colour);
    Item blendColour{"blend colour (x 1e6)", {}};
    for (GLfloat c : colour) blendColour.values.push_back(static_cast<long long>(c * 1e6f));
    blendColour.inert = !blending;
    s.push_back(blendColour);

    enabled("scissor test enabled", GL_SCISSOR_TEST);
    integers("scissor box", GL_SCISSOR_BOX, 4);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    s.push_back(Item{"colour mask", {mask[0], mask[1], mask[2], mask[3]}});
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.push_back(Item{"depth mask", {depthMask}});
    integers("stencil write mask", GL_STENCIL_WRITEMASK, 1);
    integers("stencil back write mask", GL_STENCIL_BACK_WRITEMASK, 1);
    enabled("cull face enabled", GL_CULL_FACE);
    integers("cull face mode", GL_CULL_FACE_MODE, 1);
    integers("front face", GL_FRONT_FACE, 1);
    enabled("depth test enabled", GL_DEPTH_TEST);
    integers("depth func", GL_DEPTH_FUNC, 1);
    enabled("stencil test enabled", GL_STENCIL_TEST);
    for (auto [name, pname] : {std::pair<const char*, GLenum>{"stencil func", GL_STENCIL_FUNC},
                               {"stencil ref", GL_STENCIL_REF},
                               {"stencil value mask", GL_STENCIL_VALUE_MASK},
                               {"stencil fail", GL_STENCIL_FAIL},
                               {"stencil pass depth fail", GL_STENCIL_PASS_DEPTH_FAIL},
                               {"stencil pass depth pass", GL_STENCIL_PASS_DEPTH_PASS},
                               {"stencil back func", GL_STENCIL_BACK_FUNC},
                               {"stencil back ref", GL_STENCIL_BACK_REF},
                               {"stencil back value mask", GL_STENCIL_BACK_VALUE_MASK},
                               {"stencil back fail", GL_STENCIL_BACK_FAIL},
                               {"stencil back pass depth fail", GL_STENCIL_BACK_PASS_DEPTH_FAIL},
                               {"stencil back pass depth pass", GL_STENCIL_BACK_PASS_DEPTH_PASS}}) {
        integers(name, pname, 1);
    }
    enabled("rasterizer discard enabled", GL_RASTERIZER_DISCARD);
    integers("viewport", GL_VIEWPORT, 4)->standIns = FromStandIns(gl.lastViewportCaller());
    for (auto [name, pname] : {std::pair<const char*, GLenum>{"pack alignment", GL_PACK_ALIGNMENT},
                               {"pack row length", GL_PACK_ROW_LENGTH},
                               {"pack skip rows", GL_PACK_SKIP_ROWS},
                               {"pack skip pixels", GL_PACK_SKIP_PIXELS},
                               {"unpack alignment", GL_UNPACK_ALIGNMENT},
                               {"unpack row length", GL_UNPACK_ROW_LENGTH},
                               {"unpack image height", GL_UNPACK_IMAGE_HEIGHT},
                               {"unpack skip rows", GL_UNPACK_SKIP_ROWS},
                               {"unpack skip pixels", GL_UNPACK_SKIP_PIXELS},
                               {"unpack skip images", GL_UNPACK_SKIP_IMAGES}}) {
        integers(name, pname, 1);
    }
    return s;
}

// The pieces of after that differ from baseline and that neither the
// stand-ins account for nor any draw can see.
std::vector<std::string> Differences(const Snapshot& baseline, const Snapshot& after) {
    std::vector<std::string> found;
    std::map<std::string, const Item*> before;
    for (const Item& item : baseline) before[item.name] = &item;
    for (const Item& item : after) {
        auto was = before.find(item.name);
        // A unit first used since the baseline started as GL starts it: unbound.
        const std::vector<long long> initial(item.values.size(), 0);
        const std::vector<long long>& old = was != before.end() ? was->second->values : initial;
        if (item.values == old || item.standIns || item.inert) continue;
        if (was != before.end() && was->second->standIns) continue;
        found.push_back(item.name + " " + Text(item.values) + " (was " + Text(old) + ")");
    }
    return found;
}

// What the observer keeps. Findings are deduplicated by their text and
// counted.
struct Finding {
    std::string text;
    long long count = 0;
};

class Findings {
public:
    void Add(const std::string& text) {
        auto found = mIndex.find(text);
        if (found != mIndex.end()) {
            ++mList[found->second].count;
            return;
        }
        if (mList.size() >= kMaxFindings) return;
        mIndex[text] = mList.size();
        mList.push_back(Finding{text, 1});
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Finding& f : mList) {
            lines.push_back(f.count == 1 ? f.text : f.text + " (" + std::to_string(f.count) + " times)");
        }
        return lines;
    }
    void Clear() {
        mList.clear();
        mIndex.clear();
    }

private:
    std::vector<Finding> mList;
    std::map<std::string, size_t> mIndex;
};

struct Watch {
    std::mutex mutex;
    Snapshot baseline;  // [render thread] written before the observer is set
    Findings errors;
    Findings stateChanges;
    Findings lateTasks;
    // The guarded plug-in's file and every range it was mapped at while a
    // pen was made: a task left from an earlier load may come after the file
    // was loaded again elsewhere.
    std::string pluginFile;
    struct Range {
        uintptr_t start, end;
        std::string loaderName;  // the file's name as the loader lists it (dladdr's dli_fname)
    };
    std::vector<Range> pluginRanges;
    // Whether After looks at the tasks (between begin and end); the guard in
    // Before stays for the process's life, the exit-time drain included.
    std::atomic<bool> collecting{false};
    // Whether After compares the state (some 80 queries a task) or only
    // takes the errors.
    std::atomic<bool> compareState{true};
};

Watch& TheWatch() {
    static Watch* watch = new Watch;  // the render thread may still call in at exit
    return *watch;
}

// [render thread] What Before learnt of the task now running.
thread_local const void* tVtable = nullptr;
thread_local std::string tTypeName;

// True when at lies where the guarded plug-in was mapped and the plug-in is
// no longer mapped there: nothing, or another library (which may well have
// been given the same place), is there now.
bool InClosedPlugin(Watch& watch, const void* at) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(at);
    std::lock_guard<std::mutex> lock(watch.mutex);
    for (const Watch::Range& range : watch.pluginRanges) {
        if (address < range.start || address >= range.end) continue;
        Dl_info info{};
        if (dladdr(at, &info) == 0 || info.dli_fbase != reinterpret_cast<void*>(range.start)) return true;
        return info.dli_fname == nullptr || range.loaderName != info.dli_fname;
    }
    return false;
}

bool Before(const Kelvo::ITask* task, void*) {
    Watch& watch = TheWatch();
    tVtable = *reinterpret_cast<const void* const*>(task);
    if (InClosedPlugin(watch, tVtable)) {
        std::lock_guard<std::mutex> lock(watch.mutex);
        watch.lateTasks.Add("a task of " + watch.pluginFile +
                            " was posted to run after its library was closed (not run: its code is gone)");
        tVtable = nullptr;
        return false;
    }
    if (!watch.collecting.load()) {
        tVtable = nullptr;
        return true;
    }
    tTypeName = typeid(*task).name();
    TheInterposer().takeSeenError(nullptr);
    return true;
}

void After(const Kelvo::ITask*, void*) {
    if (tVtable == nullptr) return;  // skipped, or not collecting
    Watch& watch = TheWatch();
    GLenum error = GL_NO_ERROR;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        if (error == GL_NO_ERROR) error = e;
    }
    // An error a check inside the task took counts as well: it came first.
    const unsigned seen = TheInterposer().takeSeenError(nullptr);
    if (seen != GL_NO_ERROR) error = seen;
    const std::vector<std::string> changes =
        watch.compareState.load() ? Differences(watch.baseline, TakeSnapshot()) : std::vector<std::string>();
    if (error == GL_NO_ERROR && changes.empty()) return;
    const std::string task = "a task of type " + Demangled(tTypeName) + " from " + LibraryOf(tVtable);
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (error != GL_NO_ERROR) {
        char text[32];
        std::snprintf(text, sizeof text, "GL error 0x%04x", error);
        watch.errors.Add(std::string(text) + " after " + task);
    }
    for (const std::string& change : changes) watch.stateChanges.Add(change + " after " + task);
}

Kelvo::IGLMsgQueue* Queue() { return Kelvo::m_renderThread ? Kelvo::m_renderThread->GetMsgQueue() : nullptr; }

class FunctionTask final : public Kelvo::ITask {
public:
    explicit FunctionTask(std::function<void()> work) : mWork(std::move(work)) {}
    void run() override { mWork(); }

private:
    std::function<void()> mWork;
};

// Runs work on the render thread after what was posted before; false when
// it did not run in time.
bool RunOnRenderThread(std::function<void()> work, int stallMs = 10000) {
    Kelvo::IGLMsgQueue* queue = Queue();
    if (queue == nullptr) return false;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto* task = new FunctionTask([work = std::move(work), ran] {
        work();
        ran->store(true);
    });
    if (!queue->PostTask(task)) {
        delete task;
        return false;
    }
    return KelvoStandIn::WaitForIdleWhileRunning(queue, stallMs) == KelvoStandIn::IdleWait::kIdle && ran->load();
}

std::string UnavailableReason() {
    if (!TheInterposer().Found()) {
        return "libKelvoGLWatch.so is not preloaded (LD_PRELOAD) in this process, so GL calls cannot be watched";
    }
    Kelvo::createRT();
    if (Kelvo::m_renderThread == nullptr) return "no render thread could be started";
    if (!KelvoStandIn::IsGLQueue(Queue())) return "the render thread draws without GL (a build without KELVO_STANDIN_GL)";
    return {};
}

using KelvoTools::Strings;

jboolean Available(JNIEnv*, jclass) { return UnavailableReason().empty() ? JNI_TRUE : JNI_FALSE; }

jstring Reason(JNIEnv* env, jclass) { return env->NewStringUTF(UnavailableReason().c_str()); }

// Installed once, never removed: the guard must outlive every check.
void Observe() {
    static const KelvoStandIn::TaskObserver observer{&Before, &After, nullptr};
    static const bool installed = (KelvoStandIn::SetTaskObserver(&observer), true);
    (void)installed;
}

jboolean Begin(JNIEnv*, jclass, jboolean compareState) {
    if (!UnavailableReason().empty()) return JNI_FALSE;
    Watch& watch = TheWatch();
    watch.collecting.store(false);
    KelvoStandIn::WaitForIdleWhileRunning(Queue(), 10000);
    watch.compareState.store(compareState == JNI_TRUE);
    {
        std::lock_guard<std::mutex> lock(watch.mutex);
        watch.errors.Clear();
        watch.stateChanges.Clear();
        watch.lateTasks.Clear();
    }
    TheInterposer().clearOffThread();
    Snapshot baseline;
    if (!RunOnRenderThread([&] {
            while (glGetError() != GL_NO_ERROR) {
            }
            if (watch.compareState.load()) baseline = TakeSnapshot();
        })) {
        return JNI_FALSE;
    }
    watch.baseline = std::move(baseline);
    Observe();
    watch.collecting.store(true);
    return JNI_TRUE;
}

// Finds the mapped range of the loaded object whose file is path.
struct RangeSearch {
    std::string path;
    std::string loaderName;
    uintptr_t start = 0, end = 0;
};

int FindRange(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<RangeSearch*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    char real[PATH_MAX];
    if (realpath(info->dlpi_name, real) == nullptr || search->path != real) return 0;
    uintptr_t start = UINTPTR_MAX, end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        start = std::min<uintptr_t>(start, info->dlpi_addr + segment.p_vaddr);
        end = std::max<uintptr_t>(end, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    if (end == 0) return 0;
    search->start = start;
    search->end = end;
    search->loaderName = info->dlpi_name;
    return 1;
}

jboolean GuardPlugin(JNIEnv* env, jclass, jstring file) {
    const std::string given = KelvoTools::Utf(env, file);
    if (given.empty()) return JNI_FALSE;
    RangeSearch search;
    char real[PATH_MAX];
    search.path = realpath(given.c_str(), real) != nullptr ? real : given;
    dl_iterate_phdr(&FindRange, &search);
    if (search.end == 0) return JNI_FALSE;
    Watch& watch = TheWatch();
    {
        std::lock_guard<std::mutex> lock(watch.mutex);
        if (watch.pluginFile != search.path) watch.pluginRanges.clear();
        watch.pluginFile = search.path;
        bool known = false;
        for (const Watch::Range& range : watch.pluginRanges) known = known || range.start == search.start;
        if (!known) watch.pluginRanges.push_back(Watch::Range{search.start, search.end, search.loaderName});
    }
    Observe();
    return JNI_TRUE;
}

jobjectArray ErrorsAfterTasks(JNIEnv* env, jclass) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    return Strings(env, watch.errors.Lines());
}

jobjectArray StateChanges(JNIEnv* env, jclass) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    return Strings(env, watch.stateChanges.Lines());
}

jobjectArray LateTasks(JNIEnv* env, jclass) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    return Strings(env, watch.lateTasks.Lines());
}

jobjectArray OffThreadCalls(JNIEnv* env, jclass) {
    const Interposer& gl = TheInterposer();
    std::vector<std::string> lines;
    if (gl.Found()) {
        char text[512];
        for (int i = 0; gl.offThreadCall(i, text, sizeof text); ++i) lines.emplace_back(text);
    }
    return Strings(env, lines);
}

jintArray LiveObjects(JNIEnv* env, jclass) {
    int counts[KELVO_GLWATCH_KINDS] = {};
    if (TheInterposer().Found()) TheInterposer().liveObjects(counts);
    jintArray array = env->NewIntArray(KELVO_GLWATCH_KINDS);
    if (array != nullptr) env->SetIntArrayRegion(array, 0, KELVO_GLWATCH_KINDS, counts);
    return array;
}

jobjectArray ObjectKinds(JNIEnv* env, jclass) {
    return Strings(env, {"textures", "framebuffers", "renderbuffers", "programs", "shaders", "buffers",
                         "vertex arrays"});
}

jboolean LoseContext(JNIEnv*, jclass, jboolean notifyOnRenderThread) {
    Kelvo::IGLMsgQueue* queue = Queue();
    if (queue == nullptr) return JNI_FALSE;
    if (!KelvoStandIn::LoseContext(queue, notifyOnRenderThread == JNI_TRUE)) return JNI_FALSE;
    if (notifyOnRenderThread != JNI_TRUE) {
        Kelvo::ManagedObject::NotifyContextLost();
        Kelvo::ManagedObject::NotifyContextRestored();
    }
    return JNI_TRUE;
}

jboolean ReleasePool(JNIEnv*, jclass, jint timeoutMs) {
    // The bridge's pool keeps every canvas it lent until a context loss
    // drops them; this drops them the same way, telling nothing else.
    if (Kelvo::mPenDataManager == nullptr) return JNI_TRUE;
    Kelvo::mPenDataManager->ReleaseGLObject();
    Kelvo::IGLMsgQueue* queue = Queue();
    return queue == nullptr ||
           KelvoStandIn::WaitForIdleWhileRunning(queue, timeoutMs) == KelvoStandIn::IdleWait::kIdle;
}

jboolean Settle(JNIEnv*, jclass, jint timeoutMs) {
    Kelvo::IGLMsgQueue* queue = Queue();
    return queue != nullptr &&
           KelvoStandIn::WaitForIdleWhileRunning(queue, timeoutMs) == KelvoStandIn::IdleWait::kIdle;
}

void End(JNIEnv*, jclass) {
    TheWatch().collecting.store(false);
    if (Queue() != nullptr) KelvoStandIn::WaitForIdleWhileRunning(Queue(), 10000);
}

#define KELVO_NATIVE(name, signature, function) \
    { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function) }

const JNINativeMethod kMethods[] = {
    KELVO_NATIVE("native_available", "()Z", Available),
    KELVO_NATIVE("native_unavailableReason", "()Ljava/lang/String;", Reason),
    KELVO_NATIVE("native_begin", "(Z)Z", Begin),
    KELVO_NATIVE("native_guardPlugin", "(Ljava/lang/String;)Z", GuardPlugin),
    KELVO_NATIVE("native_errorsAfterTasks", "()[Ljava/lang/String;", ErrorsAfterTasks),
    KELVO_NATIVE("native_stateChanges", "()[Ljava/lang/String;", StateChanges),
    KELVO_NATIVE("native_offThreadCalls", "()[Ljava/lang/String;", OffThreadCalls),
    KELVO_NATIVE("native_liveObjects", "()[I", LiveObjects),
    KELVO_NATIVE("native_objectKinds", "()[Ljava/lang/String;", ObjectKinds),
    KELVO_NATIVE("native_lateTasks", "()[Ljava/lang/String;", LateTasks),
    KELVO_NATIVE("native_loseContext", "(Z)Z", LoseContext),
    KELVO_NATIVE("native_releasePool", "(I)Z", ReleasePool),
    KELVO_NATIVE("native_settle", "(I)Z", Settle),
    KELVO_NATIVE("native_end", "()V", End),
};

constexpr jint kJniVersion = JNI_VERSION_1_6;

}  // namespace

extern "C" KELVO_EXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || env == nullptr) return JNI_ERR;
    jclass watch = env->FindClass(kClass);
    if (watch == nullptr) return JNI_ERR;
    const jint registered = env->RegisterNatives(watch, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
    env->DeleteLocalRef(watch);
    return registered == JNI_OK ? kJniVersion : JNI_ERR;
}
