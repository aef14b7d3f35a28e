/*
 * Walks the bytes once, taking two at a time when both are 0xA1 or above and copying a single byte
 * otherwise. A pair is turned into a decimal code to search the level-1 ranges, then into a flat
 * index into the level-2 table; a pair that fits neither is copied.
 */
#include "foundation/PinyinInitials.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace zk::win32 {
namespace {

// The area-position code of the first level-1 character of each initial.
struct Level1Row {
    int code;
    char initial;
};
constexpr Level1Row kLevel1[] = {
    {1601, 'a'}, {1637, 'b'}, {1833, 'c'}, {2078, 'd'}, {2274, 'e'}, {2302, 'f'},
    {2433, 'g'}, {2594, 'h'}, {2787, 'j'}, {3106, 'k'}, {3212, 'l'}, {3472, 'm'},
    {3635, 'n'}, {3722, 'o'}, {3730, 'p'}, {3858, 'q'}, {4027, 'r'}, {4086, 's'},
    {4390, 't'}, {4558, 'w'}, {4684, 'x'}, {4925, 'y'}, {5249, 'z'},
};

// One byte per level-2 character, 0xD8A1 first: generated into the build folder
// from tools/pinyin/level2-initials.txt.
constexpr char kLevel2[] =
#include <PinyinLevel2Table.inc>
    ;
constexpr int kLevel2Count = 3008;
static_assert(sizeof(kLevel2) == kLevel2Count + 1);

// Needs a code of at least 1601, or there would be no row before next. For 1636 the search stops
// at the 1637 row and the one before it gives 'a'.
char Level1Initial(int code) {
    auto next = std::upper_bound(std::begin(kLevel1), std::end(kLevel1), code,
                                 [](int c, const Level1Row& row) { return c < row.code; });
    return std::prev(next)->initial;
}

}  // namespace

int GetPinyinInitials(const char* text, std::string* out) {
    out->clear();
    if (!text) return 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; bytes[i] != 0;) {
        const int c = bytes[i];
        const int d = bytes[i + 1];  // the terminator at worst: c is not NUL
        if (c < 0xA1 || d < 0xA1) {
            out->push_back(static_cast<char>(c));
            i += 1;
            continue;
        }
        // 0xB0A1 gives 17600 + 161 - 16160 = 1601, the first level-1 code; 0xD8A1 gives index
        // 20304 + 161 - 20465 = 0.
        const int code = c * 100 + d - 16160;
        const int index = c * 94 + d - 20465;
        if (code > 1600 && code < 5590) {
            out->push_back(Level1Initial(code));
        } else if (index >= 0 && index < kLevel2Count) {
            out->push_back(kLevel2[index]);
        } else {
            out->push_back(static_cast<char>(c));
            out->push_back(static_cast<char>(d));
        }
        i += 2;
    }
    return 1;
}

}  // namespace zk::win32
