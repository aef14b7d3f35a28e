// Names and paths of a torrent are outside data: they become file and folder
// names below the task's save folder. They are made safe here rather than
// refused, so that a torrent with an odd entry still downloads: every
// component is one safe component, and a path never leaves its folder.
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace ZkTorvane {

// One path component: separators ('/', '\', ':') and control characters
// become '_'; "." and ".." become empty (callers drop or replace them).
std::u16string SanitizeTorrentComponent(std::u16string_view name);

// A relative folder path inside the torrent: a drive ("C:") or root prefix is
// stripped, '\' is a separator like '/', empty, "." and ".." components are
// dropped, the rest are sanitised and joined with '/'. Empty for none.
std::u16string SanitizeTorrentPath(std::u16string_view path);

// The data folder of a task: the save path, plus the name and '/' when the
// name is not empty (the save path ends in a separator).
std::u16string BtDataFolder(const std::u16string& savePath, const std::u16string& name);

}  // namespace ZkTorvane
