// Copies one regular file to a new file of a unique name, synced to disk, so it
// can then be renamed into place whole (see DurableFile.h). Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace os {

// Told the bytes copied so far after each chunk of a copy; false cancels it.
using CopyProgress = std::function<bool(uint64_t copied)>;

// True with the copy's path in *pCopy when a new file named prefix followed by
// six random characters (mode 0600) holds the bytes of `from`, synced. False
// with os::LastError when `from` is missing (2, 3) or not a regular file (5), a
// read, write or sync fails, or progress (when given) cancelled the copy
// (kErrorRequestAborted); no copy is left then.
bool CopyToUniqueFile(std::u16string_view from, std::u16string_view prefix, std::u16string* pCopy);
bool CopyToUniqueFile(std::u16string_view from, std::u16string_view prefix,
                      const CopyProgress& progress, std::u16string* pCopy);

// The bare copy the ones above are measured against: a new file `to` filled by
// copy_file_range alone, in 1 MiB pieces, synced when asked; nothing is
// cleaned up on failure (false with os::LastError).
bool CopyFileRangeLoop(std::u16string_view from, std::u16string_view to, bool sync);

}  // namespace os
