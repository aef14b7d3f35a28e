// What the calling process has used so far, for benchmarks and tools that
// measure how memory grows with the work. Any thread.
#pragma once

#include <cstdint>

namespace os {

// The process's peak resident set size in bytes; 0 when it cannot be read.
uint64_t PeakResidentBytes();

}  // namespace os
