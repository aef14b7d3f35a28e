/*
 * Converts binary keys to and from hexadecimal text, refusing bad input before anything is
 * written.
 */
#include "script/runtime/HexKeyText.h"

#include <cstring>

namespace ZkTorvane {

namespace {

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

bool DecodeHexKey(std::u16string_view text, size_t size, uint8_t* pBytes) {
    if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * size) return false;
    // Checking every character first keeps the output untouched on failure and lets the loop below
    // use HexValue without testing for -1.
    for (char16_t c : text)
        if (HexValue(c) < 0) return false;
    std::memset(pBytes, 0, size);
    // Each pair makes one byte: "1A" gives 1 << 4 | 10, which is 26.
    for (size_t i = 0; i < text.size(); i += 2)
        pBytes[i / 2] = static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1]));
    return true;
}

std::string EncodeHexKey(const uint8_t* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

}  // namespace ZkTorvane
