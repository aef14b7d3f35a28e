// Puts the copy of a BitTorrent task's torrent at its place in the task
// manager's BitTorrent configuration folder, on the serial DB worker while the
// task's insert runs. The destination never holds part of a torrent: the bytes
// go to a file of a unique name beside it, are synced and renamed over it in
// one step, so a crash leaves the old file or the whole copy. A file already at
// the destination is kept only when it is a regular file that is a whole copy
// of the task's torrent; a cut copy, another torrent or a link is replaced.
#pragma once

#include <string>

#include "foundation/crypto/HashId20.h"

namespace ZkTorvane {

// A copy being written is named destination + kSeedCopySuffix + six random
// characters; one left by a crash is deleted by the next copy to destination.
inline constexpr char16_t kSeedCopySuffix[] = u".part.";

// True when destination holds a whole copy of the torrent afterwards: one that
// was there (a regular file whose info dictionary is the torrent of infoHash,
// whatever its trackers), or a new copy of source. False when the copy failed;
// what was at the destination is then left as it was (or, when only the sync
// of the folder failed, is the whole copy) and no partial copy remains.
// Leftover copies named like ours are deleted, never source itself.
// REQUIRES: the destination's folder exists. Serial DB worker.
bool PlaceSeedFileCopy(const std::u16string& source, const std::u16string& destination,
                       const CHashId20& infoHash);

}  // namespace ZkTorvane
