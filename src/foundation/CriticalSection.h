// A recursive lock, entered and left by hand where a scope does not fit.
#pragma once

#include <mutex>

namespace zk::win32::multithread {

class critical_section {
public:
    critical_section() = default;
    virtual ~critical_section() = default;
    critical_section(const critical_section&) = delete;
    critical_section& operator=(const critical_section&) = delete;
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace zk::win32::multithread

namespace zk::win32 {
using multithread::critical_section;
}
