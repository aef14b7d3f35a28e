// The data files of a P2SP engine task on disk: "<name>.vd" (the data being
// downloaded) and "<name>.vd.cfg" (its configuration, the URL in UTF-8) beside
// each other in the save folder, and "<name>" once the task has finished. The
// stand-in writes them only into an existing absolute folder, so tasks made with
// a made-up folder stay in memory alone. Called under the engine's lock.
#pragma once

#include <string>
#include <string_view>

namespace te {

// The file name the engine reads from a URL: the last piece of its path
// before "?" or "#" (parse_filename_u).
std::u16string FileNameFromUrl(std::u16string_view url);
// folder + name with one separator between them; empty when either is empty.
std::u16string DataFilePath(std::u16string_view folder, std::u16string_view name);

// Writes both files (replacing what was there) when path lies in an existing
// absolute folder. False when they should exist but could not be written.
bool CreateDataFiles(const std::u16string& path, std::u16string_view url);
// True when both files exist.
bool DataFilesExist(const std::u16string& path);
// Rewrites the configuration of an existing pair with the URL; false without one.
bool UpdateDataFiles(const std::u16string& path, std::u16string_view url);
// The engine named the file anew: an existing pair moves along (never over
// another file). Answers the task's new path.
std::u16string RenameDataFiles(const std::u16string& path, std::u16string_view name);
// Removes both files.
void DeleteDataFiles(const std::u16string& path);
// The download is complete: "<name>.vd" becomes "<name>" (never over an existing
// file) and the configuration goes.
void FinishDataFiles(const std::u16string& path);

}  // namespace te
