// libKelvoGLWatch.so: preloaded (LD_PRELOAD) into the pen check's child
// process, it defines every GLES 3.0 entry point, so that the dynamic loader
// binds the calls of the stand-ins, the plug-ins and the tools here first;
// each wrapper notes the call and forwards it to the next definition,
// libGLESv2's (dlsym(RTLD_NEXT)). What it notes is read through
// GLWatchInterposer.h; README.md says how it works and what it cannot see.
//
// The render thread makes most of the calls, so its path is one
// thread-local read: a thread that this library saw make a context current
// is trusted to have one until it is seen to release it. Every other call
// asks EGL (eglGetCurrentContext) and, with no context, is recorded under
// a lock. Making and deleting objects, rare next to drawing, takes a lock.
#include "GLWatchInterposer.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#define KELVO_GLWATCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The next definition of name after this library: libGLESv2's or libEGL's,
// which this library needs, so that they are loaded in the global scope
// after it. A process that has neither cannot have called GL.
void* Next(const char* name) {
    void* next = dlsym(RTLD_NEXT, name);
    if (next == nullptr) {
        static void* gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_GLOBAL);
        static void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (gles != nullptr) next = dlsym(gles, name);
        if (next == nullptr && egl != nullptr) next = dlsym(egl, name);
    }
    if (next == nullptr) {
        std::fprintf(stderr, "libKelvoGLWatch: no %s to forward to\n", name);
        std::abort();
    }
    return next;
}

template <typename Function>
Function Resolved(const char* name, std::atomic<void*>& slot) {
    void* function = slot.load(std::memory_order_relaxed);
    if (function == nullptr) {
        function = Next(name);
        slot.store(function, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function>(function);
}

#define KELVO_GLWATCH_REAL(type, name)          \
    static std::atomic<void*> real_##name{nullptr}; \
    auto real = Resolved<type>(#name, real_##name)

// What this library knows of the calling thread's context.
enum class ContextState : unsigned char { kUnknown, kCurrent, kNone };

__attribute__((tls_model("initial-exec"))) thread_local ContextState tState = ContextState::kUnknown;
__attribute__((tls_model("initial-exec"))) thread_local EGLContext tContext = EGL_NO_CONTEXT;
__attribute__((tls_model("initial-exec"))) thread_local unsigned tSeenError = GL_NO_ERROR;
__attribute__((tls_model("initial-exec"))) thread_local const void* tSeenErrorCaller = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local const void* tViewportCaller = nullptr;

std::atomic<unsigned> gUsedUnits{1};

EGLContext RealCurrentContext() {
    KELVO_GLWATCH_REAL(EGLContext (*)(), eglGetCurrentContext);
    return real();
}

struct OffThreadRecord {
    std::string function;
    std::string thread;
    std::string library;
    long long calls = 0;
};

struct Watch {
    std::mutex mutex;
    // Per context, per kind: each live name and the return address of the
    // call that made it.
    std::unordered_map<EGLContext, std::unordered_map<GLuint, const void*>[KELVO_GLWATCH_KINDS]> objects;
    std::map<std::string, OffThreadRecord> offThread;  // by function and library
    std::map<std::string, OffThreadRecord>::size_type offThreadLimit = 256;
};

// Never destroyed: GL may be called during static destruction.
Watch& TheWatch() {
    static Watch* watch = new Watch;
    return *watch;
}

std::string LibraryOf(const void* address) {
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr) return info.dli_fname;
    return "an unknown library";
}

void RecordOffThread(const char* function, const void* caller) {
    char thread[32] = "?";
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    const std::string library = LibraryOf(caller);
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    const std::string key = std::string(function) + '\n' + library;
    auto found = watch.offThread.find(key);
    if (found == watch.offThread.end()) {
        if (watch.offThread.size() >= watch.offThreadLimit) return;
        found = watch.offThread.emplace(key, OffThreadRecord{function, thread, library, 0}).first;
    }
    ++found->second.calls;
}

// The context current on this thread; EGL_NO_CONTEXT when none is.
EGLContext CurrentContext() {
    if (tState == ContextState::kCurrent) return tContext;
    EGLContext context = RealCurrentContext();
    if (context != EGL_NO_CONTEXT && tState == ContextState::kUnknown) {
        // Made current before the preload or where this library does not
        // see it: trusted from now on, as one made through it would be.
        tContext = context;
        tState = ContextState::kCurrent;
    }
    return context;
}

inline void Observe(const char* function, const void* caller) {
    if (tState == ContextState::kCurrent) return;
    if (CurrentContext() == EGL_NO_CONTEXT) RecordOffThread(function, caller);
}

void Made(int kind, GLsizei count, const GLuint* names, const void* caller) {
    if (names == nullptr || count <= 0) return;
    const EGLContext context = CurrentContext();
    if (context == EGL_NO_CONTEXT) return;
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    auto& live = watch.objects[context][kind];
    for (GLsizei i = 0; i < count; ++i) {
        if (names[i] != 0) live[names[i]] = caller;
    }
}

void Deleted(int kind, GLsizei count, const GLuint* names) {
    if (names == nullptr || count <= 0) return;
    const EGLContext context = CurrentContext();
    if (context == EGL_NO_CONTEXT) return;
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    auto found = watch.objects.find(context);
    if (found == watch.objects.end()) return;
    for (GLsizei i = 0; i < count; ++i) found->second[kind].erase(names[i]);
}

}  // namespace

#define KELVO_GLWATCH_WRAP(result, name, parameters, arguments)                     \
    KELVO_GLWATCH_EXPORT result GL_APIENTRY name parameters {                       \
        KELVO_GLWATCH_REAL(result(GL_APIENTRY*) parameters, name);                  \
        Observe(#name, __builtin_return_address(0));                                \
        return real arguments;                                                      \
    }
#include "GLWatchWrappers.inc"
#undef KELVO_GLWATCH_WRAP

// Functions with more to note than the call.

#define KELVO_GLWATCH_GEN(name, kind)                                           \
    KELVO_GLWATCH_EXPORT void GL_APIENTRY name(GLsizei n, GLuint* names) {      \
        KELVO_GLWATCH_REAL(void(GL_APIENTRY*)(GLsizei, GLuint*), name);         \
        const void* caller = __builtin_return_address(0);                       \
        Observe(#name, caller);                                                 \
        real(n, names);                                                         \
        Made(kind, n, names, caller);                                           \
    }
#define KELVO_GLWATCH_DELETE(name, kind)                                          \
    KELVO_GLWATCH_EXPORT void GL_APIENTRY name(GLsizei n, const GLuint* names) {  \
        KELVO_GLWATCH_REAL(void(GL_APIENTRY*)(GLsizei, const GLuint*), name);     \
        Observe(#name, __builtin_return_address(0));                              \
        real(n, names);                                                           \
        Deleted(kind, n, names);                                                  \
    }

KELVO_GLWATCH_GEN(glGenTextures, KELVO_GLWATCH_TEXTURE)
KELVO_GLWATCH_DELETE(glDeleteTextures, KELVO_GLWATCH_TEXTURE)
KELVO_GLWATCH_GEN(glGenFramebuffers, KELVO_GLWATCH_FRAMEBUFFER)
KELVO_GLWATCH_DELETE(glDeleteFramebuffers, KELVO_GLWATCH_FRAMEBUFFER)
KELVO_GLWATCH_GEN(glGenRenderbuffers, KELVO_GLWATCH_RENDERBUFFER)
KELVO_GLWATCH_DELETE(glDeleteRenderbuffers, KELVO_GLWATCH_RENDERBUFFER)
KELVO_GLWATCH_GEN(glGenBuffers, KELVO_GLWATCH_BUFFER)
KELVO_GLWATCH_DELETE(glDeleteBuffers, KELVO_GLWATCH_BUFFER)
KELVO_GLWATCH_GEN(glGenVertexArrays, KELVO_GLWATCH_VERTEX_ARRAY)
KELVO_GLWATCH_DELETE(glDeleteVertexArrays, KELVO_GLWATCH_VERTEX_ARRAY)

KELVO_GLWATCH_EXPORT GLuint GL_APIENTRY glCreateProgram(void) {
    KELVO_GLWATCH_REAL(GLuint(GL_APIENTRY*)(void), glCreateProgram);
    const void* caller = __builtin_return_address(0);
    Observe("glCreateProgram", caller);
    const GLuint name = real();
    Made(KELVO_GLWATCH_PROGRAM, 1, &name, caller);
    return name;
}

KELVO_GLWATCH_EXPORT void GL_APIENTRY glDeleteProgram(GLuint program) {
    KELVO_GLWATCH_REAL(void(GL_APIENTRY*)(GLuint), glDeleteProgram);
    Observe("glDeleteProgram", __builtin_return_address(0));
    real(program);
    Deleted(KELVO_GLWATCH_PROGRAM, 1, &program);
}

KELVO_GLWATCH_EXPORT GLuint GL_APIENTRY glCreateShader(GLenum type) {
    KELVO_GLWATCH_REAL(GLuint(GL_APIENTRY*)(GLenum), glCreateShader);
    const void* caller = __builtin_return_address(0);
    Observe("glCreateShader", caller);
    const GLuint name = real(type);
    Made(KELVO_GLWATCH_SHADER, 1, &name, caller);
    return name;
}

KELVO_GLWATCH_EXPORT void GL_APIENTRY glDeleteShader(GLuint shader) {
    KELVO_GLWATCH_REAL(void(GL_APIENTRY*)(GLuint), glDeleteShader);
    Observe("glDeleteShader", __builtin_return_address(0));
    real(shader);
    Deleted(KELVO_GLWATCH_SHADER, 1, &shader);
}

KELVO_GLWATCH_EXPORT GLenum GL_APIENTRY glGetError(void) {
    KELVO_GLWATCH_REAL(GLenum(GL_APIENTRY*)(void), glGetError);
    const void* caller = __builtin_return_address(0);
    Observe("glGetError", caller);
    const GLenum error = real();
    if (error != GL_NO_ERROR && tSeenError == GL_NO_ERROR) {
        tSeenError = error;
        tSeenErrorCaller = caller;
    }
    return error;
}

KELVO_GLWATCH_EXPORT void GL_APIENTRY glActiveTexture(GLenum texture) {
    KELVO_GLWATCH_REAL(void(GL_APIENTRY*)(GLenum), glActiveTexture);
    Observe("glActiveTexture", __builtin_return_address(0));
    real(texture);
    const unsigned unit = texture - GL_TEXTURE0;
    if (unit < 32) gUsedUnits.fetch_or(1u << unit, std::memory_order_relaxed);
}

KELVO_GLWATCH_EXPORT void GL_APIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    KELVO_GLWATCH_REAL(void(GL_APIENTRY*)(GLint, GLint, GLsizei, GLsizei), glViewport);
    const void* caller = __builtin_return_address(0);
    Observe("glViewport", caller);
    real(x, y, width, height);
    tViewportCaller = caller;
}

// EGL: which context a thread has, and the objects that go with one.

KELVO_GLWATCH_EXPORT EGLBoolean EGLAPIENTRY eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                                           EGLContext context) {
    KELVO_GLWATCH_REAL(EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext), eglMakeCurrent);
    const EGLBoolean made = real(display, draw, read, context);
    if (made == EGL_TRUE) {
        tContext = context;
        tState = context != EGL_NO_CONTEXT ? ContextState::kCurrent : ContextState::kNone;
    }
    return made;
}

KELVO_GLWATCH_EXPORT EGLBoolean EGLAPIENTRY eglReleaseThread(void) {
    KELVO_GLWATCH_REAL(EGLBoolean(EGLAPIENTRY*)(void), eglReleaseThread);
    const EGLBoolean released = real();
    tContext = EGL_NO_CONTEXT;
    tState = ContextState::kNone;
    return released;
}

// A destroyed context takes its objects with it (a context still current
// somewhere lives on until released there; the stand-in never destroys one
// that is).
KELVO_GLWATCH_EXPORT EGLBoolean EGLAPIENTRY eglDestroyContext(EGLDisplay display, EGLContext context) {
    KELVO_GLWATCH_REAL(EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLContext), eglDestroyContext);
    const EGLBoolean destroyed = real(display, context);
    if (destroyed == EGL_TRUE) {
        Watch& watch = TheWatch();
        std::lock_guard<std::mutex> lock(watch.mutex);
        watch.objects.erase(context);
    }
    return destroyed;
}

namespace {

struct Entry {
    const char* name;
    void (*wrapper)();
};

#define KELVO_GLWATCH_ENTRY(name) {#name, reinterpret_cast<void (*)()>(&name)},
const Entry kEntries[] = {
#include "GLWatchWrappers.inc"
};
#undef KELVO_GLWATCH_ENTRY

}  // namespace

// A pointer fetched by name reaches the wrapper too.
KELVO_GLWATCH_EXPORT __eglMustCastToProperFunctionPointerType EGLAPIENTRY eglGetProcAddress(const char* name) {
    KELVO_GLWATCH_REAL(__eglMustCastToProperFunctionPointerType(EGLAPIENTRY*)(const char*), eglGetProcAddress);
    if (name != nullptr) {
        for (const Entry& entry : kEntries) {
            if (std::strcmp(entry.name, name) == 0) {
                return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(entry.wrapper);
            }
        }
    }
    return real(name);
}

// What was seen.

KELVO_GLWATCH_EXPORT int KelvoGLWatch_Version(void) { return 1; }

KELVO_GLWATCH_EXPORT void KelvoGLWatch_LiveObjects(int counts[KELVO_GLWATCH_KINDS]) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    for (int kind = 0; kind < KELVO_GLWATCH_KINDS; ++kind) counts[kind] = 0;
    for (const auto& context : watch.objects) {
        for (int kind = 0; kind < KELVO_GLWATCH_KINDS; ++kind) counts[kind] += static_cast<int>(context.second[kind].size());
    }
}

KELVO_GLWATCH_EXPORT const void* KelvoGLWatch_Creator(int kind, unsigned name) {
    if (kind < 0 || kind >= KELVO_GLWATCH_KINDS || name == 0) return nullptr;
    const EGLContext context = CurrentContext();
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    auto found = watch.objects.find(context);
    if (found == watch.objects.end()) return nullptr;
    auto object = found->second[kind].find(name);
    return object != found->second[kind].end() ? object->second : nullptr;
}

KELVO_GLWATCH_EXPORT int KelvoGLWatch_OffThreadCallCount(void) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    return static_cast<int>(watch.offThread.size());
}

KELVO_GLWATCH_EXPORT int KelvoGLWatch_OffThreadCall(int index, char* text, int size) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (index < 0 || static_cast<size_t>(index) >= watch.offThread.size()) return 0;
    auto record = watch.offThread.begin();
    std::advance(record, index);
    const OffThreadRecord& r = record->second;
    if (text != nullptr && size > 0) {
        std::snprintf(text, static_cast<size_t>(size), "%s on thread \"%s\" from %s (%lld call%s)", r.function.c_str(),
                      r.thread.c_str(), r.library.c_str(), r.calls, r.calls == 1 ? "" : "s");
    }
    return 1;
}

KELVO_GLWATCH_EXPORT void KelvoGLWatch_ClearOffThreadCalls(void) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.offThread.clear();
}

KELVO_GLWATCH_EXPORT unsigned KelvoGLWatch_TakeSeenError(const void** caller) {
    const unsigned error = tSeenError;
    if (caller != nullptr) *caller = tSeenErrorCaller;
    tSeenError = GL_NO_ERROR;
    tSeenErrorCaller = nullptr;
    return error;
}

KELVO_GLWATCH_EXPORT unsigned KelvoGLWatch_UsedTextureUnits(void) {
    return gUsedUnits.load(std::memory_order_relaxed);
}

KELVO_GLWATCH_EXPORT const void* KelvoGLWatch_LastViewportCaller(void) { return tViewportCaller; }
