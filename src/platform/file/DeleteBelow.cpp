#include "platform/file/DeleteBelow.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/NativePath.h"
#include "platform/text/Text.h"

namespace os {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

BelowFolder Refuse() {
    SetLastError(kErrorAccessDenied);
    return BelowFolder::kRefused;
}

BelowFolder Stays(int error) {
    SetLastErrorFromErrno(error);
    return BelowFolder::kPresent;
}

// The components of relative; empty when one is ".." or it is absolute or empty.
std::vector<std::string> Components(std::u16string_view relative) {
    const auto native = NativePathOrFail(relative);
    if (!native || native->empty() || (*native)[0] == '/') return {};
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= native->size(); ++i) {
        if (i < native->size() && (*native)[i] != '/') continue;
        std::string part = native->substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return {};
        parts.push_back(std::move(part));
    }
    return parts;
}

// What a component that would not open as a folder is: kRefused for a link (it
// could lead out of the folder), kGone when it is missing or anything else that
// is not a folder (nothing can be below it).
BelowFolder WhyNotFolder(int parent, const std::string& name, int error) {
    if (error == ENOENT) return BelowFolder::kGone;
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? BelowFolder::kGone : Stays(errno);
    if (S_ISLNK(st.st_mode)) return Refuse();
    if (!S_ISDIR(st.st_mode)) return BelowFolder::kGone;
    return Stays(error);
}

// Opens folder, then every component of relative but the last without following
// a link. *pFd is the last folder's descriptor and *pName the last component when
// the answer is kPresent (the walk reached it); otherwise the path cannot hold
// anything (kGone) or was refused.
BelowFolder OpenParent(std::u16string_view folder, std::u16string_view relative,
                       FileDescriptor* pFd, std::string* pName) {
    const std::vector<std::string> parts = Components(relative);
    if (parts.empty()) return Refuse();
    const auto native = NativePathOrFail(folder);
    if (!native) return Refuse();
    FileDescriptor fd(::open(native->c_str(), kFolderFlags));
    if (fd.get() < 0) return errno == ENOENT ? BelowFolder::kGone : Stays(errno);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        FileDescriptor next(::openat(fd.get(), parts[i].c_str(), kFolderFlags | O_NOFOLLOW));
        if (next.get() < 0) return WhyNotFolder(fd.get(), parts[i], errno);
        fd = std::move(next);
    }
    *pFd = std::move(fd);
    *pName = parts.back();
    return BelowFolder::kPresent;
}

// Empties the folder open as fd; true when nothing is left in it. A subfolder
// that keeps something (or cannot be read) stays and the walk goes on to its
// siblings; any other entry that stays stops it.
bool EmptyFolder(int fd, bool (*mayDelete)(std::u16string_view name)) {
    // The names are read first: the folder changes while its entries go.
    const int listFd = ::dup(fd);
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    std::vector<std::string> names;
    // readdir answers null both at the end and on a read error; only errno tells
    // them apart, and an unread entry would stay behind an "emptied" answer.
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            error = errno;
            break;
        }
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    if (error != 0) return false;
    bool emptied = true;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return false;
        }
        if (S_ISLNK(st.st_mode)) return false;
        if (S_ISDIR(st.st_mode)) {
            FileDescriptor child(::openat(fd, name.c_str(), kFolderFlags | O_NOFOLLOW));
            if (child.get() < 0 || !EmptyFolder(child.get(), mayDelete) ||
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                emptied = false;
            continue;
        }
        if (!mayDelete(FromNativePath(name)) || ::unlinkat(fd, name.c_str(), 0) != 0) return false;
    }
    return emptied;
}

}  // namespace

BelowFolder DeleteFileBelow(std::u16string_view folder, std::u16string_view relative, bool remove) {
    FileDescriptor parent;
    std::string last;
    const BelowFolder reached = OpenParent(folder, relative, &parent, &last);
    if (reached != BelowFolder::kPresent) return reached;
    const char* name = last.c_str();
    struct stat st;
    if (::fstatat(parent.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? BelowFolder::kGone : Stays(errno);
    if (!remove) return Stays(EEXIST);
    if (S_ISDIR(st.st_mode)) return Stays(EISDIR);
    // unlinkat removes the entry itself: a link put there since the stat goes, not its target.
    if (::unlinkat(parent.get(), name, 0) == 0 || errno == ENOENT) return BelowFolder::kGone;
    return Stays(errno);
}

BelowFolder RemoveTreeBelow(std::u16string_view folder, std::u16string_view relative,
                            bool removeTop, bool (*mayDelete)(std::u16string_view name)) {
    FileDescriptor parent;
    std::string last;
    const BelowFolder reached = OpenParent(folder, relative, &parent, &last);
    if (reached != BelowFolder::kPresent) return reached;
    const char* name = last.c_str();
    // A file in place of the folder holds no tree: gone, as on the way down.
    FileDescriptor top(::openat(parent.get(), name, kFolderFlags | O_NOFOLLOW));
    if (top.get() < 0) return WhyNotFolder(parent.get(), last, errno);
    if (!EmptyFolder(top.get(), mayDelete)) return Stays(ENOTEMPTY);
    if (!removeTop) return BelowFolder::kGone;
    // A link put in place of the emptied folder is not a folder: AT_REMOVEDIR refuses it.
    if (::unlinkat(parent.get(), name, AT_REMOVEDIR) == 0) return BelowFolder::kGone;
    return Stays(errno);
}

}  // namespace os
