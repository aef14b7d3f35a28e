// The data files of a P2SP engine task on disk: "<name>.vd" (the data being
// downloaded) and "<name>.vd.cfg" (its configuration: the URL in UTF-8, and
// after it the real transfer's ranges record, RangeRecord.h) beside
// each other in the save folder, and "<name>" once the task has finished. The
// stand-in writes them only into an existing absolute folder, so tasks made with
// a made-up folder stay in memory alone. Called under the engine's lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "DiskFolder.h"

namespace te {

// The file name the engine reads from a URL: the last piece of its path
// before "?" or "#" (parse_filename_u).
std::u16string FileNameFromUrl(std::u16string_view url);
// folder + name with one separator between them; empty when either is empty.
std::u16string DataFilePath(std::u16string_view folder, std::u16string_view name);

// Makes both files, new, when path lies in an existing absolute folder (the
// folder is the caller's and is followed; the files never are). kTaken when
// either name is held by anything at all (a file of the user's or of a stopped
// download, a link), or a file stands where the folder or one above it should
// be: both names are looked at first, so nothing is written and nothing
// removed. kFailed when they could not be written; a data file this
// call made goes again.
DiskResult CreateDataFiles(const std::u16string& path, std::u16string_view url);
// True when both files exist.
bool DataFilesExist(const std::u16string& path);
// Rewrites the URL line of an existing pair's configuration (what follows it
// stays): kFailed without
// one, kTaken when the configuration is not the engine's own regular file.
DiskResult UpdateDataFiles(const std::u16string& path, std::u16string_view url);
// The engine named the file anew: an existing pair moves along within its
// folder (never over another file, never through a link). A name that is not
// one path component moves nothing. Answers the task's new path.
std::u16string RenameDataFiles(const std::u16string& path, std::u16string_view name);
// Removes both files.
void DeleteDataFiles(const std::u16string& path);
// The download is complete: "<name>.vd", grown to size bytes when shorter,
// becomes "<name>" and the configuration goes. kTaken, with both kept, when "<name>" exists (it is
// never replaced) or
// "<name>.vd" is not a regular file with one link (a link never finishes).
DiskResult FinishDataFiles(const std::u16string& path, uint64_t size);

}  // namespace te
