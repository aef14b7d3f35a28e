// Memory for small records that live as long as their tasks: a task's basic
// and its entries in the keeper and in the views' lists. They are made in
// bursts beside far larger short-lived objects (task objects, commands, script
// values); taken from the common heap, each would keep a page of those pinned
// once they are freed, so a process that created many tasks could give almost
// nothing back. Here they come from chunks of their own, by 16-byte size class,
// and a freed block serves the next record of its class; chunks are never
// given back. Blocks above kLargestRecord, and every block in a sanitizer
// build (whose checks must see each record), come from the global allocator.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/sync/Mutex.h"

namespace ZkTorvane {

inline constexpr size_t kLargestRecord = 256;

// Blocks of at most kLargestRecord bytes by size class, carved from chunks it
// gives back only when it goes; a freed block serves the next allocation of
// its class.
class CRecordPool final {
public:
    static constexpr size_t kGranule = alignof(std::max_align_t);

    CRecordPool() = default;
    ~CRecordPool();
    CRecordPool(const CRecordPool&) = delete;
    CRecordPool& operator=(const CRecordPool&) = delete;

    // REQUIRES: size <= kLargestRecord. Throws std::bad_alloc as operator new does.
    void* Allocate(size_t size);
    // REQUIRES: block came from Allocate with a size of the same class.
    void Free(void* block, size_t size) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr size_t kClasses = kLargestRecord / kGranule;

    os::Mutex m_mutex;
    FreeBlock* m_free[kClasses] GUARDED_BY(m_mutex) = {};
    std::vector<void*> m_chunks GUARDED_BY(m_mutex);
    uint8_t* m_chunk GUARDED_BY(m_mutex) = nullptr;
    size_t m_chunkLeft GUARDED_BY(m_mutex) = 0;
};

// A block of at least size bytes, aligned as operator new aligns; throws
// std::bad_alloc as it does.
void* AllocateRecordMemory(size_t size);
// Null where AllocateRecordMemory would throw.
void* TryAllocateRecordMemory(size_t size) noexcept;
// REQUIRES: block came from AllocateRecordMemory with the same size.
void FreeRecordMemory(void* block, size_t size) noexcept;

// A record type derives from this to live in record memory (a type aligned
// beyond the default must not).
struct CRecordMemoryObject {
    static void* operator new(size_t size) { return AllocateRecordMemory(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept {
        return TryAllocateRecordMemory(size);
    }
    static void operator delete(void* block, size_t size) noexcept {
        FreeRecordMemory(block, size);
    }
};

// The standard allocator's face of record memory, for the nodes of node-based
// containers (a vector's array, or any other allocation of several elements,
// goes to the global allocator).
template <class T>
class CRecordAllocator {
public:
    using value_type = T;
    CRecordAllocator() = default;
    template <class U>
    CRecordAllocator(const CRecordAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n == 1) return static_cast<T*>(AllocateRecordMemory(sizeof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1) {
            FreeRecordMemory(p, sizeof(T));
        } else {
            ::operator delete(p);
        }
    }
    template <class U>
    bool operator==(const CRecordAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace ZkTorvane
