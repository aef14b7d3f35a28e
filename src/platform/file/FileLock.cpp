#include "platform/file/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/base/LastError.h"
#include "platform/file/NativePath.h"

namespace os {

bool FileLock::Lock(std::u16string_view path) {
    Unlock();
    const auto native = NativePathOrFail(path);
    if (!native) return false;
    // Non-blocking: a FIFO put in its place must not hold the opener.
    FileDescriptor file(
        ::open(native->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!file.valid()) {
        if (errno == ELOOP || errno == EISDIR) {
            SetLastError(kErrorAccessDenied);
        } else {
            SetLastErrorFromErrno(errno);
        }
        return false;
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    // flock, not fcntl: an fcntl lock is the process's, and a second claim from
    // this process would be granted.
    int locked;
    do {
        locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            SetLastError(kErrorLockViolation);
        } else {
            SetLastErrorFromErrno(errno);
        }
        return false;
    }
    m_file = std::move(file);
    return true;
}

}  // namespace os
