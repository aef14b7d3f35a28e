// Deleting a task's files and the folders they leave: one file by deletion mode,
// and the tree of a download folder that holds nothing but empty folders and
// "Thumbs.db" files. Links are never followed: a link counts as a file that stays.
// Any thread (the callers are job threads and the interface thread).
#pragma once

#include <string>

namespace zk::win32 {

// Deletion modes: 0 deletes nothing and counts as success; 1 and 3 delete; any
// other mode deletes nothing and only reports.
constexpr int kDeleteNothing = 0;
constexpr int kDeleteFile = 1;
constexpr int kDeleteFileQuietly = 3;
constexpr bool DeletesInMode(int mode) { return mode == kDeleteFile || mode == kDeleteFileQuietly; }

// 1 when no file is at the path afterwards, else 0; mode 0 answers 1 and touches nothing.
int DeleteFileLongPath(const std::u16string& path, int mode);

// Deletes every "Thumbs.db" (any case) inside the folder and every subfolder that
// it empties; the first other entry stops the walk with 0. The folder itself is
// removed only when everything below it went and removeFolder is set. 1 when the
// tree is gone (or, without removeFolder, emptied); a missing folder answers 1.
int DeleteDirectoryTree(const std::u16string& folder, bool removeFolder);

}  // namespace zk::win32
