/*
 * Binds the keys of the duplicate lookups. A URL key is copied into a text value by BindKey. For
 * blob lists, SetKeys copies the bytes and writes numbered placeholders, and BindOwnValues later
 * binds those bytes under the same numbers, so both must count alike.
 */
#include "storage/task/TaskLookupStatement.h"

#include <algorithm>

namespace ZkTorvane {

namespace {

// The list form's first key parameter, after the recycle filter and the one key.
constexpr size_t kFirstListParam = 5;

}  // namespace

void CUrlLookupStatement::BindKey(size_t index, std::span<const std::u16string_view> keys) {
    SetTextValueFromString(index, std::u16string(keys[0]));
}

uint32_t CBlobLookupStatement::SetKeys(std::span<const uint8_t* const> keys) {
    if (keys.size() == 1 && !IsListForm()) {
        // Index 3 is zero-based for "?4"; a null key goes in with length 0.
        SetBlobValue(3, keys[0], keys[0] ? m_keyLength : 0);
        return 1;
    }
    SetId(m_listId);
    keys = keys.first(std::min(keys.size(), kMaxListKeys));
    CSqlFragment list;
    m_listKeys.clear();
    for (const uint8_t* key : keys) {
        if (!key) continue;
        // Counts the keys stored so far, not the loop steps, so a null leaves no gap: {a, null, b}
        // gives "?5,?6".
        const size_t position = m_listKeys.size() / m_keyLength;
        if (position > 0) list.Append(u",");
        list.Append(u"?").AppendInt64(static_cast<int64_t>(kFirstListParam + position));
        m_listKeys.insert(m_listKeys.end(), key, key + m_keyLength);
    }
    (void)SetTextParam(1, list);
    // Skipped nulls count as taken, so the caller can advance by this number.
    return static_cast<uint32_t>(keys.size());
}

bool CBlobLookupStatement::BindOwnValues(IStatementBinder& binder) const {
    const size_t count = m_listKeys.size() / m_keyLength;
    for (size_t i = 0; i < count; ++i) {
        if (!binder.BindBlob(static_cast<int>(kFirstListParam + i),
                             m_listKeys.data() + i * m_keyLength, m_keyLength))
            return false;
    }
    return true;
}

}  // namespace ZkTorvane
