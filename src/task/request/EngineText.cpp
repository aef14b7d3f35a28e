/*
 * Checks text lengths and file names before they are used.
 */
#include "task/request/EngineText.h"

namespace ZkTorvane {

bool TakeEngineText(const char16_t* buffer, uint32_t capacity, uint32_t length,
                    std::u16string* pOut) {
    pOut->clear();
    // A length beyond the capacity would read past the buffer; a null buffer passes only with
    // length 0.
    if (length > capacity || (length > 0 && !buffer)) return false;
    pOut->assign(buffer, length);
    return true;
}

bool IsBareFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    // The explicit length 3 keeps the NUL in the searched set.
    return name.find_first_of(std::u16string_view(u"/\\\0", 3)) == std::u16string_view::npos;
}

}  // namespace ZkTorvane
