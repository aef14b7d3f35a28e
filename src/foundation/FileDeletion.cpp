#include "foundation/FileDeletion.h"

#include "platform/File.h"
#include "platform/SymbolicLink.h"

namespace zk::win32 {

namespace {

bool IsThumbsDb(const std::u16string& name) {
    static constexpr char16_t kThumbs[] = u"thumbs.db";
    if (name.size() != sizeof(kThumbs) / sizeof(char16_t) - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != kThumbs[i]) return false;
    }
    return true;
}

}  // namespace

int DeleteFileLongPath(const std::u16string& path, int mode) {
    if (mode == kDeleteNothing) return 1;
    const bool present = os::FileExists(path) || os::IsSymbolicLink(path);
    if (present && DeletesInMode(mode)) os::DeleteFile(path);
    return os::FileExists(path) || os::IsSymbolicLink(path) ? 0 : 1;
}

int DeleteDirectoryTree(const std::u16string& folderPath, bool removeFolder) {
    std::u16string folder = folderPath;
    while (folder.size() > 1 && folder.back() == os::kPathSeparator) folder.pop_back();
    // A link in place of the folder is left alone: its target is not ours to walk.
    if (os::IsSymbolicLink(folder)) return 0;
    if (!os::DirectoryExists(folder)) return 1;
    auto entries = os::ListDirectory(folder);
    if (!entries) return 0;
    for (const os::DirectoryEntry& entry : *entries) {
        const std::u16string path = folder + os::kPathSeparator + entry.name;
        if (entry.isLink) return 0;
        if (entry.isDirectory) {
            if (!DeleteDirectoryTree(path, true)) return 0;
            continue;
        }
        if (!IsThumbsDb(entry.name) || !os::DeleteFile(path)) return 0;
    }
    if (!removeFolder) return 1;
    return os::RemoveDirectory(folder) ? 1 : 0;
}

}  // namespace zk::win32
