// DeleteBtTaskFiles: the data files the engine lists for a torrent, its
// companion and configuration files, the folders they leave empty and, by its
// mode, the torrent itself. Every path is checked to lie inside its folder
// before it goes (CBtTaskFileRemover); with an empty name the save folder, the
// user's own, is never walked. Any thread.
#pragma once

#include <string>

#include "platform/base/Result.h"

namespace ZkTorvane {

// S_OK; S_FALSE when only listed data files remain; E_FAIL when a companion,
// a configuration file or the torrent remains, the engine could not list the
// files, or a path was refused. Modes as zk::win32::DeleteFileBelow's (0
// deletes nothing).
HRESULT DeleteBtTaskFiles(const std::u16string& savePath, const std::u16string& name,
                          const std::u16string& seedFile, int dataMode, int seedMode);

}  // namespace ZkTorvane
