// A storage command's ordered list of statements, owning them. Most commands
// hold one or two statements, so those entries live inside the list (and so
// inside the command) rather than in a heap block of their own, and so can one
// small statement (Emplace), which then needs no heap block either; a longer
// list moves its entries to the heap. Read as a contiguous range of Entry,
// a std::unique_ptr to CStorageStatement. Owned by its command; used on
// whichever thread holds the command.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

// Deletes a statement the list took over; the one made in the list's slot is
// only destroyed.
struct StorageStatementDisposer {
    bool inSlot = false;
    void operator()(CStorageStatement* statement) const {
        if (inSlot) {
            std::destroy_at(statement);
        } else {
            delete statement;
        }
    }
};

class CStorageStatementList final {
public:
    using Entry = std::unique_ptr<CStorageStatement, StorageStatementDisposer>;

    CStorageStatementList() = default;
    CStorageStatementList(const CStorageStatementList&) = delete;
    CStorageStatementList& operator=(const CStorageStatementList&) = delete;

    void push_back(std::unique_ptr<CStorageStatement> statement) {
        Append(Entry(statement.release()));
    }
    // Appends a new statement, made in the list's slot while that is free and
    // the statement fits it, and answers it.
    template <class Statement = CStorageStatement, class... Args>
    Statement* Emplace(Args&&... args) {
        static_assert(alignof(Statement) <= alignof(CStorageStatement));
        if constexpr (sizeof(Statement) <= kSlotSize) {
            if (!m_slotUsed) {
                Statement* made = std::construct_at(reinterpret_cast<Statement*>(m_slot),
                                                    std::forward<Args>(args)...);
                m_slotUsed = true;
                Append(Entry(made, StorageStatementDisposer{true}));
                return made;
            }
        }
        auto statement = std::make_unique<Statement>(std::forward<Args>(args)...);
        Statement* made = statement.get();
        push_back(std::move(statement));
        return made;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Entry* begin() const { return m_spilled.empty() ? m_inline : m_spilled.data(); }
    const Entry* end() const { return begin() + m_count; }
    // REQUIRES: i < size().
    const Entry& operator[](size_t i) const { return begin()[i]; }
    // REQUIRES: !empty().
    const Entry& front() const { return *begin(); }
    const Entry& back() const { return end()[-1]; }

private:
    static constexpr size_t kInline = 2;
    // A plain statement and a few numbers of its own.
    static constexpr size_t kSlotSize = sizeof(CStorageStatement) + 48;

    void Append(Entry statement) {
        if (m_spilled.empty() && m_count < kInline) {
            m_inline[m_count++] = std::move(statement);
            return;
        }
        if (m_spilled.empty()) {
            m_spilled.reserve(2 * kInline + 2);
            for (Entry& held : m_inline) m_spilled.push_back(std::move(held));
        }
        m_spilled.push_back(std::move(statement));
        ++m_count;
    }

    // The storage of the statement Emplace makes first; its entry destroys it.
    alignas(CStorageStatement) unsigned char m_slot[kSlotSize];
    bool m_slotUsed = false;
    Entry m_inline[kInline];
    std::vector<Entry> m_spilled;  // every entry once there are more than kInline
    size_t m_count = 0;
};

}  // namespace ZkTorvane
