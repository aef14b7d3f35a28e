#include "platform/file/SecretFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/base/LastError.h"
#include "platform/base/Random.h"
#include "platform/file/DurableFile.h"
#include "platform/file/File.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/NativePath.h"
#include "platform/text/Text.h"

namespace os {
namespace {

bool Fail(std::vector<uint8_t>* pBytes) {
    SetLastErrorFromErrno(errno);
    pBytes->clear();
    return false;
}

// Reads exactly pBytes->size() bytes; false on a short or longer file or an error.
bool ReadExactly(int fd, std::vector<uint8_t>* pBytes) {
    size_t done = 0;
    while (done < pBytes->size()) {
        const ssize_t n = ::read(fd, pBytes->data() + done, pBytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    uint8_t extra = 0;
    ssize_t n;
    do {
        n = ::read(fd, &extra, 1);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

// Writes bytes to a new temporary file beside native (mode 0600), synced; its
// name in *pTemp. False with errno set, nothing left behind.
bool WriteTemporary(const std::string& native, const std::vector<uint8_t>& bytes,
                    std::string* pTemp) {
    std::string name;
    const int fd = CreateUniqueFile(native + ".", &name);
    if (fd < 0) return false;
    // Synced before it is renamed: a crash never leaves a short key in place.
    if (!WriteAllTo(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
        return false;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        errno = error;
        return false;
    }
    *pTemp = std::move(name);
    return true;
}

// Whether name is prefix followed by the six letters or digits mkostemp adds.
bool IsTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

}  // namespace

void RemoveStaleSecretTemporaries(std::u16string_view path) {
    const auto native = NativePathOrFail(path);
    if (!native) return;
    const size_t slash = native->find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : native->substr(0, slash);
    const std::string prefix =
        (slash == std::string::npos ? *native : native->substr(slash + 1)) + ".";
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, prefix)) continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < kStaleSecretTemporarySeconds) continue;
        (void)::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(dir);
}

bool ReadSecretFile(std::u16string_view path, size_t size, std::vector<uint8_t>* pBytes) {
    const auto native = NativePathOrFail(path);
    if (!native) {
        pBytes->clear();
        return false;
    }
    // Non-blocking: opening a FIFO put in the key's place would wait for a writer.
    const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Fail(pBytes);
    // A key others may read, or that another user owns (and so may have
    // replaced), is not this user's secret.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        pBytes->clear();
        SetLastError(kErrorAccessDenied);
        return false;
    }
    pBytes->assign(size, 0);
    const bool ok = ReadExactly(fd, pBytes);
    ::close(fd);
    if (ok) return true;
    pBytes->clear();
    SetLastError(kErrorInvalidData);
    return false;
}

bool ReadOrCreateSecretFile(std::u16string_view path, size_t size, std::vector<uint8_t>* pBytes) {
    if (ReadSecretFile(path, size, pBytes)) return true;
    // Only a missing file is made: a file of another size is left as it is.
    if (GetLastError() != kErrorFileNotFound) return false;
    std::vector<uint8_t> fresh(size);
    if (!RandomBytes(fresh.data(), fresh.size())) {
        pBytes->clear();
        SetLastError(kErrorInvalidData);
        return false;
    }
    const std::string native = *NativePathOrFail(path);  // ReadSecretFile checked it
    std::string temp;
    if (!WriteTemporary(native, fresh, &temp)) return Fail(pBytes);
    const std::u16string tempPath = FromNativePath(temp);
    if (!RenameNoReplace(tempPath, path)) {
        const uint32_t error = GetLastError();
        (void)DeleteFile(tempPath);
        pBytes->clear();
        // Two openers racing for a new file agree on the one that was renamed first.
        if (error == kErrorAlreadyExists) return ReadSecretFile(path, size, pBytes);
        SetLastError(error);
        return false;
    }
    // The name is synced too before the key is handed out: a key a crash could
    // take away would leave the values sealed with it unreadable.
    if (!SyncFolderOf(native)) return Fail(pBytes);
    *pBytes = std::move(fresh);
    return true;
}

}  // namespace os
