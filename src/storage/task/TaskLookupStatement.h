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
#include <vector>

#include "storage/sql/KeyListStatement.h"
#include "storage/sql/StatementBinder.h"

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

// Keys of a fixed length, as pointers to their bytes. They are outside data, so
// they are bound, never written into the text: one key binds "?4" on the
// one-key form; a list binds its keys from "?5" on and names them in fragment 1
// ("?5,?6,..."). A null key is skipped in the list.
class CBlobLookupStatement : public CStorageStatement {
public:
    // The most keys one list binds: SQLite allows 32766 parameters by default.
    static constexpr size_t kMaxListKeys = 32000;

    CBlobLookupStatement(StatementId oneKeyId, StatementId listId, size_t keyLength)
        : CStorageStatement(oneKeyId), m_listId(listId), m_keyLength(keyLength) {}

    // One key binds "?4"; any other count switches to the list form. Takes at
    // most kMaxListKeys keys from the front and answers how many it took: the
    // caller puts the rest into another statement. Interface thread.
    uint32_t SetKeys(std::span<const uint8_t* const> keys);
    bool IsListForm() const { return GetId() == m_listId; }
    bool BindOwnValues(IStatementBinder& binder) const override;

private:
    const StatementId m_listId;
    const size_t m_keyLength;
    // The list form's keys, back to back, bound from "?5" on.
    std::vector<uint8_t> m_listKeys;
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
