// One file of a batch copied or moved into place without ever replacing what
// is there: the bytes go to a uniquely named file beside the destination, which
// is renamed into place only when whole, so no partial file ever carries the
// destination's name. Linux has no shell to tell of the new file. Job thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file/FileCopy.h"

namespace ZkTorvane {

// Copies source to destination, creating the destination's missing folders;
// progress hears the bytes copied and may cancel. 0 on success, else the
// error (os::LastError numbers): kErrorFileExists when anything, a link too,
// has the destination's name (nothing is copied then), kErrorFileNotFound for a
// missing source, kErrorRequestAborted when cancelled. Nothing is left at the
// destination on failure.
uint32_t CopyFileNoReplace(const std::u16string& source, const std::u16string& destination,
                           const os::CopyProgress& progress);

// Moves source to destination by renaming it; across file systems, a copy as
// above and then the source's deletion (a source that cannot be deleted keeps
// the move from happening: the copy goes again). 0 on success, else the error:
// kErrorAlreadyExists when the destination's name is taken.
uint32_t MoveFileNoReplace(const std::u16string& source, const std::u16string& destination,
                           const os::CopyProgress& progress);

}  // namespace ZkTorvane
