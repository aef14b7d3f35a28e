// The name order of the category views: ASCII case-insensitively, Chinese by
// the pinyin initials of each character, then by code unit. Pure functions over
// a table of every UTF-16 code unit's order key, built once per process on first
// use. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace ZkTorvane {

// Negative when a orders before b, 0 when equal, positive after. Position by
// position: when either code unit is ASCII, both compare as ASCII-lower-cased
// code units; otherwise by their folded pinyin initials (GBK form through
// GetPinyinInitials; a unit without GBK form, a lone surrogate too, has none),
// then by code unit. A string that is a prefix of the other comes first.
// A strict weak order over all UTF-16 strings.
int PinyinCompare(std::u16string_view a, std::u16string_view b);
// The sign of PinyinCompare: -1, 0 or 1.
int CompareNames(std::u16string_view a, std::u16string_view b);

}  // namespace ZkTorvane
