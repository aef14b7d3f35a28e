// The bytes a file's content id (CID) is the SHA-1 of: the whole file below
// 61440 bytes, otherwise three 20480-byte samples at the start, at one third
// and at the end. The kernel (zk::win32::ComputeFileCid) and the transfer
// engine hash these same bytes, each with its own digest. Any thread; one
// reader per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/file/FileReader.h"

namespace os {

constexpr uint64_t kContentWholeFileLimit = 61440;
constexpr uint32_t kContentSampleSize = 20480;

enum class ContentRead {
    kDone,
    kNoSize,      // the open file's size cannot be read
    kEmpty,       // a file of 0 bytes has no content id
    kShortRead,   // a read returned fewer bytes than asked
    kSeekFailed,  // a seek to a sample failed
    kRefused,     // take answered false
};

// Reads the content bytes of the open file and hands them to take in order,
// in pieces of at most 64 KiB; stops at the first failure. The size is the open
// file's, so a file replaced under its name meanwhile cannot be sampled at
// offsets of another.
ContentRead ReadContentSamples(FileReader& file,
                               const std::function<bool(const uint8_t*, size_t)>& take);

}  // namespace os
