// One protocol's proxy settings as the proxy readers hand them to the kernel's
// proxy objects. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace ZkTorvane {

constexpr uint32_t kProxyTypeNone = 0;
constexpr uint32_t kProxyTypeSocks = 1;
constexpr uint32_t kProxyTypeHttp = 2;
constexpr uint32_t kProxyTypeFtp = 3;

struct CProxyRecord {
    uint32_t type = kProxyTypeNone;
    std::u16string server;
    uint16_t port = 0;
    std::u16string user;
    std::u16string password;

    // Type and port 0, the three texts empty.
    void Clear() { *this = CProxyRecord(); }
    friend bool operator==(const CProxyRecord&, const CProxyRecord&) = default;
};

}  // namespace ZkTorvane
