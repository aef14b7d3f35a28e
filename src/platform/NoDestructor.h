// A value built on first use and never destroyed, for process-wide registries and
// statics: a thread that still posts, logs or looks something up while the process
// exits finds it whole, because no static destructor runs under it. Any thread.
#pragma once

#include <new>
#include <utility>

namespace os {

template <class T>
class NoDestructor {
public:
    template <class... Args>
    explicit NoDestructor(Args&&... args) {
        new (m_storage) T(std::forward<Args>(args)...);
    }
    // The value is left in place on purpose: see above.
    ~NoDestructor() = default;
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T& operator*() { return *get(); }
    T* operator->() { return get(); }
    T* get() { return std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace os
