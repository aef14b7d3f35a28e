// Files and folders on POSIX paths ('/' separators), named in UTF-16; native names
// that are not UTF-8 come and go in the escaped form of ToNativePath. Failures set
// os::LastError with the Win32 numbers (2 not found, 3 path not found, 5 access
// denied, 80/183 exists, 123 a name no native name matches such as one holding a NUL,
// 145 folder not empty, 206 name too long). Links are never followed when walking or deleting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

constexpr char16_t kPathSeparator = u'/';

// What a path names, without following a final symbolic link for IsLink.
bool FileExists(std::u16string_view path);       // exists and is not a directory
bool DirectoryExists(std::u16string_view path);  // exists and is a directory
bool IsRegularFile(std::u16string_view path);    // a regular file itself, not a link to one
// True when both paths name one existing file, through links too.
bool IsSameFile(std::u16string_view a, std::u16string_view b);
// Size of a regular file; nullopt for a directory or a file that cannot be read.
std::optional<uint64_t> GetFileSize(std::u16string_view path);

// Creates one folder; false with 183 when it exists, 3 when the parent is missing.
bool CreateDirectory(std::u16string_view path);
bool RemoveDirectory(std::u16string_view path);  // only an empty folder
bool DeleteFile(std::u16string_view path);
// Renames; fails with 183 when the target exists.
bool RenameNoReplace(std::u16string_view from, std::u16string_view to);
// The same in the open folder (FileDescriptor.h): from and to are relative to
// it, and neither final component is followed as a link.
bool RenameNoReplaceAt(int folder, std::u16string_view from, std::u16string_view to);

// Which file a name leads to: equal ids are one file, whatever its names.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};
struct FileStatus {
    enum class Kind { kRegular, kFolder, kLink, kOther } kind;
    uint64_t links;  // hard links: a second one may be another's name for the file
    FileId id;
};
// What name (relative to the open folder) is, a final link not followed;
// nullopt with the last error (2 when nothing has the name).
std::optional<FileStatus> StatAt(int folder, std::u16string_view name);

// Writes a whole file, creating or truncating it.
bool WriteFile(std::u16string_view path, std::string_view bytes);

struct DirectoryEntry {
    std::u16string name;
    bool isDirectory;
    bool isLink;
};
// The entries of a folder without "." and ".."; nullopt when it cannot be read.
std::optional<std::vector<DirectoryEntry>> ListDirectory(std::u16string_view path);

// The absolute form of a path (relative to the working folder), without resolving links.
std::u16string AbsolutePath(std::u16string_view path);
// A new folder under the system's temporary folder.
std::optional<std::u16string> CreateTemporaryDirectory(std::u16string_view prefix);

}  // namespace os
