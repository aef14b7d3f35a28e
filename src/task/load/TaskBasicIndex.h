// The basics of a load statement's tasks by id, as the reader of its rows
// finds them. Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/task/TaskLoadStatement.h"

namespace ZkTorvane {

class CTaskBasic;

// Tasks listed in ascending id order (the start-up list's order, which a scan's
// rows follow) are kept in that order and found by walking along with the rows,
// with a binary search when a row skips ahead; other lists are hashed. A task
// listed twice is found as its first listing.
class CTaskBasicIndex {
public:
    // Indexes the statement's tasks (which hold the basics).
    void Assign(const CTaskLoadStatement& statement);
    void Clear();
    // The basic of the task with this id, null when none is listed.
    CTaskBasic* Find(int64_t id);

private:
    std::vector<std::pair<int64_t, CTaskBasic*>> m_ordered;
    size_t m_next = 0;  // where the row after the last one found is looked for first
    std::unordered_map<int64_t, CTaskBasic*> m_hashed;
};

}  // namespace ZkTorvane
