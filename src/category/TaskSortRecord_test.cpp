/*
 * Compares SortTaskRecords with std::stable_sort, both using the same Compare, over every property
 * id, direction, grouping and mode. CIdKeys supplies group keys derived from task ids, and
 * FillRows supplies random rows with many ties. Since Compare also yields the expected order, a
 * failure points at the merging or the moving of records rather than at how a key ranks. The seed
 * is fixed, so a failing combination can be repeated.
 */
#include "category/TaskSortRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "category/filter/TaskPropertyColumns.h"
#include "category/list/ViewTaskListTestSupport.h"
#include "storage/sql/StorageStatement.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {
namespace {

// Group keys from the task id: integers of one type, or mixed with texts.
class CIdKeys : public ICategoryViewGroupKeyCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupKeyCallback>;
    explicit CIdKeys(bool mixed) : m_mixed(mixed) {}
    HRESULT TaskGroupKey(ITaskBasic* task, ITaskPropertyList*, os::VARIANT* pKey) override {
        const int64_t id = static_cast<CTaskBasic*>(task)->GetTaskId();
        // In mixed mode ids 4, 8, 12 and so on get a text key, so the sort meets pairs whose types
        // differ and which CompareKeys passes on to CompareVariant.
        if (m_mixed && id % 4 == 0) {
            pKey->vt = os::VT_BSTR;
            pKey->bstrVal = os::SysAllocString(u"k");
            return S_OK;
        }
        pKey->vt = os::VT_I8;
        // Three groups in turn: id 3 gives -1, id 4 gives 0 and id 5 gives 1.
        pKey->llVal = id % 3 - 1;  // -1 orders after 1 as the integers compare
        return S_OK;
    }
    HRESULT CompareGroup(const os::VARIANT*, const os::VARIANT*, int32_t*) override {
        // The groupings of this test use orders 0 and 1 only, which CompareGroups settles without
        // asking the callback.
        return E_NOTIMPL;
    }

protected:
    ~CIdKeys() = default;

private:
    bool m_mixed;
};

// Rows whose columns hold small integers (signed, many ties), names that share
// their first units (NULs and case pairs too) or NULLs, in any column.
void FillRows(std::mt19937& random, size_t tasks, CStorageStatement* rows) {
    // The explicit length 2 keeps the NUL inside the string; built from the bare literal it would
    // end after the a.
    const std::u16string names[] = {
        u"ab",     u"AB", u"abc", std::u16string(u"a\0", 2), u"\u963F\u4E0B", u"\u963F\u4E0Bx",
        u"\u4E2D", u"",   u"a"};
    CSqlResultSet& set = rows->GetResultRows();
    constexpr int kColumns = 8;
    set.SetColumnCount(kColumns);
    for (size_t id = 1; id <= tasks; ++id) {
        // Column 0 is the task id, which the context skips by counting its columns from 1.
        set.AddInt64(static_cast<int64_t>(id));
        for (int column = 1; column < kColumns; ++column) {
            // One cell in six is NULL, two are texts and three are integers, regardless of what
            // type the property read from that column expects.
            const uint32_t kind = random() % 6;
            if (kind == 0) {
                set.AddNull();
            } else if (kind < 3) {
                const std::u16string& name = names[random() % std::size(names)];
                set.AddText(name.data(), name.size());
            } else {
                // The cast comes before the subtraction, so the values run from -2 to 2 instead of
                // wrapping as unsigned.
                set.AddInt64(static_cast<int64_t>(random() % 5) - 2);
            }
        }
    }
}

// The sort's order for every key in both directions, with and without a
// second key and grouped as integers, descending, or by keys of mixed types,
// in both modes: the stable order of Compare itself.
TEST(TaskSortRecordTest, SortsAsCompareOrdersForEveryKeyAndGrouping) {
    std::mt19937 random(58);
    const auto tasks = testing::MakeListTasks(60);
    // Values 0 to 12 reach beyond the statuses that StatusRank lists, so its default case is
    // exercised too.
    for (const auto& task : tasks) (void)task->SetStatusBits(random() % 13);
    CStorageStatement rows(StatementId::kSelectTaskColumns);
    FillRows(random, tasks.size(), &rows);
    struct Grouping {
        uint32_t order;
        bool mixed;
    };
    const Grouping groupings[] = {{0, false}, {1, false}, {0, true}};
    for (uint32_t id = 0; id <= kLastTaskPropertyId; ++id) {
        for (const uint32_t flags : {0u, uint32_t{kSortKeyDescending}}) {
            for (const bool second : {false, true}) {
                // -1 leaves the group description empty, which makes the context sort without
                // grouping.
                for (int grouping = -1; grouping < 3; ++grouping) {
                    for (const TaskSortMode mode : {TaskSortMode::kTask, TaskSortMode::kRow}) {
                        std::vector<uint32_t> keys = {id | flags};
                        // Property 1 as the second key breaks ties of the first; when id is 1 as
                        // well, it merely repeats it.
                        if (second) keys.push_back(1);
                        CTaskSortProperty property;
                        property.FromKeys(keys);
                        CategoryViewGroupDescription group;
                        if (grouping >= 0) {
                            group.propertyIds = {15};
                            group.groupOrder = groupings[grouping].order;
                            group.keyCallback =
                                os::ComObject<CIdKeys>::Create(groupings[grouping].mixed);
                        }
                        const CTaskSortContext context(property, &group, mode);
                        std::vector<CTaskSortRecord> records;
                        for (size_t i = 0; i < tasks.size(); ++i) {
                            const CSqlRow row = rows.GetRow(i);
                            records.push_back(context.MakeRecord(
                                tasks[i].Get(), mode == TaskSortMode::kRow ? &row : nullptr));
                        }
                        std::vector<size_t> expected(records.size());
                        std::iota(expected.begin(), expected.end(), 0u);
                        // Sorts indices rather than records, because the records can only be moved
                        // and must still be in their first order for SortTaskRecords.
                        std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
                            return context.Compare(records[a], records[b]) == -2;
                        });
                        // The ids have to be collected before the sort below, since afterwards the
                        // indices no longer refer to the same records.
                        std::vector<int64_t> expectedIds;
                        for (size_t i : expected) expectedIds.push_back(records[i].taskId);
                        SortTaskRecords(context, &records);
                        std::vector<int64_t> sortedIds;
                        for (const CTaskSortRecord& r : records) sortedIds.push_back(r.taskId);
                        ASSERT_EQ(sortedIds, expectedIds)
                            << "key " << id << " flags " << flags << " second " << second
                            << " grouping " << grouping << " rows " << (mode == TaskSortMode::kRow);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
