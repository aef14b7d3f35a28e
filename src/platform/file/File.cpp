/*
 * Answers questions about paths and creates, renames, lists and deletes what they name, through
 * POSIX calls. Each path first goes through NativePathOrFail, and a call ends early when that
 * yields nothing. A system call that fails leads to Fail, which turns errno into the last error,
 * so nothing that could change errno may run in between. The path queries share StatPath, while
 * StatAt and RenameNoReplaceAt work relative to an open folder's descriptor.
 */
#include "platform/file/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/LastError.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/NativePath.h"
#include "platform/text/Text.h"

namespace os {
namespace {

// Returns false so that callers can write `call == 0 || Fail()` and record the error in the same
// expression.
bool Fail() {
    SetLastErrorFromErrno(errno);
    return false;
}

// The path's stat, or its lstat when the final link is not to be followed.
bool StatPath(std::u16string_view path, struct stat* st, bool followLink = true) {
    if (path.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    const auto native = NativePathOrFail(path);
    if (!native) return false;
    if ((followLink ? ::stat(native->c_str(), st) : ::lstat(native->c_str(), st)) != 0)
        return Fail();
    return true;
}

}  // namespace

// The stat follows links, so a link whose target is missing counts as absent, and one to a folder
// is not a file.
bool FileExists(std::u16string_view path) {
    struct stat st;
    return StatPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::u16string_view path) {
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::u16string_view path) {
    struct stat st;
    return StatPath(path, &st, false) && S_ISREG(st.st_mode);
}

// Inode numbers are unique only within one file system, so the device must match too. Two hard
// links to one file compare equal.
bool IsSameFile(std::u16string_view a, std::u16string_view b) {
    struct stat first;
    struct stat second;
    return StatPath(a, &first) && StatPath(b, &second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::optional<uint64_t> GetFileSize(std::u16string_view path) {
    struct stat st;
    if (!StatPath(path, &st) || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool CreateDirectory(std::u16string_view path) {
    const auto native = NativePathOrFail(path);
    if (!native) return false;
    if (::mkdir(native->c_str(), 0777) != 0) {
        // For mkdir, ENOENT means that something above the new folder is missing, so it is
        // reported as a missing path and bypasses the general mapping.
        if (errno == ENOENT) {
            SetLastError(kErrorPathNotFound);
            return false;
        }
        return Fail();
    }
    return true;
}

bool RemoveDirectory(std::u16string_view path) {
    const auto native = NativePathOrFail(path);
    return native && (::rmdir(native->c_str()) == 0 || Fail());
}

bool DeleteFile(std::u16string_view path) {
    const auto native = NativePathOrFail(path);
    return native && (::unlink(native->c_str()) == 0 || Fail());
}

// With kCurrentFolder, relative paths start at the working folder; absolute ones ignore the
// descriptor.
bool RenameNoReplace(std::u16string_view from, std::u16string_view to) {
    return RenameNoReplaceAt(kCurrentFolder, from, to);
}

bool RenameNoReplaceAt(int folder, std::u16string_view from, std::u16string_view to) {
    // renameat2(RENAME_NOREPLACE) is not on every file system; link + unlink is
    // atomic against an existing target for files and refused for folders.
    const auto source = NativePathOrFail(from);
    if (!source) return false;
    const auto target = NativePathOrFail(to);
    if (!target) return false;
    const char* src = source->c_str();
    const char* dst = target->c_str();
    if (::renameat2(folder, src, folder, dst, RENAME_NOREPLACE) == 0) return true;
    // Only these two errors lead to the fallback. Any other, such as EEXIST for a taken target, is
    // the final answer.
    if (errno != EINVAL && errno != ENOSYS) return Fail();
    // linkat fails with EEXIST when the target exists, which keeps the no-replace rule. Flags of 0
    // link a symbolic link itself, not its target. Until the unlinkat both names lead to the same
    // file, so the order matters: the old name goes only once the new one exists.
    if (::linkat(folder, src, folder, dst, 0) != 0) return Fail();
    return ::unlinkat(folder, src, 0) == 0 || Fail();
}

std::optional<FileStatus> StatAt(int folder, std::u16string_view name) {
    const auto native = NativePathOrFail(name);
    if (!native) return std::nullopt;
    struct stat st;
    if (::fstatat(folder, native->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail();
        return std::nullopt;
    }
    // The kind starts as kOther and stays so for FIFOs, sockets and devices; at most one of the
    // tests below matches.
    FileStatus status{FileStatus::Kind::kOther, static_cast<uint64_t>(st.st_nlink),
                      FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}};
    if (S_ISREG(st.st_mode)) status.kind = FileStatus::Kind::kRegular;
    if (S_ISDIR(st.st_mode)) status.kind = FileStatus::Kind::kFolder;
    if (S_ISLNK(st.st_mode)) status.kind = FileStatus::Kind::kLink;
    return status;
}

bool WriteFile(std::u16string_view path, std::string_view bytes) {
    const auto native = NativePathOrFail(path);
    if (!native) return false;
    // The old content is gone as soon as this open succeeds, so a later failure leaves the file
    // empty or partly written. The umask narrows 0666 for a new file.
    const int fd = ::open(native->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail();
    if (!WriteAllTo(fd, bytes.data(), bytes.size())) {
        // The error is recorded before close, which may change errno.
        Fail();
        ::close(fd);
        return false;
    }
    // Some file systems report a failed write only at close, so its result decides success.
    return ::close(fd) == 0 || Fail();
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(std::u16string_view path) {
    const auto nativePath = NativePathOrFail(path);
    if (!nativePath) return std::nullopt;
    const std::string& native = *nativePath;
    DIR* dir = ::opendir(native.c_str());
    if (!dir) {
        Fail();
        return std::nullopt;
    }
    std::vector<DirectoryEntry> entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const std::string full = native + "/" + name;
        // An entry that cannot be examined, for instance one deleted since readdir returned it, is
        // left out and the listing goes on. As lstat does not follow links, a link to a folder has
        // isLink set and isDirectory clear.
        if (::lstat(full.c_str(), &st) != 0) continue;
        entries.push_back({FromNativePath(name), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    ::closedir(dir);
    return entries;
}

// Joins text only: in "/srv", "../a" becomes "/srv/../a" and an empty path "/srv/". When the
// working folder cannot be read, the path comes back unchanged.
std::u16string AbsolutePath(std::u16string_view path) {
    if (!path.empty() && path[0] == kPathSeparator) return std::u16string(path);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return std::u16string(path);
    std::u16string result = FromNativePath(cwd);
    // In the root folder getcwd already ends in a slash, and a second one must not be added.
    if (result.empty() || result.back() != kPathSeparator) result.push_back(kPathSeparator);
    return result + std::u16string(path);
}

std::optional<std::u16string> CreateTemporaryDirectory(std::u16string_view prefix) {
    const auto nativePrefix = NativePathOrFail(prefix);
    if (!nativePrefix) return std::nullopt;
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so templ holds the
    // real name afterwards; the folder gets mode 0700.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + *nativePrefix + "XXXXXX";
    if (!::mkdtemp(templ.data())) {
        Fail();
        return std::nullopt;
    }
    return FromNativePath(templ);
}

}  // namespace os
