// The GL interposer (tools/check/gl): GL calls on a thread without a
// context are recorded with the function, thread and calling library; live
// objects are counted per kind and go with a context that is lost; an error
// a caller took is seen; pointers from eglGetProcAddress are the wrappers.
// The test program links libKelvoGLWatch ahead of libGLESv2, which puts it
// before GLES in the global scope as the preload does.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <pthread.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GLWatchInterposer.h"
#include "renderer/RendererTestHooks.h"
#include "siblings/GLTestSupport.h"

namespace {

using KelvoTesting::RunOnRenderThread;

std::array<int, KELVO_GLWATCH_KINDS> Live() {
    std::array<int, KELVO_GLWATCH_KINDS> counts{};
    KelvoGLWatch_LiveObjects(counts.data());
    return counts;
}

std::vector<std::string> OffThreadCalls() {
    std::vector<std::string> lines;
    char text[512];
    for (int i = 0; KelvoGLWatch_OffThreadCall(i, text, sizeof text); ++i) lines.emplace_back(text);
    return lines;
}

std::string ThisProgram() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&ThisProgram), &info), 0);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(GLWatchInterposer, ACallOnAThreadWithoutAContextIsRecordedOncePerFunctionAndCaller) {
    KelvoGLWatch_ClearOffThreadCalls();
    auto thread = KelvoTesting::StartedGLThread();
    RunOnRenderThread(thread->GetMsgQueue(), [] {
        glGetError();
        glFlush();
    });
    EXPECT_TRUE(OffThreadCalls().empty());
    GLenum error = GL_NO_ERROR;
    std::thread([&error] {
        pthread_setname_np(pthread_self(), "no-context");
        glFlush();
        glGetError();
        // Kept from being a tail call, whose return address is the caller's caller's.
        error = glGetError();
    }).join();
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    const std::string from = " on thread \"no-context\" from " + ThisProgram();
    EXPECT_EQ(OffThreadCalls(), (std::vector<std::string>{"glFlush" + from + " (1 call)",
                                                           "glGetError" + from + " (2 calls)"}));
    KelvoGLWatch_ClearOffThreadCalls();
    EXPECT_TRUE(OffThreadCalls().empty());
}

TEST(GLWatchInterposer, ObjectsAreCountedPerKindUntilDeletedOrTheirContextIsLost) {
    auto thread = KelvoTesting::StartedGLThread();
    Kelvo::IGLMsgQueue* queue = thread->GetMsgQueue();
    const auto start = Live();
    GLuint textures[3] = {}, buffers[2] = {};
    const void* creator = nullptr;
    RunOnRenderThread(queue, [&] {
        glGenTextures(3, textures);
        glDeleteTextures(1, textures);
        glGenBuffers(2, buffers);
        glCreateProgram();
        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        glDeleteShader(shader);
        glDeleteShader(shader);  // deleting twice counts once
        // A pointer fetched by name is the wrapper, and counts as well.
        auto gen = reinterpret_cast<void (*)(GLsizei, GLuint*)>(eglGetProcAddress("glGenVertexArrays"));
        GLuint array = 0;
        gen(1, &array);
        creator = KelvoGLWatch_Creator(KELVO_GLWATCH_TEXTURE, textures[1]);
    });
    auto expected = start;
    expected[KELVO_GLWATCH_TEXTURE] += 2;
    expected[KELVO_GLWATCH_BUFFER] += 2;
    expected[KELVO_GLWATCH_PROGRAM] += 1;
    expected[KELVO_GLWATCH_VERTEX_ARRAY] += 1;
    EXPECT_EQ(Live(), expected);
    Dl_info info{};
    ASSERT_NE(dladdr(creator, &info), 0);
    EXPECT_EQ(info.dli_fname, ThisProgram());
    ASSERT_TRUE(KelvoStandIn::LoseContext(queue, true));
    EXPECT_EQ(Live(), start);
}

TEST(GLWatchInterposer, AnErrorACallerTookIsStillSeenOnce) {
    auto thread = KelvoTesting::StartedGLThread();
    unsigned seen = 0, again = 0, taken = 0;
    const void* caller = nullptr;
    RunOnRenderThread(thread->GetMsgQueue(), [&] {
        KelvoGLWatch_TakeSeenError(nullptr);
        glEnable(0);  // GL_INVALID_ENUM
        taken = glGetError();
        glBindBuffer(0, 0);  // a second error: the first stays the one seen
        glGetError();
        seen = KelvoGLWatch_TakeSeenError(&caller);
        again = KelvoGLWatch_TakeSeenError(nullptr);
    });
    EXPECT_EQ(taken, static_cast<unsigned>(GL_INVALID_ENUM));
    EXPECT_EQ(seen, static_cast<unsigned>(GL_INVALID_ENUM));
    EXPECT_EQ(again, 0u);
    Dl_info info{};
    ASSERT_NE(dladdr(caller, &info), 0);
    EXPECT_EQ(info.dli_fname, ThisProgram());
}

}  // namespace
