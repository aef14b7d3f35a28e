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

// The largest piece one call copies: progress and cancel are checked between pieces.
constexpr size_t kCopyChunk = 1u << 20;

// Copies a piece through a buffer; the bytes copied, 0 at the end, -1 with errno set.
ssize_t CopyChunkThroughBuffer(int in, int out) {
    char buffer[65536];
    ssize_t total = 0;
    while (static_cast<size_t>(total) < kCopyChunk) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (!WriteAllTo(out, buffer, static_cast<size_t>(n))) return -1;
        total += n;
    }
    return total;
}

// Copies every byte of `in` to `out`, in the kernel while the file systems allow
// it; false with errno set (ECANCELED when progress said stop).
bool CopyBytes(int in, int out, const CopyProgress& progress) {
    bool inKernel = true;
    uint64_t copied = 0;
    for (;;) {
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
            // Refused before any byte moved (another file system, no support):
            // the same pieces go through a buffer.
            if (n < 0 && copied == 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else {
            n = CopyChunkThroughBuffer(in, out);
        }
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        copied += static_cast<uint64_t>(n);
        if (progress && !progress(copied)) {
            errno = ECANCELED;
            return false;
        }
    }
}

}  // namespace

bool CopyToUniqueFile(std::u16string_view from, std::u16string_view prefix, std::u16string* pCopy) {
    return CopyToUniqueFile(from, prefix, CopyProgress(), pCopy);
}

bool CopyToUniqueFile(std::u16string_view from, std::u16string_view prefix,
                      const CopyProgress& progress, std::u16string* pCopy) {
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
    const bool copied = CopyBytes(in, out, progress) && ::fsync(out) == 0;
    const int error = errno;
    ::close(in);
    if (::close(out) != 0 || !copied) {
        ::unlink(name.c_str());
        if (!copied && error == ECANCELED) {
            SetLastError(kErrorRequestAborted);
        } else {
            SetLastErrorFromErrno(copied ? EIO : error);
        }
        return false;
    }
    *pCopy = FromNativePath(name);
    return true;
}

bool CopyFileRangeLoop(std::u16string_view from, std::u16string_view to, bool sync) {
    const auto source = NativePathOrFail(from);
    if (!source) return false;
    const auto target = NativePathOrFail(to);
    if (!target) return false;
    const FileDescriptor in(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor out(
        ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    bool ok = in.valid() && out.valid();
    for (ssize_t n = 1; ok && n > 0;) {
        n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, kCopyChunk, 0);
        ok = n >= 0;
    }
    if (ok && sync) ok = ::fsync(out.get()) == 0;
    if (!ok) SetLastErrorFromErrno(errno);
    return ok;
}

}  // namespace os
