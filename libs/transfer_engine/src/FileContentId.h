// The content id (CID) of a finished file, as a BitTorrent file's record
// answers it (cid_present, cid): the SHA-1 of the bytes ContentSamples.h reads,
// the same id the kernel computes for a file of its own. Whoever finishes a
// file calls it once, on the file as it lies on disk, and keeps the answer.
// Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/file/FileReader.h"

namespace te {

using ContentId = std::array<uint8_t, 20>;

// The CID of the open file; nullopt for an empty file or a failed read or digest.
std::optional<ContentId> FileContentId(os::FileReader& file);

}  // namespace te
