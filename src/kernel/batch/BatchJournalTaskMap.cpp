/*
 * Moves a map of recorded tasks together with its remembered last entry: the nodes keep their
 * addresses, so m_last stays good in the new owner, while the source is emptied and forgets it.
 */
#include "kernel/batch/BatchJournalTaskMap.h"

#include <utility>

namespace ZkTorvane {

CBatchJournalTaskMap::CBatchJournalTaskMap(CBatchJournalTaskMap&& other) noexcept
    : m_entries(std::move(other.m_entries)),
      m_last(std::exchange(other.m_last, nullptr)),
      m_lastObject(std::exchange(other.m_lastObject, nullptr)) {
    // A moved-from std::map is only promised to be valid, not empty.
    other.m_entries.clear();
}

CBatchJournalTaskMap& CBatchJournalTaskMap::operator=(CBatchJournalTaskMap&& other) noexcept {
    m_entries = std::move(other.m_entries);
    other.m_entries.clear();
    m_last = std::exchange(other.m_last, nullptr);
    m_lastObject = std::exchange(other.m_lastObject, nullptr);
    return *this;
}

}  // namespace ZkTorvane
