#include "storage/task/SeedFileCopy.h"

#include <cstdint>
#include <optional>

#include "foundation/crypto/TorrentInfoHash.h"
#include "platform/file/DurableFile.h"
#include "platform/file/File.h"
#include "platform/file/FileCopy.h"
#include "platform/file/RegularFile.h"

namespace ZkTorvane {
namespace {

// The largest torrent the engine reads; a larger file is no copy of one.
constexpr size_t kMaxTorrentBytes = size_t(64) << 20;
// The random characters that end the name of a copy being written.
constexpr size_t kPartNameChars = 6;

// A regular file itself (a link could name any file) holding one whole torrent
// whose info dictionary hashes to infoHash.
bool IsWholeCopy(const std::u16string& path, const CHashId20& infoHash) {
    if (!os::IsRegularFile(path)) return false;
    const std::optional<std::string> bytes = os::ReadRegularFile(path, kMaxTorrentBytes);
    uint8_t hash[CHashId20::kSize];
    return bytes && zk::win32::ReadTorrentInfoHash(*bytes, hash) &&
           CHashId20(hash, sizeof hash) == infoHash;
}

// Deletes the copies to destination that a crash cut off: regular files named
// like one, except source (a torrent may be picked from anywhere).
void DeleteLeftoverCopies(const std::u16string& source, const std::u16string& destination) {
    const size_t slash = destination.find_last_of(u'/');
    if (slash == std::u16string::npos) return;
    const std::u16string folder = destination.substr(0, slash);
    const std::u16string mark = destination.substr(slash + 1) + kSeedCopySuffix;
    const auto entries = os::ListDirectory(folder.empty() ? u"/" : folder);
    if (!entries) return;
    for (const os::DirectoryEntry& entry : *entries) {
        if (entry.isDirectory || entry.isLink ||
            entry.name.size() != mark.size() + kPartNameChars ||
            entry.name.compare(0, mark.size(), mark) != 0) {
            continue;
        }
        const std::u16string path = folder + u'/' + entry.name;
        if (os::IsRegularFile(path) && !os::IsSameFile(path, source)) (void)os::DeleteFile(path);
    }
}

}  // namespace

bool PlaceSeedFileCopy(const std::u16string& source, const std::u16string& destination,
                       const CHashId20& infoHash) {
    DeleteLeftoverCopies(source, destination);
    if (IsWholeCopy(destination, infoHash)) return true;
    std::u16string part;
    if (!os::CopyToUniqueFile(source, destination + kSeedCopySuffix, &part)) return false;
    if (os::ReplaceFile(part, destination)) return true;
    (void)os::DeleteFile(part);
    return false;
}

}  // namespace ZkTorvane
