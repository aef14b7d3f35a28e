// Builds an engine record and its arrays in one block: the fixed part first, the
// arrays after it, each reached through a 32-bit offset from the block's start.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace te {

class RecordBuilder {
public:
    explicit RecordBuilder(size_t fixedSize) : m_bytes(fixedSize, 0) {}

    // Appends bytes and answers their offset (0 for nothing appended).
    uint32_t Append(const void* data, size_t size) {
        if (size == 0) return 0;
        const size_t offset = m_bytes.size();
        m_bytes.resize(offset + size);
        std::memcpy(m_bytes.data() + offset, data, size);
        return uint32_t(offset);
    }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }

    // A malloc'd block: the fixed part from `fixed`, then the arrays. Null when
    // the block cannot be allocated.
    template <class T>
    T* Finish(const T& fixed) {
        std::memcpy(m_bytes.data(), &fixed, sizeof(T));
        void* block = std::malloc(m_bytes.size());
        if (!block) return nullptr;
        std::memcpy(block, m_bytes.data(), m_bytes.size());
        return static_cast<T*>(block);
    }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace te
