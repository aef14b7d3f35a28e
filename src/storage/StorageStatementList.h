// A storage command's ordered list of statements, owning them. Most commands
// hold one or two statements, so those entries live inside the list (and so
// inside the command) rather than in a heap block of their own, and so can one
// plain statement (Emplace), which then needs no heap block either; a longer
// list moves its entries to the heap. Read as a contiguous range of Entry,
// a std::unique_ptr to CStorageStatement. Owned by its command; used on
// whichever thread holds the command.
#pragma once

#include <cstddef>
#include <memory>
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
    // Appends a new plain statement of id, made in the list's slot while that
    // is free, and answers it.
    CStorageStatement* Emplace(StatementId id) {
        if (m_slotUsed) {
            push_back(std::make_unique<CStorageStatement>(id));
            return back().get();
        }
        m_slotUsed = true;
        Append(Entry(std::construct_at(reinterpret_cast<CStorageStatement*>(m_slot), id),
                     StorageStatementDisposer{true}));
        return back().get();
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
    alignas(CStorageStatement) unsigned char m_slot[sizeof(CStorageStatement)];
    bool m_slotUsed = false;
    Entry m_inline[kInline];
    std::vector<Entry> m_spilled;  // every entry once there are more than kInline
    size_t m_count = 0;
};

}  // namespace ZkTorvane
