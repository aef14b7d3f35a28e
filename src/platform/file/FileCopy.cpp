#include "platform/file/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/LastError.h"
#include "platform/file/DurableFile.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/NativePath.h"
#include "platform/text/Text.h"

namespace os {
namespace {

// Copies every byte of `in` to `out`; false with errno set.
bool CopyBytes(int in, int out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAllTo(out, buffer, static_cast<size_t>(n))) return false;
    }
}

}  // namespace

bool CopyToUniqueFile(std::u16string_view from, std::u16string_view prefix, std::u16string* pCopy) {
    const auto source = NativePathOrFail(from);
    if (!source) return false;
    const auto target = NativePathOrFail(prefix);
    if (!target) return false;
    // Non-blocking open and a check on the descriptor: a FIFO named as the source
    // neither blocks the copy nor slips in after the check.
    const int in = ::open(source->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        SetLastError(kErrorAccessDenied);
        return false;
    }
    std::string name;
    const int out = CreateUniqueFile(*target, &name);
    if (out < 0) {
        SetLastErrorFromErrno(errno);
        ::close(in);
        return false;
    }
    // Synced before it is handed out: renamed into place, it must be whole.
    const bool copied = CopyBytes(in, out) && ::fsync(out) == 0;
    const int error = errno;
    ::close(in);
    if (::close(out) != 0 || !copied) {
        ::unlink(name.c_str());
        SetLastErrorFromErrno(copied ? EIO : error);
        return false;
    }
    *pCopy = FromNativePath(name);
    return true;
}

}  // namespace os
