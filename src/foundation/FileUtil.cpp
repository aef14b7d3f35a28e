/*
 * Answers path questions through the os layer for callers that hold raw pointers. Each function
 * settles an empty path itself, so null and "" get the same answer and never reach a file system
 * call.
 */
#include "foundation/FileUtil.h"

#include <string>

#include "foundation/PathUtil.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"

namespace zk::win32 {

bool IsExistingFile(const char16_t* path) {
    const auto p = os::TextView(path);
    return !p.empty() && os::FileExists(p);
}

bool FileExists(const char16_t* path) { return IsExistingFile(path); }

bool IsExistingDirectory(const char16_t* path) {
    const auto p = os::TextView(path);
    if (p.empty()) {
        os::SetLastError(kBadPathArgument);
        return false;
    }
    return os::DirectoryExists(p);
}

uint64_t GetFileSize64(const char16_t* path) {
    const auto p = os::TextView(path);
    if (p.empty()) {
        os::SetLastError(kBadPathArgument);
        return UINT64_MAX;
    }
    return os::GetFileSize(p).value_or(UINT64_MAX);
}

bool CreateDirectoryTree(const char16_t* path) {
    std::u16string p(os::TextView(path));
    if (p.empty()) return false;
    while (p.size() > 1 && (p.back() == u'/' || p.back() == u'\\')) p.pop_back();
    if (os::DirectoryExists(p) || os::CreateDirectory(p)) return true;
    // Recursion helps only when a parent is missing. After another error the folder may still
    // exist, made by someone else since the first test, so that decides.
    if (os::GetLastError() != os::kErrorPathNotFound) return os::DirectoryExists(p);
    std::u16string parent;
    GetParentFolder(&parent, p.c_str());
    // A path that is its own parent ends the recursion.
    if (parent.empty() || parent == p || !CreateDirectoryTree(parent.c_str())) return false;
    return os::CreateDirectory(p) || os::DirectoryExists(p);
}

}  // namespace zk::win32
