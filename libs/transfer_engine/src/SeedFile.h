// Turns the bytes of a torrent file into the engine's seed-file record (with its
// file and tracker records in the same block). This is the one reader of outside
// files in the engine, so what it hands on is made safe here:
// - every name and folder component is one safe component: "." and ".." are
//   dropped, '/', '\' and control characters (NUL among them) become '_', an
//   empty name becomes "_", and a name longer than a record field is cut on a
//   character boundary;
// - file paths are unique: a duplicate (also one made by a cut, or a file named
//   like a folder) gets ".1", ".2", ... before its extension;
// - a plain key wins over its ".utf-8" twin unless it is not valid UTF-8, so one
//   torrent shows one name;
// - padding entries (attr "p") are named "_____padding_file_<index>" at the top,
//   which is how the file list recognises them; symlink entries (attr "l") are
//   empty files.
// Refused with a reason: structurally invalid torrents (piece length, piece
// hashes, empty file lists, a total size of 0 or beyond 64 bits), folder paths
// longer than a record field, more than kMaxTorrentFiles files or kMaxTrackers
// trackers, torrents with only a version-2 "file tree", and torrents whose
// values or record do not fit in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer_engine.h"

namespace te {

constexpr size_t kMaxTrackers = 1024;
constexpr size_t kMaxTorrentFiles = TE_MAX_TORRENT_FILES;
// The record's arrays are reached through 32-bit offsets.
static_assert(sizeof(te_seed_file_info) + kMaxTorrentFiles * sizeof(te_file_record) +
                  kMaxTrackers * sizeof(te_tracker_record) <=
              UINT32_MAX);

// A malloc'd block, or null with *refusal (when given) naming why the bytes are
// not a torrent this engine reads.
te_seed_file_info* BuildSeedFileInfo(std::string_view torrent, const char** refusal);

}  // namespace te
