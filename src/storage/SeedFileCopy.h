// Puts the copy of a BitTorrent task's torrent at its place in the task
// manager's BitTorrent configuration folder, on the serial DB worker while the
// task's insert runs. The destination never holds part of a torrent: the bytes
// go to a name of their own beside it and are renamed into place once whole.
// A file already at the destination is kept only when it is a whole copy, so a
// copy cut by a crash, or another torrent under the name, is replaced.
#pragma once

#include <string>

#include "foundation/HashId20.h"

namespace ZkTorvane {

// The suffix of the copy while it is written.
inline constexpr char16_t kSeedCopySuffix[] = u".part";

// True when destination holds a whole copy of the torrent afterwards: one that
// was there (the torrent of infoHash, of the source's size unless the source is
// gone), or a new copy of source. False when the copy failed; what was at the
// destination is then left as it was and no partial copy remains. REQUIRES:
// the destination's folder exists. Serial DB worker.
bool PlaceSeedFileCopy(const std::u16string& source, const std::u16string& destination,
                       const CHashId20& infoHash);

}  // namespace ZkTorvane
