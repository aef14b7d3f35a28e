#include "platform/file/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/LastError.h"
#include "platform/file/NativePath.h"

namespace os {
namespace {

// O_NONBLOCK: a FIFO without a reader fails at once instead of blocking the job.
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

bool Taken() {
    SetLastError(kErrorFileExists);
    return false;
}

FileId IdOf(const struct stat& st) {
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Whether the existing file st may be replaced under mode.
bool Replaceable(const struct stat& st, FileWriter::Mode mode, const std::optional<FileId>& own) {
    if (!S_ISREG(st.st_mode)) return false;
    if (mode != FileWriter::Mode::kReplaceOwn) return true;
    return st.st_nlink == 1 && (!own || IdOf(st) == *own);
}

}  // namespace

bool FileWriter::Create(std::u16string_view path, Mode mode) {
    return CreateAt(kCurrentFolder, path, mode);
}

bool FileWriter::CreateAt(int folder, std::u16string_view name, Mode mode,
                          std::optional<FileId> own) {
    (void)Close();
    m_nativeName.clear();
    m_made = false;
    if (name.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    auto native = NativePathOrFail(name);
    if (!native) return false;
    FileDescriptor fd(::openat(folder, native->c_str(), kWriteFlags | O_CREAT | O_EXCL, 0666));
    bool made = fd.valid();
    if (!made) {
        // ELOOP: O_NOFOLLOW met a link; EISDIR: a folder; ENXIO: a FIFO. The name is taken.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return Taken();
        if (errno != EEXIST) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (mode == Mode::kCreateNew) return Taken();
        // The existing file is looked at before it is opened (a FIFO or device
        // is never opened), then the one opened must be that same file.
        struct stat before;
        if (::fstatat(folder, native->c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (!Replaceable(before, mode, own)) return Taken();
        fd = FileDescriptor(::openat(folder, native->c_str(), kWriteFlags));
        if (!fd.valid()) {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return Taken();
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
    // Checked on the descriptor: only a regular file is written, and so only a
    // regular file is ever removed by Discard (never a device or FIFO replaced).
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Taken();
    if (!made) {
        if (!Replaceable(st, mode, own)) return Taken();
        if (::ftruncate(fd.get(), 0) != 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
    if (folder == kCurrentFolder) {
        m_folder = FileDescriptor(kCurrentFolder);
    } else {
        m_folder = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (!m_folder.valid()) {
            SetLastErrorFromErrno(errno);
            if (made) (void)::unlinkat(folder, native->c_str(), 0);
            return false;
        }
    }
    m_fd = std::move(fd);
    m_nativeName = std::move(*native);
    m_id = IdOf(st);
    m_made = made;
    return true;
}

bool FileWriter::Write(const void* data, size_t size) {
    if (WriteAllTo(m_fd.get(), data, size)) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

bool FileWriter::Close() {
    // close reports a write error that the file system only noticed late (NFS, quota).
    if (m_fd.Close()) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

void FileWriter::Discard() {
    if (m_nativeName.empty()) return;
    (void)Close();
    ::unlinkat(m_folder.get(), m_nativeName.c_str(), 0);
    m_nativeName.clear();
}

}  // namespace os
