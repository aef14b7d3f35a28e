// 20-byte ids exchanged with the engine and peers (content id CID, GCID,
// BitTorrent info hash), with a cached hash for hash tables. The all-zero id
// stands for an id that has not been received. A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace ZkTorvane {

// h = 1, then h = h * 31 + byte over the bytes (32-bit wrap-around), made
// non-negative: a value whose signed form is negative is negated, and the one
// value without a positive counterpart (0x80000000) maps to 0x7FFFFFFF.
uint32_t ComputeIdHash(const uint8_t* bytes, size_t count);

class CHashId20 {
public:
    static constexpr size_t kSize = 20;

    // The all-zero id.
    CHashId20();
    // The first 20 bytes and their hash; the all-zero id for a null pointer or
    // fewer than 20 bytes.
    CHashId20(const void* bytes, size_t length);

    // 40 upper-case hexadecimal digits, two per byte in byte order.
    void ToHexString(std::string* out) const;

    const uint8_t* Data() const { return m_bytes; }
    uint32_t GetHash() const { return m_hash; }
    bool IsZero() const;
    // The cached hash of a 20-byte id; 0 for null.
    static uint32_t ComputeHash(const uint8_t* bytes);

    friend bool operator==(const CHashId20& a, const CHashId20& b) {
        return std::memcmp(a.m_bytes, b.m_bytes, kSize) == 0;
    }

private:
    uint8_t m_bytes[kSize];
    uint32_t m_hash;
};

}  // namespace ZkTorvane

template <>
struct std::hash<ZkTorvane::CHashId20> {
    size_t operator()(const ZkTorvane::CHashId20& id) const noexcept { return id.GetHash(); }
};
