// The render thread's OpenGL ES 3 context (KELVO_STANDIN_GL builds only).
#pragma once

#include <string>

namespace KelvoStandIn {

// [render thread] Made when the thread starts and current on it until End().
class GLContext {
public:
    // Logs the GL vendor and renderer, or why there is no context (false).
    bool Make(const std::string& threadName);
    // Releases the context; objects still in it go with it.
    void End();
    // A new context made current in place of this one, which is destroyed
    // with its objects; ContextGeneration() counts up. False (the old one
    // kept current) when no new one can be made.
    bool Replace();

private:
    void* mContext = nullptr;  // EGLContext
    void* mConfig = nullptr;   // EGLConfig it was made with
};

}  // namespace KelvoStandIn
