// 128-bit ids of interfaces, classes and command kinds, written in source as
// their registry form without braces: os::MakeGuid("DB65E563-FEFE-4A15-A15A-BEB3D250DD78").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i]) return false;
        }
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;

constexpr GUID kNullGuid{};

namespace detail {
constexpr uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    throw "invalid hex digit in GUID literal";  // compile-time error in constant evaluation
}
constexpr uint32_t HexField(const char* s, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = v << 4 | HexDigit(s[i]);
    return v;
}
}  // namespace detail

// Parses "8-4-4-4-12" hexadecimal text (36 characters, no braces).
consteval GUID MakeGuid(const char (&s)[37]) {
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "GUID literal layout";
    GUID g{};
    g.Data1 = detail::HexField(s, 8);
    g.Data2 = static_cast<uint16_t>(detail::HexField(s + 9, 4));
    g.Data3 = static_cast<uint16_t>(detail::HexField(s + 14, 4));
    g.Data4[0] = static_cast<uint8_t>(detail::HexField(s + 19, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::HexField(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(detail::HexField(s + 24 + 2 * i, 2));
    return g;
}

// Registry form with braces and upper-case digits, as StringFromGUID2 writes it.
std::string GuidToString(const GUID& g);

// Reads the registry form, exactly 38 characters "{8-4-4-4-12}" of hexadecimal
// digits in either case: true with *pGuid set; false (*pGuid untouched) for
// any other text, so that no malformed text stands for some id.
bool ParseGuid(std::string_view text, GUID* pGuid);

}  // namespace os
