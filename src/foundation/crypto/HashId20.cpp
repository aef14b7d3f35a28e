/*
 * Runs the id bytes through one polynomial hash that is constexpr, so the hash of the all-zero id
 * is fixed at compile time while ids built from input hash themselves once in their constructor.
 */
#include "foundation/crypto/HashId20.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t HashOf(const uint8_t* bytes, size_t count) {
    // Starting at 1 makes the length count even for zero bytes: one zero byte gives 31, two give
    // 961.
    uint32_t h = 1;
    for (size_t i = 0; i < count; ++i) h = h * 31u + bytes[i];
    // Negating in unsigned arithmetic: abs() of INT_MIN would overflow.
    if (h & 0x80000000u) h = h == 0x80000000u ? 0x7FFFFFFFu : 0u - h;
    return h;
}

constexpr uint32_t ZeroIdHash() {
    uint8_t zero[CHashId20::kSize] = {};
    return HashOf(zero, CHashId20::kSize);
}

// Computed once: every all-zero id carries it, so equal ids hash equally.
constexpr uint32_t kZeroIdHash = ZeroIdHash();

}  // namespace

uint32_t ComputeIdHash(const uint8_t* bytes, size_t count) { return HashOf(bytes, count); }

CHashId20::CHashId20() : m_bytes{}, m_hash(kZeroIdHash) {}

CHashId20::CHashId20(const void* bytes, size_t length) : m_bytes{}, m_hash(kZeroIdHash) {
    // The initializers have already set the zero id and its matching hash, so returning here
    // leaves a complete value.
    if (!bytes || length < kSize) return;
    std::memcpy(m_bytes, bytes, kSize);
    m_hash = HashOf(m_bytes, kSize);
}

void CHashId20::ToHexString(std::string* out) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Sized up front because the loop writes by index; earlier content is overwritten.
    out->resize(kSize * 2);
    for (size_t i = 0; i < kSize; ++i) {
        (*out)[2 * i] = kDigits[m_bytes[i] >> 4];
        (*out)[2 * i + 1] = kDigits[m_bytes[i] & 0x0F];
    }
}

bool CHashId20::IsZero() const {
    for (uint8_t b : m_bytes) {
        if (b != 0) return false;
    }
    return true;
}

uint32_t CHashId20::ComputeHash(const uint8_t* bytes) { return bytes ? HashOf(bytes, kSize) : 0; }

}  // namespace ZkTorvane
