/*
 * Reads a whole file into a string, but never returns more than maxBytes. The two entry points
 * differ only in how FileReader opens the file; ReadWhole then refuses by size before reading and
 * checks the bound again with each chunk.
 */
#include "platform/file/RegularFile.h"

#include "platform/base/LastError.h"
#include "platform/file/FileReader.h"

namespace os {

namespace {

std::optional<std::string> ReadWhole(FileReader& file, size_t maxBytes) {
    const std::optional<uint64_t> size = file.Size();
    if (!size) {
        SetLastError(kErrorAccessDenied);
        return std::nullopt;
    }
    if (*size > maxBytes) {
        SetLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const int64_t n = file.Read(chunk, sizeof chunk);
        // Read has already set the last error.
        if (n < 0) return std::nullopt;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
            SetLastError(kErrorNotEnoughMemory);
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<size_t>(n));
        // Read returns less than a full chunk only at the end. A file of exactly 65536 bytes takes
        // a second read, which returns 0.
        if (static_cast<size_t>(n) < sizeof chunk) return bytes;
    }
}

}  // namespace

std::optional<std::string> ReadRegularFile(std::u16string_view path, size_t maxBytes) {
    FileReader file;
    if (!file.Open(path)) return std::nullopt;
    return ReadWhole(file, maxBytes);
}

std::optional<std::string> ReadRegularFileAt(int folder, std::u16string_view name,
                                             size_t maxBytes) {
    FileReader file;
    if (!file.OpenAt(folder, name)) return std::nullopt;
    return ReadWhole(file, maxBytes);
}

}  // namespace os
