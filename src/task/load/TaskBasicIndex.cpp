/*
 * Finds a basic by task id in one of two containers: a sorted vector with a cursor, or a hash map
 * once the list proves unsorted. Assign fills just one of them, and Find tells by m_hashed being
 * non-empty. The stored pointers are not counted, so the statement's tasks must outlive the
 * index's use.
 */
#include "task/load/TaskBasicIndex.h"

#include <algorithm>

#include "task/basic/TaskBasic.h"
#include "task/load/LoadingTaskBasic.h"

namespace ZkTorvane {

void CTaskBasicIndex::Assign(const CTaskLoadStatement& statement) {
    Clear();
    const auto& tasks = statement.GetTasks();
    m_ordered.reserve(tasks.size());
    for (const auto& task : tasks) {
        CTaskBasic* basic = CLoadingTaskBasic::BasicOf(task.Get());
        if (!basic) continue;
        const int64_t id = basic->GetTaskId();
        // Equal ids count as out of order too: for 1, 2, 2, 3 the second 2 meets a last id of 2
        // and switches to hashing, where emplace keeps the first entry.
        if (!m_ordered.empty() && m_ordered.back().first >= id) {
            // Out of order (or listed twice): hash them all.
            m_ordered.clear();
            m_ordered.shrink_to_fit();
            m_hashed.reserve(tasks.size());
            for (const auto& each : tasks)
                if (CTaskBasic* b = CLoadingTaskBasic::BasicOf(each.Get()))
                    m_hashed.emplace(b->GetTaskId(), b);
            return;
        }
        m_ordered.emplace_back(id, basic);
    }
}

void CTaskBasicIndex::Clear() {
    m_ordered.clear();
    m_hashed.clear();
    m_next = 0;
}

CTaskBasic* CTaskBasicIndex::Find(int64_t id) {
    if (!m_hashed.empty()) {
        const auto found = m_hashed.find(id);
        return found == m_hashed.end() ? nullptr : found->second;
    }
    if (m_next < m_ordered.size() && m_ordered[m_next].first == id)
        return m_ordered[m_next++].second;
    // With 1, 2, 3, 5, 8 listed and 2 just found, a lookup of 8 misses the cursor at 3 and is
    // searched here; the cursor then stands at the end, and a later lookup of 1 is searched again.
    const auto at =
        std::lower_bound(m_ordered.begin(), m_ordered.end(), id,
                         [](const auto& entry, int64_t key) { return entry.first < key; });
    // A miss leaves m_next alone, so a row without a listed task does not cost the walk its place.
    if (at == m_ordered.end() || at->first != id) return nullptr;
    m_next = static_cast<size_t>(at - m_ordered.begin()) + 1;
    return at->second;
}

}  // namespace ZkTorvane
