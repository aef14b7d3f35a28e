/*
 * Feeds a file's content bytes to a callback, choosing by size between one pass over the whole
 * file and three fixed-size samples. The buffer is reused between pieces, so take must finish with
 * the bytes before it returns.
 */
#include "platform/file/ContentSamples.h"

#include <algorithm>
#include <vector>

namespace os {
namespace {

// Larger than kContentWholeFileLimit, so a whole file currently fits in one piece.
constexpr size_t kChunk = 64 * 1024;

ContentRead ReadWhole(FileReader& file, uint64_t size,
                      const std::function<bool(const uint8_t*, size_t)>& take) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
    for (uint64_t left = size; left > 0;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (file.Read(buffer.data(), want) != static_cast<int64_t>(want))
            return ContentRead::kShortRead;
        if (!take(buffer.data(), want)) return ContentRead::kRefused;
        left -= want;
    }
    return ContentRead::kDone;
}

ContentRead ReadSamples(FileReader& file, uint64_t size,
                        const std::function<bool(const uint8_t*, size_t)>& take) {
    std::vector<uint8_t> buffer(kContentSampleSize);
    // The size is at least 61440 here, so the subtraction cannot wrap and the samples do not
    // overlap: 61440 gives 0, 20480 and 40960, exactly the whole file.
    const uint64_t offsets[] = {0, size / 3, size - kContentSampleSize};
    for (uint64_t offset : offsets) {
        if (!file.Seek(offset)) return ContentRead::kSeekFailed;
        if (file.Read(buffer.data(), buffer.size()) != static_cast<int64_t>(buffer.size()))
            return ContentRead::kShortRead;
        if (!take(buffer.data(), buffer.size())) return ContentRead::kRefused;
    }
    return ContentRead::kDone;
}

}  // namespace

ContentRead ReadContentSamples(FileReader& file,
                               const std::function<bool(const uint8_t*, size_t)>& take) {
    const std::optional<uint64_t> size = file.Size();
    if (!size) return ContentRead::kNoSize;
    if (*size == 0) return ContentRead::kEmpty;
    // ReadWhole does not seek, so it relies on starting at offset 0.
    if (!file.Seek(0)) return ContentRead::kSeekFailed;
    return *size < kContentWholeFileLimit ? ReadWhole(file, *size, take)
                                          : ReadSamples(file, *size, take);
}

}  // namespace os
