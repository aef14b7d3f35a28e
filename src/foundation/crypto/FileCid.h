// The content id (CID) of a local file: the SHA-1 of the whole file below
// 61440 bytes, otherwise of three 20480-byte samples at the start, at one third
// and at the end (platform/file/ContentSamples.h reads them). Job threads
// compute it; any thread.
#pragma once

#include <cstdint>

#include "platform/file/ContentSamples.h"

namespace zk::win32 {

constexpr uint64_t kCidWholeFileLimit = os::kContentWholeFileLimit;
constexpr uint32_t kCidSampleSize = os::kContentSampleSize;

constexpr int kCidBadArguments = -1;
constexpr int kCidCannotOpen = -2;
constexpr int kCidShortRead = -3;  // also an empty file
constexpr int kCidHashFailed = -4;
constexpr int kCidSeekFailed = -5;

// Writes the 20-byte CID of the file to out and sets *pLength to 20: 0. Failures
// leave out and *pLength alone: kCidBadArguments for a null or empty path, a null
// out or length, or *pLength below 20; kCidCannotOpen when the file cannot be
// opened for reading; kCidShortRead for an empty file or a read that returns
// fewer bytes than asked; kCidSeekFailed for a failed seek; kCidHashFailed when
// libcrypto fails.
int ComputeFileCid(const char16_t* path, uint8_t* out, uint32_t* pLength);

}  // namespace zk::win32
