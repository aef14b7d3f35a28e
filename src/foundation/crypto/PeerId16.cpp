/*
 * Builds peer ids whose fallback is sixteen '0' characters rather than zero bytes, and hashes just
 * the leading part of the id through the routine shared with the 20-byte ids.
 */
#include "foundation/crypto/PeerId16.h"

#include "foundation/crypto/HashId20.h"

namespace ZkTorvane {

CPeerId16::CPeerId16() {
    std::memset(m_bytes, '0', kSize);
    m_hash = ComputeIdHash(m_bytes, kHashedSize);
}

// Delegating first means that an early return leaves the default id with its hash already
// computed.
CPeerId16::CPeerId16(const void* bytes, size_t length) : CPeerId16() {
    if (!bytes || length < kSize) return;
    std::memcpy(m_bytes, bytes, kSize);
    m_hash = ComputeIdHash(m_bytes, kHashedSize);
}

CPeerId16::CPeerId16(std::string_view text) : CPeerId16(text.data(), text.size()) {}

void CPeerId16::ToString(std::string* out) const {
    out->assign(reinterpret_cast<const char*>(m_bytes), kSize);
}

}  // namespace ZkTorvane
