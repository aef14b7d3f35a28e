// Deleting a task's files and the folders they leave: one file by deletion mode,
// and the tree of a download folder that holds nothing but empty folders and
// "Thumbs.db" files. Each delete stays inside the folder it is given: no link
// below that folder is followed, even one put there while the delete runs, and a
// link counts as a file that stays. Any thread (the callers are job threads, the
// serial worker and the interface thread).
#pragma once

#include <string>

namespace zk::win32 {

// Deletion modes: 0 deletes nothing and counts as success; 1 and 3 delete; any
// other mode deletes nothing and only reports.
constexpr int kDeleteNothing = 0;
constexpr int kDeleteFile = 1;
constexpr int kDeleteFileQuietly = 3;
constexpr bool DeletesInMode(int mode) { return mode == kDeleteFile || mode == kDeleteFileQuietly; }

// The answer of the deletes below a folder when a component below the folder is a
// link (or the relative part is unusable): nothing was touched. A plain file on
// the way holds nothing below it, so the path counts as gone.
constexpr int kDeleteRefused = -1;

// The file folder/relative (relative: '/'-separated, no ".."): 1 when no file is
// there afterwards, 0 when one stays, kDeleteRefused; mode 0 answers 1 and
// touches nothing. A final link is deleted itself.
int DeleteFileBelow(const std::u16string& folder, const std::u16string& relative, int mode);

// Deletes every "Thumbs.db" (any case) inside folder/relative and every subfolder
// that it empties; a subfolder that keeps a file (or cannot be read) stays and the
// walk goes on past it; the first other entry or link stops the walk with 0. That folder
// itself is removed only when everything below it went and removeFolder is set. 1
// when the tree is gone (or, without removeFolder, emptied); a missing folder
// answers 1; kDeleteRefused as above, also for a link in place of the folder.
int DeleteDirectoryTree(const std::u16string& folder, const std::u16string& relative,
                        bool removeFolder);

}  // namespace zk::win32
