// The text of a BitTorrent download's temporary record ("<torrent>.bt.dat"): the
// files the torrent's downloads made, one a line, "<device> <inode> <folder and
// name as UTF-8 in hex>", after a first line "te". Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"

namespace te {

std::string FormatBtRecord(const std::vector<BtMadeFile>& made);
// True when text starts with the record's first line: any other file under the
// record's name is not the engine's.
bool IsBtRecord(std::string_view text);
// The files a record lists; a line that does not read is skipped.
std::vector<BtMadeFile> ParseBtRecord(std::string_view text);

}  // namespace te
