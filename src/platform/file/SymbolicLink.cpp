/*
 * Tests for and makes symbolic links with lstat and symlink, once each path has been turned into
 * its native form.
 */
#include "platform/file/SymbolicLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/LastError.h"
#include "platform/file/NativePath.h"

namespace os {

bool IsSymbolicLink(std::u16string_view path) {
    const auto native = NativePathOrFail(path);
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts; stat would
    // follow it and fail.
    return native && ::lstat(native->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateSymbolicLink(std::u16string_view target, std::u16string_view link) {
    const auto nativeTarget = NativePathOrFail(target);
    const auto nativeLink = NativePathOrFail(link);
    if (!nativeTarget || !nativeLink) return false;
    if (::symlink(nativeTarget->c_str(), nativeLink->c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

}  // namespace os
