#include "foundation/command/CommandMemory.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

#include "foundation/SanitizedMemory.h"

namespace ZkTorvane {
namespace {

// What one thread keeps: at least a burst of about 20,000 commands of a few cache
// lines each, at most a burst of about a million. Under AddressSanitizer and
// ThreadSanitizer nothing is kept, so a command used after its deletion, or by
// another thread while it is deleted, is still caught (a reused block would hide it).
constexpr size_t kThreadCacheLeastBytes = kSanitizedMemory ? 0 : size_t{4} << 20;
constexpr size_t kThreadCacheMostBytes = kSanitizedMemory ? 0 : size_t{256} << 20;

constexpr size_t RoundUp(size_t size) {
    const size_t a = CCommandBlockCache::kBlockAlignment;
    return size == 0 ? a : (size + a - 1) / a * a;
}

// Trivially destructible, so it stays readable while the thread's other
// thread-local objects are destroyed (a command may be deleted by one of them).
thread_local bool t_cacheGone = false;

struct ThreadCache {
    CCommandBlockCache cache{kThreadCacheLeastBytes, kThreadCacheMostBytes};
    ~ThreadCache() { t_cacheGone = true; }  // the cache's blocks go after this body
};
thread_local ThreadCache t_cache;

}  // namespace

CCommandBlockCache::~CCommandBlockCache() {
    for (FreeBlock*& list : m_lists) {
        while (list) FreeUncached(std::exchange(list, list->next));
    }
    m_keptBytes = 0;
    m_destroyed = true;
}

size_t CCommandBlockCache::Capacity() const { return std::clamp(m_peakOutBytes, m_least, m_most); }

void* CCommandBlockCache::Allocate(size_t size) {
    assert(!m_destroyed);
    const size_t rounded = RoundUp(size);
    if (rounded > kLargestKeptBlock) return AllocateUncached(rounded);
    FreeBlock*& list = m_lists[rounded / kBlockAlignment - 1];
    void* block = nullptr;
    if (list) {
        block = std::exchange(list, list->next);
        m_keptBytes -= rounded;
    } else {
        block = AllocateUncached(rounded);
    }
    ++m_allocations;
    m_outBytes += rounded;
    m_peakOutBytes = std::max(m_peakOutBytes, m_outBytes);
    return block;
}

void CCommandBlockCache::Free(void* block, size_t size) noexcept {
    assert(!m_destroyed);
    if (!block) return;
    const size_t rounded = RoundUp(size);
    if (rounded > kLargestKeptBlock) {
        FreeUncached(block);
        return;
    }
    m_outBytes -= std::min(m_outBytes, rounded);
    if (m_keptBytes + rounded > Capacity()) {
        FreeUncached(block);
        return;
    }
    FreeBlock*& list = m_lists[rounded / kBlockAlignment - 1];
    list = new (block) FreeBlock{list};
    m_keptBytes += rounded;
}

size_t CCommandBlockCache::ReleaseIfIdle(uint32_t quietCalls) noexcept {
    assert(!m_destroyed);
    m_quietCalls = m_allocations == m_allocationsAtCheck ? m_quietCalls + 1 : 0;
    m_allocationsAtCheck = m_allocations;
    if (m_quietCalls < quietCalls) return 0;
    m_peakOutBytes = m_outBytes;
    size_t freed = 0;
    for (size_t i = 0; i < kClasses && m_keptBytes > Capacity(); ++i) {
        const size_t size = (i + 1) * kBlockAlignment;
        FreeBlock*& list = m_lists[i];
        while (list && m_keptBytes > Capacity()) {
            FreeUncached(std::exchange(list, list->next));
            m_keptBytes -= size;
            freed += size;
        }
    }
    return freed;
}

void* CCommandBlockCache::AllocateUncached(size_t size) {
    return ::operator new (RoundUp(size), std::align_val_t{kBlockAlignment});
}

void CCommandBlockCache::FreeUncached(void* block) noexcept {
    ::operator delete (block, std::align_val_t{kBlockAlignment});
}

void* AllocateCommandMemory(size_t size) {
    if (t_cacheGone) return CCommandBlockCache::AllocateUncached(size);
    return t_cache.cache.Allocate(size);
}

void* TryAllocateCommandMemory(size_t size) noexcept {
    try {
        return AllocateCommandMemory(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FreeCommandMemory(void* block, size_t size) noexcept {
    if (t_cacheGone) {
        CCommandBlockCache::FreeUncached(block);
        return;
    }
    t_cache.cache.Free(block, size);
}

void* AllocateCommandMemory(size_t size, std::align_val_t alignment) {
    if (static_cast<size_t>(alignment) <= CCommandBlockCache::kBlockAlignment)
        return AllocateCommandMemory(size);
    return ::operator new(size, alignment);
}

void FreeCommandMemory(void* block, size_t size, std::align_val_t alignment) noexcept {
    if (static_cast<size_t>(alignment) <= CCommandBlockCache::kBlockAlignment) {
        FreeCommandMemory(block, size);
        return;
    }
    ::operator delete(block, alignment);
}

void FreeCommandMemoryUnsized(void* block) noexcept { CCommandBlockCache::FreeUncached(block); }

size_t ReleaseIdleCommandMemory(uint32_t quietCalls) noexcept {
    return t_cacheGone ? 0 : t_cache.cache.ReleaseIfIdle(quietCalls);
}

}  // namespace ZkTorvane
