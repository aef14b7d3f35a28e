// Pinyin initials of GB2312 text, which the category views' name order compares
// for Chinese names. Level-1 characters follow the boundary table of their
// readings; level-2 characters a table generated from their readings
// (tools/pinyin). Any thread.
#pragma once

#include <string>

namespace zk::win32 {

// Sets *out to text (NUL-terminated GB2312 bytes; null counts as empty) with each
// GB2312 character replaced: a level-1 character by the lower-case initial of
// its reading, a level-2 one by its upper-case initial or "[" where it has none.
// Other bytes, and two-byte codes outside both levels, are copied. Answers 1.
int GetPinyinInitials(const char* text, std::string* out);

}  // namespace zk::win32
