#include "platform/file/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace os {

static_assert(kCurrentFolder == AT_FDCWD);

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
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
    m_fd = -1;
    return ::close(fd) == 0;
}

}  // namespace os
