// What libKelvoGLWatch.so, the GL interposer the pen check preloads into the
// process it drives a pen in, has seen. The pen check's natives
// (libKelvoPenCheckGL, GLWatchNatives.cpp) find these functions with
// dlsym(RTLD_DEFAULT, ...), so that a process without the preload reports
// the watch unavailable instead of failing to load. How it works and what it
// cannot see: README.md beside this header.
//
// [any thread] unless tagged; nothing returned needs freeing.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The kinds of GL object counted, in this order.
enum KelvoGLWatchKind {
    KELVO_GLWATCH_TEXTURE,
    KELVO_GLWATCH_FRAMEBUFFER,
    KELVO_GLWATCH_RENDERBUFFER,
    KELVO_GLWATCH_PROGRAM,
    KELVO_GLWATCH_SHADER,
    KELVO_GLWATCH_BUFFER,
    KELVO_GLWATCH_VERTEX_ARRAY,
    KELVO_GLWATCH_KINDS
};

// 1 for this interface; the symbol's presence says the interposer is loaded.
int KelvoGLWatch_Version(void);

// Objects made and not deleted, per kind, over the contexts not destroyed.
void KelvoGLWatch_LiveObjects(int counts[KELVO_GLWATCH_KINDS]);

// [render thread] The return address of the call that made object name of
// kind in the calling thread's current context; null when unknown (made
// before the preload, or not made at all).
const void* KelvoGLWatch_Creator(int kind, unsigned name);

// GL calls made on a thread with no current context, one record per
// function and calling library: "glGetError on thread \"name\" from
// /path/libX.so (3 calls)". Index from 0; the text is cut to size; false
// past the last record.
int KelvoGLWatch_OffThreadCallCount(void);
int KelvoGLWatch_OffThreadCall(int index, char* text, int size);
void KelvoGLWatch_ClearOffThreadCalls(void);

// [render thread] The first error glGetError handed anyone on this thread
// since the last take (0 if none) and the return address of that call.
unsigned KelvoGLWatch_TakeSeenError(const void** caller);

// Texture units ever selected with glActiveTexture, a bit each (unit 0
// always); units past 31 are not told apart.
unsigned KelvoGLWatch_UsedTextureUnits(void);

// [render thread] Return address of the last glViewport on this thread.
const void* KelvoGLWatch_LastViewportCaller(void);

#ifdef __cplusplus
}
#endif
