// A storage command's ordered list of statements, owning them. Most commands
// hold one or two statements, so those live inside the list (and so inside the
// command) rather than in a heap block of their own; a longer list moves to the
// heap. Read as a contiguous range of std::unique_ptr<CStorageStatement>. Owned
// by its command; used on whichever thread holds the command.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

class CStorageStatementList final {
public:
    using Entry = std::unique_ptr<CStorageStatement>;

    CStorageStatementList() = default;
    CStorageStatementList(const CStorageStatementList&) = delete;
    CStorageStatementList& operator=(const CStorageStatementList&) = delete;

    void push_back(Entry statement) {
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

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Entry* begin() const { return m_spilled.empty() ? m_inline : m_spilled.data(); }
    const Entry* end() const { return begin() + m_count; }
    // REQUIRES: i < size().
    const Entry& operator[](size_t i) const { return begin()[i]; }
    // REQUIRES: !empty().
    const Entry& front() const { return *begin(); }

private:
    static constexpr size_t kInline = 2;

    Entry m_inline[kInline];
    std::vector<Entry> m_spilled;  // every entry once there are more than kInline
    size_t m_count = 0;
};

}  // namespace ZkTorvane
