// Memory for commands. Commands come and go in bursts (each made by a submitter
// and deleted by its completion), far more than the allocator's own per-thread
// cache keeps and in sizes above its fast bins, and between bursts it hands the
// freed top of its heap back to the system, so the next burst would fault its
// pages in again. So each thread keeps the command blocks it freed, by size class,
// for its next commands: as many as its own commands ever had out at once, so a
// burst reuses the memory of the last one, within bounds; once the thread is idle
// it gives back what it keeps above its floor. Blocks are whole cache
// lines, aligned to one, so the command the worker is writing never shares a line
// with the next one the submitter makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace ZkTorvane {

// Freed blocks by 64-byte size class. It keeps as many bytes as its own
// allocations ever had out at once, at least `leastBytes` and at most `mostBytes`;
// what it cannot keep goes back to the global allocator. Blocks allocated
// elsewhere raise nothing, so a thread that only frees others' commands keeps
// no more than the floor. One thread's, unsynchronised.
class CCommandBlockCache final {
public:
    static constexpr size_t kBlockAlignment = 64;
    // Larger blocks are never kept.
    static constexpr size_t kLargestKeptBlock = 1024;

    // REQUIRES: leastBytes <= mostBytes.
    CCommandBlockCache(size_t leastBytes, size_t mostBytes)
        : m_least(leastBytes), m_most(mostBytes) {}
    CCommandBlockCache(const CCommandBlockCache&) = delete;
    CCommandBlockCache& operator=(const CCommandBlockCache&) = delete;
    ~CCommandBlockCache();

    // A block of at least size bytes, aligned to kBlockAlignment; throws
    // std::bad_alloc as operator new does.
    void* Allocate(size_t size);
    // REQUIRES: block came from Allocate or AllocateUncached with the same size.
    void Free(void* block, size_t size) noexcept;
    size_t KeptBytes() const { return m_keptBytes; }
    // What it may keep now: its floor, raised to the most its allocations had out.
    size_t Capacity() const;
    // Called now and then: once `quietCalls` calls in a row found nothing
    // allocated since the call before (the burst is over), frees what it keeps
    // above its floor or what is out now and forgets the burst's peak, so only a
    // new burst raises what it keeps again. Answers the bytes it freed.
    size_t ReleaseIfIdle(uint32_t quietCalls) noexcept;

    // The global allocator's side, which every block comes from and goes back to.
    static void* AllocateUncached(size_t size);
    static void FreeUncached(void* block) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr size_t kClasses = kLargestKeptBlock / kBlockAlignment;

    FreeBlock* m_lists[kClasses] = {};
    size_t m_keptBytes = 0;
    // Bytes handed out by Allocate less those freed here (as far as they go), and
    // the most that ever were.
    size_t m_outBytes = 0;
    size_t m_peakOutBytes = 0;
    // Allocations so far, their count at the last ReleaseIfIdle, and the calls
    // in a row that found none since the one before.
    uint64_t m_allocations = 0;
    uint64_t m_allocationsAtCheck = 0;
    uint32_t m_quietCalls = 0;
    const size_t m_least;
    const size_t m_most;
    bool m_destroyed = false;  // a thread's cache is never used once destroyed
};

// The calling thread's cache; a thread that has begun to exit uses the global
// allocator. Any thread, in any mix (a block may be freed on another thread).
void* AllocateCommandMemory(size_t size);
// Null where AllocateCommandMemory would throw.
void* TryAllocateCommandMemory(size_t size) noexcept;
void FreeCommandMemory(void* block, size_t size) noexcept;
// For an alignment beyond a block's: straight from and back to the global allocator.
void* AllocateCommandMemory(size_t size, std::align_val_t alignment);
void FreeCommandMemory(void* block, size_t size, std::align_val_t alignment) noexcept;
// Without the size: straight back to the global allocator.
void FreeCommandMemoryUnsized(void* block) noexcept;
// The calling thread's cache's ReleaseIfIdle (0 once it is gone).
size_t ReleaseIdleCommandMemory(uint32_t quietCalls) noexcept;

}  // namespace ZkTorvane
