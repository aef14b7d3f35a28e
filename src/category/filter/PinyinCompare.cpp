#include "category/filter/PinyinCompare.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "foundation/Conversions.h"
#include "foundation/PinyinInitials.h"

namespace ZkTorvane {
namespace {

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The key each code unit compares by, so that a comparison converts nothing: an
// ASCII unit its lower-cased self (below 0x80); any other its folded initials
// (at most two bytes, as one 16-bit number that orders as the bytes do) above
// its code unit, which is at least 0x80, so ASCII orders first.
using KeyTable = std::array<uint32_t, 0x10000>;

std::unique_ptr<KeyTable> BuildKeys() {
    auto keys = std::make_unique<KeyTable>();
    std::string gbk;
    std::string initials;
    for (uint32_t unit = 0; unit < 0x10000; ++unit) {
        const auto c = static_cast<char16_t>(unit);
        if (unit < 0x80) {
            (*keys)[unit] = static_cast<uint8_t>(FoldByte(static_cast<char>(c)));
            continue;
        }
        uint32_t packed = 0;
        if (zk::win32::WideToGbk(&c, 1, &gbk) && !gbk.empty()) {
            zk::win32::GetPinyinInitials(gbk.c_str(), &initials);
            for (size_t i = 0; i < 2; ++i) {
                const char b = i < initials.size() ? FoldByte(initials[i]) : 0;
                packed = packed << 8 | static_cast<uint8_t>(b);
            }
        }
        (*keys)[unit] = packed << 16 | unit;
    }
    return keys;
}

const KeyTable& Keys() {
    static const std::unique_ptr<KeyTable> keys = BuildKeys();
    return *keys;
}

}  // namespace

int PinyinCompare(std::u16string_view a, std::u16string_view b) {
    const KeyTable& keys = Keys();
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const uint32_t ka = keys[a[i]];
        const uint32_t kb = keys[b[i]];
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    // By length, not by the unit after the shorter one: a name holding a NUL
    // would otherwise equal both its prefix and a longer name that differ.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
    const int c = PinyinCompare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace ZkTorvane
