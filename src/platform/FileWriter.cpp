#include "platform/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/NativePath.h"

namespace os {

bool FileWriter::Create(std::u16string_view path, Mode mode) {
    (void)Close();
    m_nativePath.clear();
    if (path.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    auto native = NativePathOrFail(path);
    if (!native) return false;
    // O_NONBLOCK: a FIFO without a reader fails at once instead of blocking the job.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (mode == Mode::kCreateNew ? O_EXCL : O_TRUNC);
    const int fd = ::open(native->c_str(), flags, 0666);
    if (fd < 0) {
        // ELOOP: O_NOFOLLOW met a link; EISDIR: a folder; ENXIO: a FIFO. The name is taken.
        if (errno == EEXIST || errno == ELOOP || errno == EISDIR || errno == ENXIO) {
            SetLastError(kErrorFileExists);
        } else {
            SetLastErrorFromErrno(errno);
        }
        return false;
    }
    // Checked on the descriptor: only a regular file is written, and so only a
    // regular file is ever removed by Discard (never a device or FIFO replaced).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(kErrorFileExists);
        return false;
    }
    m_fd = fd;
    m_nativePath = std::move(*native);
    return true;
}

bool FileWriter::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastErrorFromErrno(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileWriter::Close() {
    if (m_fd < 0) return true;
    // close reports a write error that the file system only noticed late (NFS, quota).
    const bool closed = ::close(m_fd) == 0;
    if (!closed) SetLastErrorFromErrno(errno);
    m_fd = -1;
    return closed;
}

void FileWriter::Discard() {
    if (m_nativePath.empty()) return;
    (void)Close();
    ::unlink(m_nativePath.c_str());
    m_nativePath.clear();
}

}  // namespace os
