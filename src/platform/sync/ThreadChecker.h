// Asserts in debug builds that an object is used on the thread that made it; an
// empty object that answers true in release builds.
#pragma once

#include <cassert>
#include <cstdint>

#include "platform/sync/Sync.h"

namespace os {

#ifdef NDEBUG
class ThreadChecker {
public:
    bool CalledOnValidThread() const { return true; }
    void DetachFromThread() {}
};
#else
class ThreadChecker {
public:
    ThreadChecker() : m_owner(CurrentThreadId()) {}
    bool CalledOnValidThread() const { return CurrentThreadId() == m_owner; }
    // Moves ownership to the calling thread (for objects built on one thread, used on another).
    void DetachFromThread() { m_owner = CurrentThreadId(); }

private:
    uint64_t m_owner;
};
#endif

}  // namespace os

#define ZK_ASSERT_THREAD(checker) assert((checker).CalledOnValidThread())
