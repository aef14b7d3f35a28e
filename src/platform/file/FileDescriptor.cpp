/*
 * Keeps a descriptor with one owner through moves and closes, and writes whole buffers.
 */
#include "platform/file/FileDescriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace os {

// The header gives the number without fcntl.h; a platform where it differs fails to build here.
static_assert(kCurrentFolder == AT_FDCWD);

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, a self-move would close the descriptor and lose it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool FileDescriptor::Close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    // Cleared before the close, so that even after a failure the destructor does not close a
    // number that may since have been reused.
    m_fd = -1;
    return ::close(fd) == 0;
}

bool WriteAllTo(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked: if 4 of 10 go, the next round writes the other 6.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace os
