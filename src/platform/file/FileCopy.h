// Copies one regular file to a new file of a unique name, synced to disk, so it
// can then be renamed into place whole (see DurableFile.h). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace os {

// True with the copy's path in *pCopy when a new file named prefix followed by
// six random characters (mode 0600) holds the bytes of `from`, synced. False
// with os::LastError when `from` is missing (2, 3) or not a regular file (5), or
// a read, write or sync fails; no copy is left then.
bool CopyToUniqueFile(std::u16string_view from, std::u16string_view prefix, std::u16string* pCopy);

}  // namespace os
