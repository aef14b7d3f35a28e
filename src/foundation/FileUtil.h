// File and folder tests. A null or empty path never throws: false or -1, with the
// last error kBadPathArgument where noted.
#pragma once

#include <cstdint>

namespace zk::win32 {

// The path names something that is not a folder.
bool IsExistingFile(const char16_t* path);
bool FileExists(const char16_t* path);
// The path names a folder; an empty path sets kBadPathArgument.
bool IsExistingDirectory(const char16_t* path);
// The size of a file; 0xFFFFFFFFFFFFFFFF for a folder, a missing or unreadable
// file, and (with kBadPathArgument) an empty path.
uint64_t GetFileSize64(const char16_t* path);
// True when the folder exists afterwards; creates missing parents first.
bool CreateDirectoryTree(const char16_t* path);

}  // namespace zk::win32
