/*
 * Writes a download's bytes at chosen offsets through one descriptor. Open checks the file and
 * keeps its descriptor, which the other methods then work on, so Open has to succeed before
 * anything is written. Write and flush errors become a WriteResult that tells a full disk from
 * other failures.
 */
#include "DataWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/text/Text.h"

namespace te {

namespace {

WriteResult FromErrno(int error) {
    return error == ENOSPC || error == EDQUOT ? WriteResult::kDiskFull : WriteResult::kFailed;
}

}  // namespace

bool DataWriter::Open(const std::u16string& path) {
    const std::optional<std::string> native = os::ToNativePath(path);
    if (!native || native->empty()) return false;
    os::FileDescriptor fd(::open(native->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // Judged on the open descriptor rather than the path, so the file checked is the very one
    // written later. On refusal the local fd closes and m_fd keeps what it had.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    m_fd = std::move(fd);
    return true;
}

uint64_t DataWriter::Size() const {
    struct stat st {};
    return m_fd.valid() && ::fstat(m_fd.get(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

WriteResult DataWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd.get(), p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as no room; retrying it could loop forever.
        if (n <= 0) return FromErrno(n < 0 ? errno : ENOSPC);
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return WriteResult::kDone;
}

bool DataWriter::Truncate(uint64_t length) { return ::ftruncate(m_fd.get(), off_t(length)) == 0; }

void DataWriter::StartWriteback(uint64_t offset, uint64_t length) {
    (void)::sync_file_range(m_fd.get(), off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
}

WriteResult DataWriter::Flush() {
    return ::fdatasync(m_fd.get()) == 0 ? WriteResult::kDone : FromErrno(errno);
}

}  // namespace te
