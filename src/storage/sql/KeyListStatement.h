// A statement with two forms: one that selects by a single key bound as "?p",
// and one that selects by a list of keys spliced as fragment f ("IN ($?f$)").
// The list form is taken for any count but one and kept once taken. Built on
// the interface thread, like every storage statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "storage/sql/SqlFragment.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

template <class Key>
class CKeyListStatement : public CStorageStatement {
public:
    CKeyListStatement(StatementId oneKeyId, StatementId listId)
        : CStorageStatement(oneKeyId), m_oneKeyId(oneKeyId), m_listId(listId) {}

    // One key on the one-key form binds it as parameter "?p"; otherwise the
    // statement switches to its list form and the keys, separated by ",", become
    // fragment f. False when the fragment is refused. Interface thread.
    bool BindKeys(int p, int f, std::span<const Key> keys) {
        if (keys.size() == 1 && GetId() == m_oneKeyId) {
            BindKey(static_cast<size_t>(p - 1), keys);
            return true;
        }
        SetId(m_listId);
        CSqlFragment list;
        for (size_t i = 0; i < keys.size(); ++i) {
            CSqlFragment item;
            if (!AppendKey(i, keys, &item)) continue;
            if (!list.GetText().empty()) list.Append(u",");
            list.Append(item);
        }
        return SetTextParam(f, list);
    }
    bool IsListForm() const { return GetId() == m_listId; }

protected:
    // Binds keys[0] at parameter index `index`.
    virtual void BindKey(size_t index, std::span<const Key> keys) = 0;
    // Writes keys[position] into *pItem; false when the key yields no item.
    virtual bool AppendKey(size_t position, std::span<const Key> keys, CSqlFragment* pItem) = 0;

private:
    const StatementId m_oneKeyId;
    const StatementId m_listId;
};

// Keyed by 64-bit task ids, bound and written as the signed value the rows hold:
// the redownload's file-row selections and the deletes of a task's rows.
class CTaskIdListStatement final : public CKeyListStatement<uint64_t> {
public:
    using CKeyListStatement::CKeyListStatement;

protected:
    void BindKey(size_t index, std::span<const uint64_t> keys) override {
        SetInt64Param(index, static_cast<int64_t>(keys[0]));
    }
    bool AppendKey(size_t position, std::span<const uint64_t> keys, CSqlFragment* pItem) override {
        pItem->AppendIdList(keys.subspan(position, 1));
        return true;
    }
};

}  // namespace ZkTorvane
