// The duplicate lookups: find the tasks that already have a URL, a GCID, a
// BitTorrent info hash or an eD2k file hash, by one key ("?4") or by a list of
// keys. The caller binds the recycle filter "?1" (all tasks), "?2" (tasks not in
// the background) and "?3" (background tasks) and reads the rows. Interface
// thread while built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/sql/KeyListStatement.h"

namespace ZkTorvane {

template <class Key>
class CTaskLookupStatement : public CKeyListStatement<Key> {
public:
    using CKeyListStatement<Key>::CKeyListStatement;

    // One key binds "?4" and answers 1; any other count switches to the list
    // form, writes the list (if the form has one) as fragment 1 and answers the
    // count. Interface thread.
    uint32_t SetKeys(std::span<const Key> keys) {
        this->BindKeys(4, 1, keys);
        return static_cast<uint32_t>(keys.size());
    }
};

// The list form has no list: kLookupP2spAll answers every P2SP task that passes
// the recycle filter, and the caller compares the URLs.
class CUrlLookupStatement final : public CTaskLookupStatement<std::u16string_view> {
public:
    CUrlLookupStatement()
        : CTaskLookupStatement(StatementId::kLookupP2spByUrl, StatementId::kLookupP2spAll) {}

protected:
    void BindKey(size_t index, std::span<const std::u16string_view> keys) override;
    bool AppendKey(size_t, std::span<const std::u16string_view>, CSqlFragment*) override {
        return false;
    }
};

// Keys of a fixed length, as pointers to their bytes; a null key is skipped in
// the list.
class CBlobLookupStatement : public CTaskLookupStatement<const uint8_t*> {
public:
    CBlobLookupStatement(StatementId oneKeyId, StatementId listId, size_t keyLength)
        : CTaskLookupStatement(oneKeyId, listId), m_keyLength(keyLength) {}

protected:
    void BindKey(size_t index, std::span<const uint8_t* const> keys) override;
    bool AppendKey(size_t position, std::span<const uint8_t* const> keys,
                   CSqlFragment* pItem) override;

private:
    const size_t m_keyLength;
};

class CGcidLookupStatement final : public CBlobLookupStatement {
public:
    CGcidLookupStatement()
        : CBlobLookupStatement(StatementId::kLookupP2spByGcid, StatementId::kLookupP2spByGcidList,
                               20) {}
};

class CBtInfoIdLookupStatement final : public CBlobLookupStatement {
public:
    CBtInfoIdLookupStatement()
        : CBlobLookupStatement(StatementId::kLookupBtByInfoId, StatementId::kLookupBtByInfoIdList,
                               20) {}
};

class CFileHashLookupStatement final : public CBlobLookupStatement {
public:
    CFileHashLookupStatement()
        : CBlobLookupStatement(StatementId::kLookupEmuleByFileHash,
                               StatementId::kLookupEmuleByFileHashList, 16) {}
};

}  // namespace ZkTorvane
