/*
 * Renames a finished file over another and syncs the folder; errors travel in errno until
 * ReplaceFile turns them into the last error.
 */
#include "platform/file/DurableFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/LastError.h"
#include "platform/file/NativePath.h"

namespace os {

int CreateUniqueFile(const std::string& prefix, std::string* pName) {
    std::string name = prefix + "XXXXXX";
    // mkostemp makes the file with mode 0600 and a name no other opener holds.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) *pName = std::move(name);
    return fd;
}

bool SyncFolderOf(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    // The slash is kept so that "/a" gives "/" and not an empty name; a bare "a" gives ".".
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    // close may overwrite errno, from which the caller reads the fsync error.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool ReplaceFile(std::u16string_view from, std::u16string_view to) {
    const auto source = NativePathOrFail(from);
    if (!source) return false;
    const auto target = NativePathOrFail(to);
    if (!target) return false;
    // The folder is synced only after a successful rename, so when the sync fails the new file
    // already has the target name.
    if (::rename(source->c_str(), target->c_str()) != 0 || !SyncFolderOf(*target)) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

}  // namespace os
