#include "foundation/crypto/FileCid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/crypto/Digest.h"
#include "platform/file/FileReader.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

constexpr size_t kChunk = 64 * 1024;

int HashWholeFile(os::FileReader& file, uint64_t size, Sha1Context& sha) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
    uint64_t left = size;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (file.Read(buffer.data(), want) != static_cast<int64_t>(want)) return kCidShortRead;
        if (!sha.Update(buffer.data(), want)) return kCidHashFailed;
        left -= want;
    }
    return 0;
}

int HashSamples(os::FileReader& file, uint64_t size, Sha1Context& sha) {
    std::vector<uint8_t> buffer(kCidSampleSize);
    const uint64_t offsets[] = {0, size / 3, size - kCidSampleSize};
    for (uint64_t offset : offsets) {
        if (!file.Seek(offset)) return kCidSeekFailed;
        if (file.Read(buffer.data(), buffer.size()) != static_cast<int64_t>(buffer.size())) {
            return kCidShortRead;
        }
        if (!sha.Update(buffer.data(), buffer.size())) return kCidHashFailed;
    }
    return 0;
}

}  // namespace

int ComputeFileCid(const char16_t* path, uint8_t* out, uint32_t* pLength) {
    if (!path || !*path || !out || !pLength || *pLength < kSha1DigestSize) return kCidBadArguments;
    os::FileReader file;
    if (!file.Open(os::TextView(path))) return kCidCannotOpen;
    // The size of the open file, not of the path, so a file replaced meanwhile
    // cannot be sampled at offsets of another.
    const auto size = file.Size();
    if (!size) return kCidCannotOpen;
    if (*size == 0) return kCidShortRead;

    Sha1Context sha;
    if (!sha.Init()) return kCidHashFailed;
    const int rc = *size < kCidWholeFileLimit ? HashWholeFile(file, *size, sha)
                                              : HashSamples(file, *size, sha);
    if (rc != 0) return rc;
    uint8_t digest[kSha1DigestSize];
    if (!sha.Final(digest)) return kCidHashFailed;
    std::memcpy(out, digest, sizeof digest);
    *pLength = kSha1DigestSize;
    return 0;
}

}  // namespace zk::win32
