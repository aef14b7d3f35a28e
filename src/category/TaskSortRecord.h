// The records a view's sort and group commands order: one per task, with the
// values of each sort key taken once, from the task in memory (task mode) or from
// the task's row of the view-order query (row mode), and the task's group key.
// Every value is taken before sorting, so that a group key callback that changes
// the tasks or the view while the sort asks it cannot change an order midway;
// the records hold their tasks meanwhile. Interface thread; they live for one
// order application.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "category/filter/TaskSortProperty.h"
#include "category/list/CategoryViewListInterfaces.h"
#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "storage/sql/SqlResultSet.h"

namespace ZkTorvane {

class CTaskBasic;

enum class TaskSortMode { kTask, kRow };

// A group key the key callback made, owned; moving hands the value over, so
// records carry their keys with them through the sort.
class CVariantSortKey {
public:
    CVariantSortKey() { os::VariantInit(&m_value); }
    CVariantSortKey(CVariantSortKey&& other) noexcept : m_value(other.m_value) {
        os::VariantInit(&other.m_value);
    }
    CVariantSortKey& operator=(CVariantSortKey&& other) noexcept {
        if (this != &other) {
            os::VariantClear(&m_value);
            m_value = other.m_value;
            os::VariantInit(&other.m_value);
        }
        return *this;
    }
    ~CVariantSortKey() { os::VariantClear(&m_value); }
    os::VARIANT* get() { return &m_value; }
    const os::VARIANT& value() const { return m_value; }

private:
    os::VARIANT m_value;
};

// One sort key's value of one task, as its comparator reads it.
struct TaskSortValue {
    uint64_t number = 0;   // figures, stamps, ranks; signed column values as their bits
    std::u16string text;   // names; the extension for the file type (16)
    uint32_t type = 0;     // the task type for the file type (16)
    bool loaded = false;   // the task had a task object
    bool unknown = false;  // the remaining size (21) is unknown: resource size 0
};

struct CTaskSortRecord {
    os::ComPtr<CTaskBasic> task;
    int64_t taskId = -1;
    // One value per sort key, up to an id past 21: the first inline, as most
    // comparisons end there, the others after it.
    TaskSortValue firstKey;
    std::vector<TaskSortValue> laterKeys;
    uint32_t keyCount = 0;
    bool hasGroupKey = false;  // false: none could be made
    CVariantSortKey groupKey;

    const TaskSortValue& Key(size_t i) const { return i == 0 ? firstKey : laterKeys[i - 1]; }
};

// The sort property, the grouping (group comparator first, order -1) and the
// mode of one order application.
class CTaskSortContext {
public:
    // group: null or one without property ids sorts without grouping.
    CTaskSortContext(const CTaskSortProperty& property, const CategoryViewGroupDescription* group,
                     TaskSortMode mode);

    bool IsGrouping() const { return m_grouping; }
    // A record of task with its row (row mode; null in task mode): the sort keys'
    // values, then, while grouping, the group key from the key callback.
    CTaskSortRecord MakeRecord(CTaskBasic* task, const CSqlRow* row) const;
    // -2 when a goes before b, 2 after, 0 when equal.
    int Compare(const CTaskSortRecord& a, const CTaskSortRecord& b) const;
    // The status rank of the status sort (10): Succeeded first.
    static uint32_t StatusRank(uint32_t status);

private:
    int CompareGroups(const CTaskSortRecord& a, const CTaskSortRecord& b) const;
    TaskSortValue TakeValue(uint32_t id, CTaskBasic* task, const CSqlRow* row, int* pColumn) const;
    void MakeGroupKey(CTaskBasic* task, const CSqlRow* row, CTaskSortRecord* pRecord) const;

    struct Key {
        uint32_t id;
        bool descending;
    };
    std::vector<Key> m_keys;
    bool m_grouping = false;
    std::vector<uint32_t> m_groupIds;
    uint32_t m_groupOrder = 0;
    os::ComPtr<ICategoryViewGroupKeyCallback> m_keyCallback;
    // The first column of the sort keys' values: after TaskId and the group columns.
    int m_sortColumn = 1;
    TaskSortMode m_mode;
};

// Sorts records by context.Compare with a merge sort that checks its bounds
// itself: a custom group order from a callback need not be consistent, and no
// answer of it can make the sort leave its range. The records move, so that
// each merge pass reads them in sequence.
void SortTaskRecords(const CTaskSortContext& context, std::vector<CTaskSortRecord>* records);

}  // namespace ZkTorvane
