// GL plumbing shared by the stand-in renderer and graphics libraries when
// they are built with KELVO_STANDIN_GL. Not part of the platform contract:
// on a device the real libraries keep theirs to themselves.
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {
class IGLMsgQueue;
}

namespace KelvoStandIn {

enum class GLObjectKind { kTexture, kFramebuffer, kProgram, kBuffer, kVertexArray };

// [render thread] Reads glGetError after a group of calls; an error is logged
// with the operation named and counted (GLErrorCount). False on an error.
KELVO_EXPORT bool CheckGL(const char* operation);

// [render thread] Takes the GL errors still pending before a group of calls,
// so that CheckGL after the group sees only the group's own. They were left
// by whatever ran in the context before (another twin, a task): each is
// logged at error level and on stderr as "GL error 0x0502 left by the work
// before <operation>" and counted apart (LeftoverGLErrorCount), never as the
// group's failure. One glGetError when there is none.
KELVO_EXPORT void TakeLeftoverGLErrors(const char* operation);

// [render thread] Records that an object of kind was made (+1) or deleted
// (-1) in the current thread's context. What a context still holds when its
// thread ends goes with it and leaves the counts. Called where no context is
// current, it counts a GL error instead.
KELVO_EXPORT void CountGLObject(GLObjectKind kind, int delta);

// [any thread] True on the thread that runs queue's tasks, where its context
// is current.
KELVO_EXPORT bool IsRenderThreadOf(const Kelvo::IGLMsgQueue* queue);

// [render thread] Which context of this render thread is current: 1 for the
// first, one more each time LoseContext replaced it (0 on other threads).
// GL names are valid only in the context they were made in: an owner keeps
// the number beside a name and forgets a name of an earlier context instead
// of deleting it, since the same name may by then be another object's.
KELVO_EXPORT unsigned ContextGeneration();

// [render thread] Called by LoseContext on the render thread with the old
// context still current, just before it goes (after the loss was told,
// when it is told there): the graphics library saves what its textures hold
// there. One listener; set once, when that library loads.
KELVO_EXPORT void SetContextLossListener(void (*beforeLoss)());

// [any thread] True when queue is a render thread's of this library, whose
// tasks run with a GL context current; false for another library's queue.
KELVO_EXPORT bool IsGLQueue(const Kelvo::IGLMsgQueue* queue);

}  // namespace KelvoStandIn
