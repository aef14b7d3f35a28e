// Ownership of a loaded shared library: FreeLibrary and a holder that frees the
// library when it goes out of scope.
#pragma once

#include <utility>

#include "platform/Module.h"

namespace os {

// Drops one load reference of a library from LoadLibrary; false for null or when
// the loader refuses.
bool FreeLibrary(HMODULE module);

// Holds one load reference of a library and frees it on destruction.
class ModuleHandle final {
public:
    ModuleHandle() = default;
    explicit ModuleHandle(HMODULE module) : m_module(module) {}
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;
    ModuleHandle(ModuleHandle&& other) noexcept
        : m_module(std::exchange(other.m_module, nullptr)) {}
    ModuleHandle& operator=(ModuleHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_module, nullptr));
        return *this;
    }
    ~ModuleHandle() { Reset(); }

    explicit operator bool() const { return m_module != nullptr; }
    void* GetProcAddress(const char* name) const { return os::GetProcAddress(m_module, name); }
    void Reset(HMODULE module = nullptr) {
        if (m_module) FreeLibrary(m_module);
        m_module = module;
    }

private:
    HMODULE m_module = nullptr;
};

}  // namespace os
