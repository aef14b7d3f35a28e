// Putting a file in place so that a crash leaves the old file or the whole new
// one: the bytes go to a new file of a unique name beside it, are synced, and
// are renamed over it in one step, after which the folder is synced too. Any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Creates a new empty file named prefix (a native path) followed by six random
// characters, mode 0600, open for writing: its descriptor with the name in
// *pName, or -1 with errno set. No other opener gets the same name.
int CreateUniqueFile(const std::string& prefix, std::string* pName);

// Syncs the folder that holds the native path, so a rename into it survives a
// crash. False with errno set.
bool SyncFolderOf(const std::string& native);

// Renames from over to in one step, then syncs their folder: to names its old
// file until it names the new one. A link at to is replaced, not followed; a
// folder there refuses. False with os::LastError; from stays when the rename
// failed.
bool ReplaceFile(std::u16string_view from, std::u16string_view to);

}  // namespace os
