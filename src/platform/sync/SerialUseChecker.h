// Asserts in debug builds that an object is used by one thread at a time: any
// thread may use it, one after another (each hand-over ordered by a post or a
// join), never two at once. For objects handed between threads, where a
// ThreadChecker would be too strict. Empty in release builds. Any thread.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>

#include "platform/sync/Sync.h"

namespace os {

#ifdef NDEBUG
class SerialUseChecker {
public:
    class Scope {
    public:
        explicit Scope(SerialUseChecker&) {}
    };
};
#else
class SerialUseChecker {
public:
    SerialUseChecker() = default;
    SerialUseChecker(const SerialUseChecker&) = delete;
    SerialUseChecker& operator=(const SerialUseChecker&) = delete;

    // Marks the object in use by the calling thread for its lifetime; asserts
    // that no other thread is using it. Nests on the same thread.
    class Scope {
    public:
        explicit Scope(SerialUseChecker& checker) : m_checker(checker) {
            uint64_t user = 0;
            const uint64_t self = CurrentThreadId();
            const bool claimed = m_checker.m_user.compare_exchange_strong(user, self);
            assert(claimed || user == self);
            (void)claimed;
            ++m_checker.m_depth;
        }
        ~Scope() {
            if (--m_checker.m_depth == 0) m_checker.m_user.store(0);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SerialUseChecker& m_checker;
    };

private:
    std::atomic<uint64_t> m_user{0};
    int m_depth = 0;  // only the thread that holds m_user touches it
};
#endif

}  // namespace os
