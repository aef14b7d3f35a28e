/*
 * Copies engine text out of a buffer by its reported length, without looking for a terminator.
 */
#include "family/helper/EngineText.h"

namespace ZkTorvane {

bool TakeEngineText(const char16_t* buffer, uint32_t capacity, uint32_t length,
                    std::u16string* pOut) {
    pOut->clear();
    if (length > capacity || (length > 0 && !buffer)) return false;
    pOut->assign(buffer, length);
    return true;
}

}  // namespace ZkTorvane
