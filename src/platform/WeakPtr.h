// A weak reference to an object that a call-out may delete: the owner keeps a
// WeakPtrFactory as its last member (so it is the first to go), hands out
// WeakPtrs, and code that calls out while holding `this` checks the WeakPtr
// afterwards instead of touching a freed object. Single-threaded: weak pointers
// are made, checked and invalidated on the owner's thread.
#pragma once

#include <cassert>
#include <memory>

#include "platform/sync/ThreadChecker.h"

namespace os {

namespace internal {
// Shared between a factory and its weak pointers; cleared when the owner goes.
struct WeakFlag {
    bool valid = true;
    ThreadChecker threadChecker;
};
}  // namespace internal

template <class T>
class WeakPtrFactory;

template <class T>
class WeakPtr {
public:
    WeakPtr() = default;

    // The object, or null once it is gone. Owner's thread.
    T* get() const {
        if (!m_flag) return nullptr;
        ZK_ASSERT_THREAD(m_flag->threadChecker);
        return m_flag->valid ? m_object : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* object = get();
        assert(object);
        return object;
    }

private:
    friend class WeakPtrFactory<T>;
    WeakPtr(std::shared_ptr<const internal::WeakFlag> flag, T* object)
        : m_flag(std::move(flag)), m_object(object) {}

    std::shared_ptr<const internal::WeakFlag> m_flag;
    T* m_object = nullptr;
};

template <class T>
class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner) : m_owner(owner) {}
    ~WeakPtrFactory() { InvalidateWeakPtrs(); }
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    // A weak pointer to the owner. Owner's thread.
    WeakPtr<T> GetWeakPtr() {
        if (!m_flag) m_flag = std::make_shared<internal::WeakFlag>();
        ZK_ASSERT_THREAD(m_flag->threadChecker);
        return WeakPtr<T>(m_flag, m_owner);
    }
    // Every weak pointer handed out so far answers null from now on.
    void InvalidateWeakPtrs() {
        if (!m_flag) return;
        ZK_ASSERT_THREAD(m_flag->threadChecker);
        m_flag->valid = false;
        m_flag.reset();
    }
    bool HasWeakPtrs() const { return m_flag && m_flag.use_count() > 1; }

private:
    T* const m_owner;
    std::shared_ptr<internal::WeakFlag> m_flag;
};

}  // namespace os
