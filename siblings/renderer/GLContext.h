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

private:
    void* mContext = nullptr;  // EGLContext
};

}  // namespace KelvoStandIn
