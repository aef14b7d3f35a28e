/*
 * Returns the key stored in a file, or makes one on first use. Creation is tried first, and only
 * an EEXIST failure leads to reading, so there is no gap between a check and the creation. Failed
 * system calls report through errno, while content of the wrong size becomes kErrorInvalidData.
 */
#include "platform/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/Random.h"
#include "platform/Text.h"

namespace os {
namespace {

// Must run before any other call can change errno.
bool Fail(std::vector<uint8_t>* pBytes) {
    SetLastErrorFromErrno(errno);
    pBytes->clear();
    return false;
}

// Reads exactly pBytes->size() bytes; false on a short file or an error.
bool ReadExactly(int fd, std::vector<uint8_t>* pBytes) {
    size_t done = 0;
    while (done < pBytes->size()) {
        const ssize_t n = ::read(fd, pBytes->data() + done, pBytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // One more byte is asked for to detect a longer file: with size 32, a 33-byte file fills the
    // buffer but fails here.
    uint8_t extra = 0;
    ssize_t n;
    do {
        n = ::read(fd, &extra, 1);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadExisting(const std::string& native, size_t size, std::vector<uint8_t>* pBytes) {
    // O_EXCL also reports EEXIST for a symbolic link, so a link reaches this open, where
    // O_NOFOLLOW refuses it.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Fail(pBytes);
    pBytes->assign(size, 0);
    const bool ok = ReadExactly(fd, pBytes);
    ::close(fd);
    if (ok) return true;
    pBytes->clear();
    SetLastError(kErrorInvalidData);
    return false;
}

}  // namespace

bool ReadOrCreateSecretFile(std::u16string_view path, size_t size, std::vector<uint8_t>* pBytes) {
    const std::string native = ToUtf8(path);
    std::vector<uint8_t> fresh(size);
    // Drawn before the file is created, so a failing random source leaves no empty file behind.
    if (!RandomBytes(fresh.data(), fresh.size())) {
        pBytes->clear();
        SetLastError(kErrorInvalidData);
        return false;
    }
    // O_EXCL: two openers racing for a new file agree on the one that wins.
    const int fd =
        ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno != EEXIST) return Fail(pBytes);
        return ReadExisting(native, size, pBytes);
    }
    // Synced before use: a key lost in a crash would leave sealed values unreadable.
    if (!WriteAll(fd, fresh) || ::fsync(fd) != 0) {
        // close and unlink may overwrite errno, so the first failure is kept for Fail. The partial
        // file is removed, as later calls would otherwise find it and reject its size.
        const int error = errno;
        ::close(fd);
        ::unlink(native.c_str());
        errno = error;
        return Fail(pBytes);
    }
    ::close(fd);
    *pBytes = std::move(fresh);
    return true;
}

}  // namespace os
