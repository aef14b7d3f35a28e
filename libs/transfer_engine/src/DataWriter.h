// The open ".vd" file a transfer writes into as the bytes arrive: opened in its
// folder without following a link, and only when it is a regular file with one
// link. Owned by one transfer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file/FileDescriptor.h"

namespace te {

// How a write ended: done, no room on the disk, or any other failure.
enum class WriteResult { kDone, kDiskFull, kFailed };

class DataWriter final {
public:
    DataWriter() = default;
    DataWriter(const DataWriter&) = delete;
    DataWriter& operator=(const DataWriter&) = delete;

    // Opens the existing data file path for writing; false (nothing opened)
    // when it is missing, a link or not the engine's own kind of file.
    [[nodiscard]] bool Open(const std::u16string& path);
    // The file's length: the bytes a single connection wrote before, from 0.
    uint64_t Size() const;
    // Writes size bytes at offset.
    [[nodiscard]] WriteResult WriteAt(uint64_t offset, const void* data, size_t size);
    // Cuts the file to length bytes (a server that ignored the range sends it all again).
    [[nodiscard]] bool Truncate(uint64_t length);
    // Starts putting [offset, offset + length) on the disk without waiting, so
    // that the flush at the end has little left to do.
    void StartWriteback(uint64_t offset, uint64_t length);
    // Puts the written bytes on the disk before the file is renamed as finished.
    [[nodiscard]] WriteResult Flush();

private:
    os::FileDescriptor m_fd;
};

}  // namespace te
