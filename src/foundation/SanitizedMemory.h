// Whether the build runs under AddressSanitizer or ThreadSanitizer. Memory
// caches and pools hand out plain allocations then, so a block used after it
// was freed, or by two threads at once, is still caught: a reused block would
// hide it.
#pragma once

namespace ZkTorvane {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedMemory = true;
#elif defined(__has_feature)
inline constexpr bool kSanitizedMemory =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool kSanitizedMemory = false;
#endif

}  // namespace ZkTorvane
