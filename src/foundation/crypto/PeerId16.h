// The 16-character peer id that identifies this client to peers, with a cached
// hash over its first 12 characters. A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ZkTorvane {

class CPeerId16 {
public:
    static constexpr size_t kSize = 16;
    // Characters the hash covers.
    static constexpr size_t kHashedSize = 12;

    // "0000000000000000".
    CPeerId16();
    // The first 16 bytes and their hash; the default id for a null pointer or
    // fewer than 16 bytes.
    CPeerId16(const void* bytes, size_t length);
    // The first 16 characters; the default id for a shorter string.
    explicit CPeerId16(std::string_view text);

    // The 16 bytes as a string of length 16.
    void ToString(std::string* out) const;

    uint32_t GetHash() const { return m_hash; }

    friend bool operator==(const CPeerId16& a, const CPeerId16& b) {
        return std::memcmp(a.m_bytes, b.m_bytes, kSize) == 0;
    }

private:
    uint8_t m_bytes[kSize];
    uint32_t m_hash;
};

}  // namespace ZkTorvane
