// Turns the bytes of a torrent file into the engine's seed-file record (with its
// file and tracker records in the same block).
#pragma once

#include <string_view>

#include "transfer_engine.h"

namespace te {

// Most files and trackers one record carries; larger torrents are refused.
constexpr size_t kMaxTorrentFiles = 16384;
constexpr size_t kMaxTrackers = 1024;

// A malloc'd block, or null when the bytes are not a torrent this engine reads.
te_seed_file_info* BuildSeedFileInfo(std::string_view torrent);

}  // namespace te
