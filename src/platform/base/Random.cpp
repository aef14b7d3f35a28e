/*
 * Fills a buffer through the getrandom system call, looping because one call may deliver fewer
 * bytes than asked for.
 */
#include "platform/base/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace os {

bool RandomBytes(void* buffer, size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            // Interrupted by a signal with nothing delivered: p and size still hold, so ask again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace os
