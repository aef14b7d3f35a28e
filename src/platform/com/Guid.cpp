/*
 * Converts a GUID to its braced text and back. ParseGuid gathers the digits into 16 bytes in text
 * order, then builds the integer fields from them by shifts, so the result does not depend on the
 * machine's byte order.
 */
#include "platform/com/Guid.h"

#include <cstdio>

namespace os {

std::string GuidToString(const GUID& g) {
    // 38 characters and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseGuid(std::string_view text, GUID* pGuid) {
    constexpr size_t kLength = 38;
    if (text.size() != kLength || text.front() != '{' || text.back() != '}') return false;
    // The 32 digits in order, the hyphens where the form has them.
    uint8_t bytes[16] = {};
    size_t digit = 0;
    for (size_t i = 1; i + 1 < kLength; ++i) {
        // Index 0 is the brace, so the 8-4-4-4-12 groups put the hyphens at 9, 14, 19 and 24.
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen) {
            if (text[i] != '-') return false;
            continue;
        }
        const int value = HexValue(text[i]);
        if (value < 0) return false;
        // The first digit of a pair moves up as the second arrives: "94" gives 0x09, then 0x94.
        bytes[digit / 2] = static_cast<uint8_t>(bytes[digit / 2] << 4 | value);
        ++digit;
    }
    GUID g{};
    g.Data1 =
        uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *pGuid = g;
    return true;
}

}  // namespace os
