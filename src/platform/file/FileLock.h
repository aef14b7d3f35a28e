// An exclusive claim on a file that lasts as long as its holder: the file is
// opened (made, mode 0600, when missing) without following a link and locked
// whole. The lock belongs to this one open of the file, so a second claim fails
// whether it comes from another process or from this one; it goes when the
// holder unlocks or goes, and with the process. Any thread; one owner at a time.
#pragma once

#include <string_view>

#include "platform/file/FileDescriptor.h"

namespace os {

class FileLock final {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Claims path, giving up a claim held before. True when it is held; false,
    // with nothing held and the last error set: 33 when another holder has it,
    // 5 when the path is a link or not a regular file, 2 or 3 when its folder
    // is missing.
    bool Lock(std::u16string_view path);
    // Gives the claim up; nothing when none is held.
    void Unlock() { (void)m_file.Close(); }
    bool IsHeld() const { return m_file.valid(); }

private:
    FileDescriptor m_file;
};

}  // namespace os
