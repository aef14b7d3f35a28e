/*
 * Computes a file's content id by streaming the pieces chosen by ReadContentSamples into a SHA-1
 * context. ResultOf turns the reader's outcome into the public codes, and the caller's buffer is
 * written only after every step has succeeded.
 */
#include "foundation/crypto/FileCid.h"

#include <cstring>

#include "foundation/crypto/Digest.h"
#include "platform/file/FileReader.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

int ResultOf(os::ContentRead read) {
    switch (read) {
        case os::ContentRead::kDone:
            return 0;
        case os::ContentRead::kNoSize:
            return kCidCannotOpen;
        case os::ContentRead::kEmpty:
        case os::ContentRead::kShortRead:
            return kCidShortRead;
        case os::ContentRead::kSeekFailed:
            return kCidSeekFailed;
        // Ends as a hash failure, because the callback passed below answers false only when the
        // digest update does.
        case os::ContentRead::kRefused:
            break;
    }
    return kCidHashFailed;
}

}  // namespace

int ComputeFileCid(const char16_t* path, uint8_t* out, uint32_t* pLength) {
    if (!path || !*path || !out || !pLength || *pLength < kSha1DigestSize) return kCidBadArguments;
    os::FileReader file;
    if (!file.Open(os::TextView(path))) return kCidCannotOpen;
    Sha1Context sha;
    if (!sha.Init()) return kCidHashFailed;
    const int rc = ResultOf(os::ReadContentSamples(
        file, [&sha](const uint8_t* data, size_t length) { return sha.Update(data, length); }));
    if (rc != 0) return rc;
    // The digest goes to a local first, so a failed finish leaves the caller's buffer as it was.
    uint8_t digest[kSha1DigestSize];
    if (!sha.Final(digest)) return kCidHashFailed;
    std::memcpy(out, digest, sizeof digest);
    *pLength = kSha1DigestSize;
    return 0;
}

}  // namespace zk::win32
