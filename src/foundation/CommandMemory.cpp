#include "foundation/CommandMemory.h"

#include <new>
#include <utility>

namespace ZkTorvane {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// What one thread keeps at most: a burst of about 20,000 commands of a few cache
// lines each. Under AddressSanitizer nothing is kept, so a command used after its
// deletion is still caught (a reused block would hide it).
constexpr size_t kThreadCacheBytes = kAddressSanitizer ? 0 : size_t{4} << 20;

constexpr size_t RoundUp(size_t size) {
    const size_t a = CCommandBlockCache::kBlockAlignment;
    return size == 0 ? a : (size + a - 1) / a * a;
}

// Trivially destructible, so it stays readable while the thread's other
// thread-local objects are destroyed (a command may be deleted by one of them).
thread_local bool t_cacheGone = false;

struct ThreadCache {
    CCommandBlockCache cache{kThreadCacheBytes};
    ~ThreadCache() { t_cacheGone = true; }  // the cache's blocks go after this body
};
thread_local ThreadCache t_cache;

}  // namespace

CCommandBlockCache::~CCommandBlockCache() {
    for (FreeBlock*& list : m_lists) {
        while (list) FreeUncached(std::exchange(list, list->next));
    }
}

void* CCommandBlockCache::Allocate(size_t size) {
    const size_t rounded = RoundUp(size);
    if (rounded <= kLargestKeptBlock) {
        FreeBlock*& list = m_lists[rounded / kBlockAlignment - 1];
        if (list) {
            m_keptBytes -= rounded;
            return std::exchange(list, list->next);
        }
    }
    return AllocateUncached(rounded);
}

void CCommandBlockCache::Free(void* block, size_t size) noexcept {
    if (!block) return;
    const size_t rounded = RoundUp(size);
    if (rounded > kLargestKeptBlock || m_keptBytes + rounded > m_capacity) {
        FreeUncached(block);
        return;
    }
    FreeBlock*& list = m_lists[rounded / kBlockAlignment - 1];
    list = new (block) FreeBlock{list};
    m_keptBytes += rounded;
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

void FreeCommandMemoryUnsized(void* block) noexcept { CCommandBlockCache::FreeUncached(block); }

}  // namespace ZkTorvane
