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
class CTaskT;
struct CTaskRecord;
struct ITaskStatusDetail;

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
    uint64_t number = 0;          // figures, stamps, ranks; signed column values as their bits;
                                  // the PinyinPrefix of a name
    std::u16string text;          // names in memory; the extension for the file type (16)
    std::u16string_view rowText;  // a name read from a row, viewed in the rows
    uint32_t type = 0;            // the task type for the file type (16)
    bool loaded = false;          // the task had a task object
    bool unknown = false;         // the remaining size (21) is unknown: resource size 0

    std::u16string_view Name() const {
        return rowText.data() ? rowText : std::u16string_view(text);
    }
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

// A record's place in a sort: two numbers that order records as Compare does
// wherever they differ (equal numbers leave the answer to Compare), then the
// record's index. The sort reads these, not the records, for most pairs.
struct TaskSortSlot {
    uint64_t group = 0;  // the group key's order
    uint64_t first = 0;  // the first sort key's order
    uint32_t index = 0;
};

// The sort property, the grouping (group comparator first, order -1) and the
// mode of one order application.
class CTaskSortContext {
public:
    // group: null or one without property ids sorts without grouping.
    CTaskSortContext(const CTaskSortProperty& property, const CategoryViewGroupDescription* group,
                     TaskSortMode mode);

    bool IsGrouping() const { return m_grouping; }
    // Whether Compare is a strict weak order over records that all have their
    // group key: it is unless a callback's CompareGroup decides (group order 2).
    bool IsStrictWeakOrder() const { return !m_grouping || m_groupOrder <= 1; }
    // A record of task with its row (row mode; null in task mode): the sort keys'
    // values, then, while grouping, the group key from the key callback. The
    // record views the names of the row: the rows must outlive it.
    CTaskSortRecord MakeRecord(CTaskBasic* task, const CSqlRow* row) const;
    // -2 when a goes before b, 2 after, 0 when equal.
    int Compare(const CTaskSortRecord& a, const CTaskSortRecord& b) const;
    // The slots of records, in their order. False when the group keys have no
    // numbers that order them (keys of other types or of mixed types, a
    // record without one, a custom group order): Compare alone decides then.
    bool MakeSlots(const std::vector<CTaskSortRecord>& records,
                   std::vector<TaskSortSlot>* pSlots) const;
    // The status rank of the status sort (10): Succeeded first.
    static uint32_t StatusRank(uint32_t status);

private:
    int CompareGroups(const CTaskSortRecord& a, const CTaskSortRecord& b) const;
    // Whether the first key's comparison is the order of a number of its value
    // (FirstNumber) wherever the numbers differ, over records.
    bool FirstKeyHasNumber(const std::vector<CTaskSortRecord>& records) const;
    uint64_t FirstNumber(const TaskSortValue& value) const;
    // What the values of one task are read from, looked up once per record.
    struct Source {
        CTaskBasic* task;
        CTaskT* object;
        CTaskRecord* record;
        ITaskStatusDetail* detail;
        const CSqlRow* row;
    };
    TaskSortValue TakeValue(uint32_t id, const Source& source, int* pColumn) const;
    void MakeGroupKey(CTaskBasic* task, const CSqlRow* row, CTaskSortRecord* pRecord) const;

    struct Key {
        uint32_t id;
        bool descending;
        bool fromRow;  // row mode, and the property has columns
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

// The indices of records in their stable order by context.Compare. A custom group order from a
// callback need not be consistent: that order (and any record without a group
// key) takes a merge sort that checks its bounds itself, so no answer can make
// it leave its range; a strict weak order takes std::stable_sort, which gives
// the same order.
std::vector<uint32_t> SortTaskOrder(const CTaskSortContext& context,
                                    const std::vector<CTaskSortRecord>& records);
// Sorts records into that order, moving each record once.
void SortTaskRecords(const CTaskSortContext& context, std::vector<CTaskSortRecord>* records);

}  // namespace ZkTorvane
