// Import texts from the engine are outside data: whatever the buffers hold and
// whatever lengths the engine reports, the three import-result readers take only
// what lies inside each buffer, refuse a length above it, and never join a
// data-file name that leaves its folder.
// Input: byte 0 picks the path, then three u32 lengths, then the buffer texts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "family/bt/import/BtTaskImportResultJob.h"
#include "family/emule/EmuleTaskImportResultRequest.h"
#include "family/p2sp/import/P2spTaskImportResultRequest.h"

using namespace ZkTorvane;

namespace {

// A buffer of exactly `capacity` characters filled from the input, so that a
// read past it is caught.
std::vector<char16_t> Buffer(uint32_t capacity, const uint8_t*& data, size_t& size) {
    std::vector<char16_t> buffer(capacity);
    const size_t bytes = std::min(size, size_t(capacity) * 2);
    std::memcpy(buffer.data(), data, bytes);
    data += bytes;
    size -= bytes;
    return buffer;
}

uint32_t Length(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    const size_t bytes = std::min(size, sizeof value);
    std::memcpy(&value, data, bytes);
    data += bytes;
    size -= bytes;
    // Lengths near the capacities are the interesting ones.
    return value % 20000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t path = data[0] % 3;
    ++data;
    --size;
    const uint32_t first = Length(data, size);
    const uint32_t second = Length(data, size);
    const uint32_t codePage = Length(data, size);
    if (path == 0) {
        auto url = Buffer(CP2spTaskImportResultRequest::kTextCapacity, data, size);
        auto reference = Buffer(CP2spTaskImportResultRequest::kTextCapacity, data, size);
        P2spImportResult result;
        const bool ok = CP2spTaskImportResultRequest::ReadAnswer(
            url.data(), first, codePage, reference.data(), second, codePage, &result);
        if (ok != (first <= url.size() && second <= reference.size())) std::abort();
        if (ok && (result.url.size() != first || result.referenceUrl.size() != second))
            std::abort();
    } else if (path == 1) {
        auto torrent = Buffer(CBtTaskImportResultJob::kPathCapacity, data, size);
        auto root = Buffer(CBtTaskImportResultJob::kPathCapacity, data, size);
        BtImportResult result;
        const bool ok =
            CBtTaskImportResultJob::ReadAnswer(torrent.data(), first, root.data(), second, &result);
        if (ok != (first <= torrent.size() && second <= root.size())) std::abort();
    } else {
        auto link = Buffer(CEmuleTaskImportResultRequest::kLinkCapacity, data, size);
        auto name = Buffer(CEmuleTaskImportResultRequest::kNameCapacity, data, size);
        const std::u16string folder = u"/d/part/";
        EmuleImportResult result;
        const bool ok = CEmuleTaskImportResultRequest::ReadAnswer(
            folder + u"7.part", link.data(), first, name.data(), second, &result);
        if (ok && (second > name.size() || result.dataFile.rfind(folder, 0) != 0 ||
                   result.dataFile.find_first_of(u"/\\", folder.size()) != std::u16string::npos ||
                   result.dataFile.size() == folder.size()))
            std::abort();
    }
    return 0;
}
