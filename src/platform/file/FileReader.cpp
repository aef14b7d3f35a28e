/*
 * Reads regular files through one owned descriptor. Both ways of opening end in OpenWith, which
 * closes an earlier file first and stores the new descriptor only after fstat has shown a regular
 * file. So m_fd is either -1 or an open regular file, and Size, Seek and Read test for -1 before
 * using it. Seek moves the descriptor's own offset, and Read goes on from there.
 */
#include "platform/file/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/base/LastError.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/NativePath.h"

namespace os {

bool FileReader::Open(std::u16string_view path) { return OpenWith(kCurrentFolder, path, 0); }

bool FileReader::OpenAt(int folder, std::u16string_view name) {
    return OpenWith(folder, name, O_NOFOLLOW);
}

bool FileReader::OpenWith(int folder, std::u16string_view path, int flags) {
    Close();
    if (path.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    const auto native = NativePathOrFail(path);
    if (!native) return false;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; the
    // check on the open descriptor then refuses it.
    const int fd =
        ::openat(folder, native->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0) {
        // With O_NOFOLLOW, a final link makes openat fail with ELOOP, which is reported as access
        // denied like the other refused kinds. Without the flag, errno passes unchanged.
        SetLastErrorFromErrno((flags & O_NOFOLLOW) && errno == ELOOP ? EACCES : errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(kErrorAccessDenied);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FileReader::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::optional<uint64_t> FileReader::Size() const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool FileReader::Seek(uint64_t offset) {
    // The upper bound keeps the cast to off_t below from making a huge offset negative.
    if (m_fd < 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

int64_t FileReader::Read(void* buffer, size_t size) {
    if (m_fd < 0) {
        SetLastError(kErrorInvalidParameter);
        return -1;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, p + done, size - done);
        if (n < 0) {
            // A signal came before any byte was read, so the same read is simply repeated.
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            return -1;
        }
        // End of file: asking for 100 bytes of a 7-byte file reads 7, then 0, and returns 7.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

}  // namespace os
