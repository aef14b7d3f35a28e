// Pieces of paths. Both "\" and "/" count as separators when splitting, since
// names also come from URLs and links; a null or empty path gives an empty result.
// Functions that find no separator set the last error to kBadPathArgument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk::win32 {

constexpr uint32_t kBadPathArgument = 20100001;

// The part after the last separator; the whole path when it has none.
void GetFileName(std::u16string* out, const char16_t* path);
// GetFileName up to its last "."; the whole name when it has none.
void GetFileNameWithoutExtension(std::u16string* out, const char16_t* path);
// The part of GetFileName after its last ".", without the dot.
void GetFileExtension(std::u16string* out, const char16_t* path);
// The same two pieces as views into path (which may hold any character).
std::u16string_view FileStemOf(std::u16string_view path);
std::u16string_view FileExtensionOf(std::u16string_view path);
// The path up to and including its last separator.
void GetFileFolder(std::u16string* out, const char16_t* path);
// The folder holding the named file or folder (one trailing separator removed
// first), ending in its separator.
void GetParentFolder(std::u16string* out, const char16_t* path);

// True when name is one path component: not empty, not "." or "..", without a
// separator or NUL. A name from a script, a server or a record that is not one
// could reach a file outside the folder it is joined to.
bool IsSinglePathComponent(std::u16string_view name);
// True when folder is not null and starts at the root: a folder the engine
// writes to must not depend on the working directory.
bool IsAbsoluteFolder(const char16_t* folder);
// True when a component of path (split at '/' and '\') is "..": the path
// does not lie where it reads, below the folders it names.
bool HasParentStep(std::u16string_view path);
// True when folder starts at the root, holds no NUL (a counted text whose NUL
// would cut the folder short where the engine reads it) and no ".." step.
bool IsUsableFolder(std::u16string_view folder);

// The running program's file and folder; empty when unreadable.
void GetExePath(std::u16string* out);
void GetExeFolder(std::u16string* out);
// This module's own file and folder (where the sibling libraries and, by
// default, the task database live).
void GetModulePath(std::u16string* out);
void GetModuleFolder(std::u16string* out);

}  // namespace zk::win32
