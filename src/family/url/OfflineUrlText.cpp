/*
 * Splits link text into pieces and decodes its hexadecimal fields. HexToFixedBuffer pads and
 * bounds the text, then leaves the decoding to HexStringToBytes, which takes its digits from
 * ParseHexDigit.
 */
#include "family/url/OfflineUrlText.h"

#include <algorithm>
#include <cstring>

#include "family/url/UrlParts.h"

namespace ZkTorvane {

size_t SplitString(std::string_view text, std::string_view separator,
                   std::vector<std::string>* pPieces, bool keepEmpty) {
    if (text.empty() || separator.empty()) return 0;
    pPieces->clear();
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        // Two separators in a row give at == start, an empty piece.
        if (keepEmpty || at > start) pPieces->emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pPieces->emplace_back(text.substr(start));
    return pPieces->size();
}

int HexStringToBytes(const char* hex, size_t length, uint8_t* buffer, size_t capacity) {
    if (!hex || !buffer || length % 2 != 0 || capacity < length / 2) return -1;
    for (size_t i = 0; i < length; i += 2) {
        const int high = ParseHexDigit(hex[i]);
        const int low = ParseHexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return -1;
        // Bytes before a bad digit are already written when -1 is answered.
        buffer[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return static_cast<int>(length / 2);
}

bool HexToFixedBuffer(uint8_t* buffer, size_t size, std::string_view hex, bool reverse) {
    std::memset(buffer, 0, size);
    // Rounds up, so 3 digits need 2 bytes.
    if (hex.empty() || (hex.size() + 1) / 2 > size) return false;
    std::string even;
    if (hex.size() % 2 != 0) even = "0";
    even += hex;
    const int count = HexStringToBytes(even.data(), even.size(), buffer, size);
    if (count <= 0) {
        // Clears what was decoded before the bad digit: "01x2" would otherwise leave 01 behind.
        std::memset(buffer, 0, size);
        return false;
    }
    if (reverse) std::reverse(buffer, buffer + count);
    return true;
}

}  // namespace ZkTorvane
