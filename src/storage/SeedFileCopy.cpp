#include "storage/SeedFileCopy.h"

#include <cstdint>
#include <optional>

#include "foundation/TorrentInfoHash.h"
#include "platform/File.h"
#include "platform/FileCopy.h"
#include "platform/RegularFile.h"

namespace ZkTorvane {
namespace {

// The largest torrent the engine reads; a larger file is no copy of one.
constexpr size_t kMaxTorrentBytes = size_t(64) << 20;

bool HoldsTorrentOf(const std::u16string& path, const CHashId20& infoHash) {
    const std::optional<std::string> bytes = os::ReadRegularFile(path, kMaxTorrentBytes);
    uint8_t hash[CHashId20::kSize];
    return bytes && zk::win32::ReadTorrentInfoHash(*bytes, hash) &&
           CHashId20(hash, sizeof hash) == infoHash;
}

bool IsWholeCopy(const std::u16string& source, const std::u16string& destination,
                 const CHashId20& infoHash) {
    const std::optional<uint64_t> size = os::GetFileSize(destination);
    if (!size) return false;
    // The size first: a cut copy is shorter, and is told without reading it.
    // Without its source a copy is judged by its hash alone.
    const std::optional<uint64_t> sourceSize = os::GetFileSize(source);
    if (sourceSize && *sourceSize != *size) return false;
    return HoldsTorrentOf(destination, infoHash);
}

}  // namespace

bool PlaceSeedFileCopy(const std::u16string& source, const std::u16string& destination,
                       const CHashId20& infoHash) {
    const std::u16string part = destination + kSeedCopySuffix;
    // A part left by a crash in an earlier copy is no one's.
    (void)os::DeleteFile(part);
    const bool existing = os::FileExists(destination);
    if (existing && IsWholeCopy(source, destination, infoHash)) return true;
    if (!os::CopyFileNoReplace(source, part)) return false;
    if (existing) (void)os::DeleteFile(destination);
    if (os::RenameNoReplace(part, destination)) return true;
    (void)os::DeleteFile(part);
    return false;
}

}  // namespace ZkTorvane
