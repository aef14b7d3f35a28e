#include "storage/task/TaskLookupStatement.h"

namespace ZkTorvane {

void CUrlLookupStatement::BindKey(size_t index, std::span<const std::u16string_view> keys) {
    SetTextValueFromString(index, std::u16string(keys[0]));
}

void CBlobLookupStatement::BindKey(size_t index, std::span<const uint8_t* const> keys) {
    SetBlobValue(index, keys[0], keys[0] ? m_keyLength : 0);
}

bool CBlobLookupStatement::AppendKey(size_t position, std::span<const uint8_t* const> keys,
                                     CSqlFragment* pItem) {
    if (!keys[position]) return false;
    pItem->AppendBlobLiteral(keys[position], m_keyLength);
    return true;
}

}  // namespace ZkTorvane
