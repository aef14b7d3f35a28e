#include "DiskFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/Text.h"

namespace te {

namespace {

// The one place errno becomes a result: a name held by what the engine may not
// use (EEXIST, or ELOOP from O_NOFOLLOW meeting a link, a folder where a file
// goes, a file where a folder goes, a FIFO) is taken.
DiskResult FromErrno(int error) {
    switch (error) {
        case EEXIST:
        case ELOOP:
        case EISDIR:
        case ENOTDIR:
        case ENXIO:
            return DiskResult::kTaken;
        default:
            return DiskResult::kFailed;
    }
}

// The native form of a name that is one path component; nullopt otherwise.
std::optional<std::string> NativeName(std::u16string_view name) {
    std::optional<std::string> native = os::ToNativePath(name);
    if (!native || native->empty() || *native == "." || *native == ".." ||
        native->find('/') != std::string::npos)
        return std::nullopt;
    return native;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Writes bytes into the file fd, which was just made as name in folder, and
// closes it; a file that could not be written whole goes again.
DiskResult FillNew(int folder, const std::string& name, int fd, std::string_view bytes) {
    const bool written = WriteAll(fd, bytes);
    if (::close(fd) == 0 && written) return DiskResult::kDone;
    (void)::unlinkat(folder, name.c_str(), 0);
    return DiskResult::kFailed;
}

}  // namespace

te_result AnswerOf(DiskResult result) {
    switch (result) {
        case DiskResult::kDone:
            return TE_OK;
        case DiskResult::kTaken:
            return TE_ERROR_PATH_TAKEN;
        case DiskResult::kFailed:
            break;
    }
    return TE_ERROR_GENERIC;
}

DiskFolder::DiskFolder(DiskFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

DiskFolder& DiskFolder::operator=(DiskFolder&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DiskFolder::~DiskFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

DiskResult DiskFolder::Open(std::u16string_view path, DiskFolder* pFolder) {
    *pFolder = DiskFolder();
    const std::optional<std::string> native = os::ToNativePath(path);
    if (!native || native->empty()) return DiskResult::kFailed;
    const int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DiskResult::kFailed;
    *pFolder = DiskFolder(fd);
    return DiskResult::kDone;
}

DiskResult DiskFolder::Child(std::u16string_view name, DiskFolder* pFolder) const {
    *pFolder = DiskFolder();
    const std::optional<std::string> native = NativeName(name);
    if (m_fd < 0 || !native) return DiskResult::kFailed;
    if (::mkdirat(m_fd, native->c_str(), 0777) != 0 && errno != EEXIST) return FromErrno(errno);
    const int fd = ::openat(m_fd, native->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    *pFolder = DiskFolder(fd);
    return DiskResult::kDone;
}

DiskResult DiskFolder::CreateNew(std::u16string_view name, std::string_view bytes) const {
    const std::optional<std::string> native = NativeName(name);
    if (m_fd < 0 || !native) return DiskResult::kFailed;
    const int fd =
        ::openat(m_fd, native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return FromErrno(errno);
    return FillNew(m_fd, *native, fd, bytes);
}

DiskResult DiskFolder::WriteOwn(std::u16string_view name, std::string_view bytes,
                                Existing existing) const {
    const std::optional<std::string> native = NativeName(name);
    if (m_fd < 0 || !native) return DiskResult::kFailed;
    int fd =
        ::openat(m_fd, native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return FillNew(m_fd, *native, fd, bytes);
    if (errno != EEXIST) return FromErrno(errno);
    // O_NONBLOCK: a FIFO of the name fails at once rather than wait for a reader.
    fd = ::openat(m_fd, native->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    struct stat st;
    DiskResult result = DiskResult::kDone;
    // A second hard link may be another's file under the engine's name.
    if (::fstat(fd, &st) != 0) {
        result = DiskResult::kFailed;
    } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        result = DiskResult::kTaken;
    } else if (existing == Existing::kReplace &&
               (::ftruncate(fd, 0) != 0 || !WriteAll(fd, bytes))) {
        result = DiskResult::kFailed;
    }
    if (::close(fd) != 0 && result == DiskResult::kDone) result = DiskResult::kFailed;
    return result;
}

DiskResult DiskFolder::RenameNoReplace(std::u16string_view from, std::u16string_view to) const {
    const std::optional<std::string> source = NativeName(from);
    const std::optional<std::string> target = NativeName(to);
    if (m_fd < 0 || !source || !target) return DiskResult::kFailed;
    if (::renameat2(m_fd, source->c_str(), m_fd, target->c_str(), RENAME_NOREPLACE) == 0)
        return DiskResult::kDone;
    if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno);
    // A file system without RENAME_NOREPLACE: a new link fails when the target exists.
    if (::linkat(m_fd, source->c_str(), m_fd, target->c_str(), 0) != 0) return FromErrno(errno);
    return ::unlinkat(m_fd, source->c_str(), 0) == 0 ? DiskResult::kDone : DiskResult::kFailed;
}

bool DiskFolder::HasFile(std::u16string_view name) const {
    const std::optional<std::string> native = NativeName(name);
    struct stat st;
    return m_fd >= 0 && native && ::fstatat(m_fd, native->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
}

void DiskFolder::Remove(std::u16string_view name) const {
    const std::optional<std::string> native = NativeName(name);
    if (m_fd >= 0 && native) (void)::unlinkat(m_fd, native->c_str(), 0);
}

}  // namespace te
