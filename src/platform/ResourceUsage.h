// What the calling process has used so far, for benchmarks and tools that
// measure how memory grows with the work, and how its heap is kept. Any thread.
#pragma once

#include <cstdint>

namespace os {

// The process's peak resident set size in bytes; 0 when it cannot be read.
uint64_t PeakResidentBytes();
// The process's resident set size now, in bytes; 0 when it cannot be read.
uint64_t ResidentBytes();
// The heap bytes the process holds now (allocated and not freed): what its
// objects cost, whatever the allocator keeps of what they freed.
uint64_t HeapBytesInUse();

// With keep, the allocator keeps the freed top of its heap instead of handing it
// back to the system (as it comes to do by itself in a long-running process), so
// memory freed and allocated again costs no page faults; without, its start-up
// default.
void KeepFreedHeap(bool keep);
// Hands the free pages of the heap back to the system, also those between blocks
// still in use, which the allocator keeps resident by itself. Costs a walk of
// the heap's free lists: for after a large release, not for every free.
void ReleaseFreeHeap();

}  // namespace os
