/*
 * Reads memory figures from getrusage, procfs and the allocator, and adjusts when the allocator
 * returns freed memory to the system.
 */
#include "platform/ResourceUsage.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace os {

uint64_t PeakResidentBytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
}

uint64_t HeapBytesInUse() { return static_cast<uint64_t>(mallinfo2().uordblks); }

uint64_t ResidentBytes() {
    // statm: total program size, then resident pages.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    const long page = sysconf(_SC_PAGESIZE);
    // Both fields must parse, since resident is the second; 500 pages of 4096 bytes give 2048000.
    if (read != 2 || page <= 0) return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page);
}

void KeepFreedHeap(bool keep) {
    constexpr int kDefaultTrimThreshold = 128 * 1024;
    constexpr int kKeptTrimThreshold = 1 << 30;
    // Setting this threshold, to either value, also turns off glibc's own dynamic adjustment of
    // it.
    mallopt(M_TRIM_THRESHOLD, keep ? kKeptTrimThreshold : kDefaultTrimThreshold);
}

void ReleaseFreeHeap() { (void)malloc_trim(0); }

}  // namespace os
