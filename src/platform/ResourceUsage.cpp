#include "platform/ResourceUsage.h"

#include <malloc.h>
#include <sys/resource.h>

namespace os {

uint64_t PeakResidentBytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
}

void KeepFreedHeap(bool keep) {
    constexpr int kDefaultTrimThreshold = 128 * 1024;
    constexpr int kKeptTrimThreshold = 1 << 30;
    mallopt(M_TRIM_THRESHOLD, keep ? kKeptTrimThreshold : kDefaultTrimThreshold);
}

}  // namespace os
