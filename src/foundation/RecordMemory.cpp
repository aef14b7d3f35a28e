#include "foundation/RecordMemory.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/SanitizedMemory.h"
#include "platform/sync/Mutex.h"

namespace ZkTorvane {
namespace {

constexpr size_t kGranule = CRecordPool::kGranule;
// A chunk holds records only (the allocator maps one this size apart from its
// heap), so a record shares its page with records alone.
constexpr size_t kChunkBytes = size_t{256} << 10;

constexpr size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

}  // namespace

CRecordPool::~CRecordPool() {
    os::MutexLock lock(m_mutex);
    for (void* chunk : m_chunks) std::free(chunk);
}

void* CRecordPool::Allocate(size_t size) {
    const size_t index = ClassOf(size);
    os::MutexLock lock(m_mutex);
    if (FreeBlock* block = m_free[index]) {
        m_free[index] = block->next;
        return block;
    }
    const size_t bytes = (index + 1) * kGranule;
    if (m_chunkLeft < bytes) {
        // The rest of the old chunk goes unused: less than kLargestRecord bytes.
        m_chunks.reserve(m_chunks.size() + 1);
        auto* chunk = static_cast<uint8_t*>(std::malloc(kChunkBytes));
        if (!chunk) throw std::bad_alloc();
        m_chunks.push_back(chunk);
        m_chunk = chunk;
        m_chunkLeft = kChunkBytes;
    }
    void* block = m_chunk;
    m_chunk += bytes;
    m_chunkLeft -= bytes;
    return block;
}

void CRecordPool::Free(void* block, size_t size) noexcept {
    auto* freed = static_cast<FreeBlock*>(block);
    const size_t index = ClassOf(size);
    os::MutexLock lock(m_mutex);
    freed->next = m_free[index];
    m_free[index] = freed;
}

namespace {

// Never destroyed: records may be freed by static destructors of any order.
// A sanitizer build never reaches it.
CRecordPool& Pool() {
    static CRecordPool* pool = new CRecordPool;
    return *pool;
}

bool FromPool(size_t size) { return !kSanitizedMemory && size <= kLargestRecord; }

}  // namespace

void* AllocateRecordMemory(size_t size) {
    return FromPool(size) ? Pool().Allocate(size) : ::operator new(size);
}

void* TryAllocateRecordMemory(size_t size) noexcept {
    try {
        return AllocateRecordMemory(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FreeRecordMemory(void* block, size_t size) noexcept {
    if (!block) return;
    if (FromPool(size)) {
        Pool().Free(block, size);
    } else {
        ::operator delete(block);
    }
}

}  // namespace ZkTorvane
