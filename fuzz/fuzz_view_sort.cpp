// Names from outside on their way into a view's name order: pinyin initials of
// arbitrary bytes never read past the terminator nor outside either table, and
// give at most one byte per input byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/PinyinInitials.h"

using namespace zk::win32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that ASan sees a read past the terminator.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string initials;
    if (GetPinyinInitials(text.c_str(), &initials) != 1) std::abort();
    if (initials.size() > std::strlen(text.c_str())) std::abort();
    return 0;
}
