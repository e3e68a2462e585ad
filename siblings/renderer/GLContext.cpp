// The render thread's OpenGL ES 3 context, through EGL without a window:
// a GPU's EGL device display when the machine has one, else Mesa's
// surfaceless display (llvmpipe renders there on any machine). The display
// is the process's, initialised once and kept; each render thread makes its
// own context on it and keeps it current for its whole life.
#include "renderer/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <android/log.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "renderer/GLTestHooks.h"
#include "renderer/StandInGL.h"

namespace KelvoStandIn {

namespace {

constexpr const char* kLogTag = "KelvoRenderer";

// kind names the path that opened the display and is used only in log lines; failure is set only
// when display stays EGL_NO_DISPLAY.
struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* kind = "";
    std::string failure;  // why there is none
};

// Matches a whole name in a space-separated list, where strstr alone would also accept a longer
// name that begins with it. Looking for "EGL_X" in "EGL_X_y EGL_X", the first hit is followed by
// '_' and is rejected, the search goes on past it, and the second hit, followed by '\0', is
// accepted. A null list has no names.
bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// A device that is a GPU: one with a DRM node. Mesa also lists a software
// device, which is llvmpipe again by a longer way.
EGLDisplay GpuDeviceDisplay(const char* clientExtensions) {
    // Either extension is taken as a sign that the device functions exist; the null check on their
    // addresses below still turns a missing one into no device display.
    if (!HasExtension(clientExtensions, "EGL_EXT_device_enumeration") &&
        !HasExtension(clientExtensions, "EGL_EXT_device_base")) {
        return EGL_NO_DISPLAY;
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (queryDevices == nullptr || queryString == nullptr || platformDisplay == nullptr) return EGL_NO_DISPLAY;
    // At most 16 devices are asked for; any beyond them are never tried.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count)) return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = queryString(devices[i], EGL_EXTENSIONS);
        // A device without EGL_EXT_device_drm is skipped here, which passes over the software
        // device.
        if (!HasExtension(extensions, "EGL_EXT_device_drm")) continue;
        EGLDisplay display = platformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display == EGL_NO_DISPLAY) continue;
        // The first device whose display initialises is used; one that fails to initialise is
        // passed over and the next one tried.
        if (eglInitialize(display, nullptr, nullptr)) return display;
    }
    return EGL_NO_DISPLAY;
}

// Tries a GPU device display first and the surfaceless one only after that; when both fail, the
// returned Display carries the reason in failure.
Display OpenDisplay() {
    Display result;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    result.display = GpuDeviceDisplay(clientExtensions);
    if (result.display != EGL_NO_DISPLAY) {
        result.kind = "device";
        return result;
    }
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        result.failure = "no GPU device display and no EGL_MESA_platform_surfaceless";
        return result;
    }
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = platformDisplay != nullptr
                             ? platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        result.failure = "the surfaceless display did not initialise (EGL error " + std::to_string(eglGetError()) + ")";
        return result;
    }
    result.display = display;
    result.kind = "surfaceless";
    return result;
}

// Never destroyed: render threads may end during static destruction.
const Display& TheDisplay() {
    // Opened once, on the first call, and a failed opening is kept as well, so later threads do
    // not retry it; the object is allocated and never freed.
    static const Display* display = new Display(OpenDisplay());
    return *display;
}

// Must equal the number of fields of GLObjectCounts, because LiveGLObjects reads indices 0 to 4.
constexpr int kKinds = 5;  // of GLObjectKind

struct Counts {
    std::atomic<int> values[kKinds] = {};
};
// gLive holds the process-wide totals; tLive holds this thread's share of them, which belongs to
// the context current on the thread. tGeneration is 0 while the thread has no context, 1 after
// Make, and goes up by one with each Replace.
Counts gLive;
std::atomic<int> gErrors{0};
std::atomic<int> gLeftoverErrors{0};
thread_local int tLive[kKinds] = {};
thread_local unsigned tGeneration = 0;

// The objects of the context ending on this thread leave the counts.
void DropThreadCounts() {
    // Takes only this thread's share out of the totals. If the thread counted 3 textures and the
    // process total is 5, the total becomes 2 and the thread's count 0.
    for (int kind = 0; kind < kKinds; ++kind) {
        gLive.values[kind].fetch_sub(tLive[kind]);
        tLive[kind] = 0;
    }
}

// Atomic, so any thread can set the listener while a render thread reads it in Replace.
std::atomic<void (*)()> gLossListener{nullptr};

}  // namespace

// step records the call being attempted, so the error log names the first one that failed.
bool GLContext::Make(const std::string& threadName) {
    const Display& display = TheDisplay();
    const char* name = threadName.c_str();
    if (display.display == EGL_NO_DISPLAY) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "render thread %s: no EGL display: %s", name,
                            display.failure.c_str());
        return false;
    }
    // EGL_SURFACE_TYPE 0 asks for no surface kind, since the context is only made current without
    // surfaces.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    const char* step = "eglBindAPI";
    if (eglBindAPI(EGL_OPENGL_ES_API)) {
        step = "eglChooseConfig";
        // configs > 0 is needed because eglChooseConfig can succeed with no config that matches.
        if (eglChooseConfig(display.display, configAttributes, &config, 1, &configs) && configs > 0) {
            step = "eglCreateContext";
            context = eglCreateContext(display.display, config, EGL_NO_CONTEXT, contextAttributes);
        }
    }
    if (context != EGL_NO_CONTEXT) {
        step = "eglMakeCurrent";
        // A context that cannot be made current is destroyed here, so failure leaves none behind.
        if (!eglMakeCurrent(display.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            eglDestroyContext(display.display, context);
            context = EGL_NO_CONTEXT;
        }
    }
    if (context == EGL_NO_CONTEXT) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                            "render thread %s: no OpenGL ES 3 context on the %s display: %s failed (EGL error 0x%04x)",
                            name, display.kind, step, static_cast<unsigned>(eglGetError()));
        return false;
    }
    mContext = context;
    mConfig = config;
    tGeneration = 1;
    // glGetString can answer here only because the context was made current above.
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "render thread %s: %s on %s (%s display)", name,
                        reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                        reinterpret_cast<const char*>(glGetString(GL_RENDERER)), display.kind);
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "render thread %s: GL vendor %s", name,
                        reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    return true;
}

void GLContext::End() {
    // Calling End without a successful Make, or a second time, does nothing.
    if (mContext == nullptr) return;
    const EGLDisplay display = TheDisplay().display;
    // The context is released from the thread before it is destroyed, and its objects leave the
    // counts with it.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(mContext));
    eglReleaseThread();
    mContext = nullptr;
    tGeneration = 0;
    DropThreadCounts();
}

// Returns false when there is no context to replace.
bool GLContext::Replace() {
    if (mContext == nullptr) return false;
    const EGLDisplay display = TheDisplay().display;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    // Made before the old one goes, so that the two never share a handle.
    EGLContext fresh = eglCreateContext(display, static_cast<EGLConfig>(mConfig), EGL_NO_CONTEXT, contextAttributes);
    if (fresh == EGL_NO_CONTEXT) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "context loss: no new context (EGL error 0x%04x)",
                            static_cast<unsigned>(eglGetError()));
        return false;
    }
    // The listener runs while the old context is still current, before the switch to the new one.
    if (void (*listener)() = gLossListener.load()) listener();
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, fresh)) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "context loss: the new context cannot be made current (EGL error 0x%04x)",
                            static_cast<unsigned>(eglGetError()));
        // When the switch fails, the old context stays current and in use, and only the new one is
        // destroyed.
        eglDestroyContext(display, fresh);
        return false;
    }
    eglDestroyContext(display, static_cast<EGLContext>(mContext));
    mContext = fresh;
    // After Make and two Replaces the generation is 3; the old context's objects are gone, so this
    // thread's share of the counts is dropped.
    ++tGeneration;
    DropThreadCounts();
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "context loss: context %u made current in place of the lost one",
                        tGeneration);
    return true;
}

// Per thread: 0 on a thread with no context.
unsigned ContextGeneration() { return tGeneration; }

void SetContextLossListener(void (*beforeLoss)()) { gLossListener.store(beforeLoss); }

// glGetError reports one error at a time, so the loop drains every pending error, logging and
// counting each; the result is true only when there was none.
bool CheckGL(const char* operation) {
    bool clean = true;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "GL error 0x%04x after %s", static_cast<unsigned>(error),
                            operation);
        gErrors.fetch_add(1);
        clean = false;
    }
    return clean;
}

// Called before a group of calls so that errors left by earlier work are not blamed on that group;
// they go to their own count, not to gErrors.
void TakeLeftoverGLErrors(const char* operation) {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "GL error 0x%04x left by the work before %s",
                            static_cast<unsigned>(error), operation);
        // Also where no platform log is read: a test's or a tool's output.
        std::fprintf(stderr, "%s: GL error 0x%04x left by the work before %s\n", kLogTag,
                     static_cast<unsigned>(error), operation);
        gLeftoverErrors.fetch_add(1);
    }
}

// Each change goes to both the thread's share and the process total, so that the end of one
// context can later remove just its own objects.
void CountGLObject(GLObjectKind kind, int delta) {
    const int index = static_cast<int>(kind);
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        // A GL object touched where no context is current: a bug of the
        // caller, which the error count makes a test failure.
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "GL object %s with no context current",
                            delta > 0 ? "made" : "deleted");
        gErrors.fetch_add(1);
        return;
    }
    tLive[index] += delta;
    gLive.values[index].fetch_add(delta);
}

// Contexts that ended or were replaced have already taken their objects out, so these totals cover
// only the contexts still alive.
GLObjectCounts LiveGLObjects() {
    return GLObjectCounts{gLive.values[0].load(), gLive.values[1].load(), gLive.values[2].load(),
                          gLive.values[3].load(), gLive.values[4].load()};
}

int GLErrorCount() { return gErrors.load(); }

int LeftoverGLErrorCount() { return gLeftoverErrors.load(); }

}  // namespace KelvoStandIn
