// Sequential and positioned reading of one file, for code that hashes or samples
// files without loading them whole. Failures set os::LastError. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace os {

class FileReader final {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { Close(); }

    // Opens a regular file for reading; false for a missing or unreadable file and,
    // without blocking, for a folder, FIFO or device (5).
    bool Open(std::u16string_view path);
    // The same for name relative to the open folder (FileDescriptor.h); a final
    // link is not followed (5).
    bool OpenAt(int folder, std::u16string_view name);
    void Close();

    // Size of the open file; nullopt when it cannot be read.
    std::optional<uint64_t> Size() const;
    // Moves the read position to an absolute offset.
    bool Seek(uint64_t offset);
    // Reads up to size bytes, retrying short reads until the end of the file:
    // the number read (below size only at the end), or -1 on a read error.
    int64_t Read(void* buffer, size_t size);

private:
    bool OpenWith(int folder, std::u16string_view name, int flags);

    int m_fd = -1;
};

}  // namespace os
