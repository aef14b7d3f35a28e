// Reads a whole regular file of bounded size, for parsers of files that come from
// outside. A FIFO, device or folder is refused without blocking: the file is
// opened without waiting for a writer and checked on the open descriptor, so a
// swap after the check cannot slip another kind of file in. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The file's bytes; nullopt (with os::LastError) when it is missing or
// unreadable (2, 3, ...), not a regular file (5), or larger than maxBytes (8).
std::optional<std::string> ReadRegularFile(std::u16string_view path, size_t maxBytes);
// The same for name relative to the open folder (FileDescriptor.h); a final
// link is refused (5), not followed.
std::optional<std::string> ReadRegularFileAt(int folder, std::u16string_view name, size_t maxBytes);

}  // namespace os
