// Locks of the base library.
//
// CriticalSection(true) may be taken again by the thread that holds it
// (recursive), CriticalSection(false) may not. AutoCriticalSection holds a lock
// for its own lifetime; the named form also records the holder's function and
// line, which the stand-in keeps for inspection. A null lock locks nothing.
// [any thread]
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT CriticalSection {
public:
    explicit CriticalSection(bool recursive);
    ~CriticalSection();

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();
    bool IsRecursive() const { return mRecursive; }

private:
    void* mImpl;  // owned
    bool mRecursive;
};

class KELVO_EXPORT AutoCriticalSection {
public:
    explicit AutoCriticalSection(CriticalSection* lock);
    AutoCriticalSection(CriticalSection* lock, const char* function, int line);
    ~AutoCriticalSection();

    AutoCriticalSection(const AutoCriticalSection&) = delete;
    AutoCriticalSection& operator=(const AutoCriticalSection&) = delete;

private:
    CriticalSection* mLock;  // not owned
};

}  // namespace Kelvo
