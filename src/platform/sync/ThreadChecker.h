// Asserts in debug builds that an object is used on the thread that made it; an
// empty object that answers true in release builds. The checker is a clang
// capability: fields GUARDED_BY it may be touched only where ZK_ASSERT_THREAD
// (or a REQUIRES on the function) says the owning thread runs, and the lint
// build checks that in every build type.
#pragma once

#include <cassert>
#include <cstdint>

#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace os {

#ifdef NDEBUG
class CAPABILITY("thread") ThreadChecker {
public:
    bool CalledOnValidThread() const { return true; }
    // Nothing at run time; tells the analysis the thread is held.
    void AssertOnValidThread() const ASSERT_CAPABILITY(this) {}
    void DetachFromThread() {}
};
#else
class CAPABILITY("thread") ThreadChecker {
public:
    ThreadChecker() : m_owner(CurrentThreadId()) {}
    bool CalledOnValidThread() const { return CurrentThreadId() == m_owner; }
    // Asserts the caller runs on the owning thread; the analysis then takes the
    // thread as held for the rest of the scope.
    void AssertOnValidThread() const ASSERT_CAPABILITY(this) { assert(CalledOnValidThread()); }
    // Moves ownership to the calling thread (for objects built on one thread, used on another).
    void DetachFromThread() { m_owner = CurrentThreadId(); }

private:
    uint64_t m_owner;
};
#endif

}  // namespace os

#define ZK_ASSERT_THREAD(checker) (checker).AssertOnValidThread()
