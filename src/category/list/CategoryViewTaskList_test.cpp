/*
 * Drives CCategoryViewTaskList through its public calls and compares the task ids, group ranges,
 * selection and counts it ends up with against expected values. The fixture supplies ten tasks, a
 * table of group keys and a fake owner, and a test builds its own list on top of them. Where a
 * table of cases is used, a new list per case keeps groups and selection stamps from leaking into
 * the next one. Grouped tests set the description before they insert, because a task's group is
 * settled when it is inserted. CheckListInvariants answers an empty string when the list's
 * internal rules hold.
 */
#include "category/list/CategoryViewTaskList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "category/list/ViewTaskListTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CheckListInvariants;
using testing::GroupByKey;
using testing::GroupRanges;
using testing::I8Key;
using testing::ListIds;
using testing::MakeListTasks;
using Variant = CCategoryViewTaskList::Variant;
using Ids = std::vector<int64_t>;

// GoogleTest builds a new fixture for each test, so tasks, keys and filter start afresh. The lists
// are locals of the test bodies and so are destroyed before the fixture's members, which they
// point to without holding references.
class CategoryViewTaskListTest : public ::testing::Test {
protected:
    // Keys from a table by task id; ids not in it get key 0.
    CategoryViewGroupDescription KeysById(uint32_t groupOrder = 0) {
        // The callback captures this and reads m_keys at the time of the call, not when the
        // description is made. A test can therefore change a task's key after listing it, and the
        // next Regroup sees the new key.
        return GroupByKey(
            [this](int64_t id, os::VARIANT* pKey) {
                const auto found = m_keys.find(id);
                *pKey = I8Key(found == m_keys.end() ? 0 : found->second);
            },
            groupOrder);
    }
    // Offers tasks 1 to count in id order. count must not exceed the ten tasks of the fixture, as
    // the index is unchecked.
    void InsertAll(CCategoryViewTaskList* list, size_t count) {
        for (size_t i = 0; i < count; ++i) (void)list->Insert(m_tasks[i].Get());
    }

    // The task at index i has id i + 1, so m_tasks[2] is task 3. These references keep the tasks
    // alive while they are listed.
    std::vector<os::ComPtr<CTaskBasic>> m_tasks = MakeListTasks(10);
    std::map<int64_t, int64_t> m_keys;
    testing::CFakeListOwner m_owner;
};

TEST_F(CategoryViewTaskListTest, VariantsPlaceNewTasksAndKeepPositionsThroughRemovals) {
    for (Variant variant : {Variant::kAscending, Variant::kDescending}) {
        const bool ascending = variant == Variant::kAscending;
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        CCategoryViewTaskList list(variant, &m_owner);
        // An ascending list appends, so the positions run 0, 1, 2, 3, 4; a descending one answers
        // 0 each time, because every new task goes to the front.
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(list.Insert(m_tasks[i].Get()), ascending ? i : 0);
        EXPECT_EQ(ListIds(list), ascending ? Ids({1, 2, 3, 4, 5}) : Ids({5, 4, 3, 2, 1}));
        // Task 3 is the middle one of five, so it stands at position 2 in both 1 2 3 4 5 and 5 4 3
        // 2 1; the variants share this value and the one for the removal below.
        EXPECT_EQ(list.Insert(m_tasks[2].Get()), ascending ? 2u : 2u);  // already listed
        CategoryViewTaskEntry entry;
        EXPECT_EQ(list.Remove(m_tasks[2].Get(), &entry), 2);
        EXPECT_EQ(entry.task, m_tasks[2].Get());
        EXPECT_EQ(list.Remove(m_tasks[2].Get(), nullptr), -1);
        (void)list.Insert(m_tasks[5].Get());
        EXPECT_EQ(ListIds(list), ascending ? Ids({1, 2, 4, 5, 6}) : Ids({6, 5, 4, 2, 1}));
        EXPECT_EQ(CheckListInvariants(list), "");
        EXPECT_EQ(list.IndexOf(m_tasks[9].Get()), -1);
        // View types 2 and 3 are the two sides of the boundary between the variants.
        EXPECT_EQ(CCategoryViewTaskList::VariantOfViewType(ascending ? 2 : 3), variant);
    }
}

TEST_F(CategoryViewTaskListTest, GroupedInsertsJoinOrOpenGroupsInGroupOrder) {
    struct Case {
        const char* what;
        Variant variant;
        uint32_t groupOrder;
        std::vector<int64_t> keys;  // of tasks 1, 2, ...
        Ids order;
        // Expected groups as key:first+count. In the first case task 1 opens group 2, task 2 opens
        // group 1 before it, and task 3 joins the end of group 2. That gives the order 2 1 3 and
        // the ranges 1:0+1 and 2:1+2.
        std::string groups;
    } cases[] = {
        {"ascending keys", Variant::kAscending, 0, {2, 1, 2}, {2, 1, 3}, "1:0+1 2:1+2"},
        {"descending keys", Variant::kAscending, 1, {1, 3, 2}, {2, 3, 1}, "3:0+1 2:1+1 1:2+1"},
        {"front of the group", Variant::kDescending, 0, {2, 1, 2, 1}, {4, 2, 3, 1}, "1:0+2 2:2+2"},
        {"unsigned I8 keys", Variant::kAscending, 0, {-1, 5}, {2, 1}, "5:0+1 -1:1+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_keys.clear();
        // Entry i of keys belongs to task id i + 1. In the unsigned case, key -1 compares as the
        // largest 64-bit value and so sorts after 5.
        for (size_t i = 0; i < c.keys.size(); ++i) m_keys[int64_t(i + 1)] = c.keys[i];
        CCategoryViewTaskList list(c.variant, &m_owner);
        const CategoryViewGroupDescription description = KeysById(c.groupOrder);
        // Has to come before the inserts: a task listed without a description gets no key and
        // stays outside every group.
        list.SetGroupDescription(&description);
        InsertAll(&list, c.keys.size());
        EXPECT_EQ(ListIds(list), c.order);
        EXPECT_EQ(GroupRanges(list), c.groups);
        EXPECT_EQ(CheckListInvariants(list), "");
    }
}

// Keys of any type from the callback: empty, NaN, strings and near-equal
// doubles each find one group, and equal keys share it.
TEST_F(CategoryViewTaskListTest, KeysOfAnyTypeFormOneGroupEach) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<os::VARIANT> keys(8);
    // VariantInit leaves every key as VT_EMPTY. Key 0 stays that way and serves as the empty key
    // of task 1.
    for (os::VARIANT& key : keys) os::VariantInit(&key);
    keys[1].vt = keys[5].vt = os::VT_R8;
    // NaN is unequal to itself under the == operator, so a plain comparison would give tasks 2 and
    // 6 a group each. The expected counts need both in one group.
    keys[1].dblVal = nan;
    keys[5].dblVal = nan;
    keys[2].vt = keys[6].vt = os::VT_BSTR;
    // The two "b" strings are separate allocations, so tasks 3 and 7 can share a group only if the
    // text is compared and not the pointer.
    keys[2].bstrVal = os::SysAllocString(u"b");
    keys[6].bstrVal = os::SysAllocString(u"b");
    keys[3].vt = keys[7].vt = os::VT_R8;
    keys[3].dblVal = 0.5;
    // Differs from 0.5 by 0.00005, which is close enough for tasks 4 and 8 to land in the same
    // group.
    keys[7].dblVal = 0.50005;
    keys[4].vt = os::VT_NULL;
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    // Hands out a copy, with its own string for a BSTR, so that the receiver can clear its key
    // without freeing the one in the array.
    const CategoryViewGroupDescription description = GroupByKey(
        [&](int64_t id, os::VARIANT* pKey) { (void)os::VariantCopy(pKey, &keys[id - 1]); });
    list.SetGroupDescription(&description);
    InsertAll(&list, 8);
    // Eight tasks fall into five groups: one each for empty and null, and two each for 0.5, NaN
    // and "b", which is 1 + 1 + 2 + 2 + 2.
    EXPECT_EQ(list.GetGroupCount(), 5u);
    EXPECT_EQ(CheckListInvariants(list), "");
    for (uint32_t i = 0; i < list.GetGroupCount(); ++i)
        EXPECT_EQ(list.GetGroup(i)->TaskCount(),
                  i <= 1 ? 1u : 2u);  // empty, null, 0.5, NaN, "b"
    for (os::VARIANT& key : keys) (void)os::VariantClear(&key);
}

TEST_F(CategoryViewTaskListTest, RemoveShrinksAndDropsGroups) {
    m_keys = {{1, 1}, {2, 2}, {3, 2}, {4, 3}};
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    const CategoryViewGroupDescription description = KeysById();
    list.SetGroupDescription(&description);
    InsertAll(&list, 4);
    // An extra reference keeps the group alive after the list lets go of it, so that it can still
    // be questioned below.
    os::ComPtr<CCategoryViewTaskGroup> dropped(list.GetGroup(0));
    EXPECT_EQ(list.Remove(m_tasks[0].Get(), nullptr), 0);
    // Group 1 held just task 1 and goes with it; the groups behind it move down by one, so group 2
    // now starts at 0 and group 3 at 2.
    EXPECT_EQ(GroupRanges(list), "2:0+2 3:2+1");
    EXPECT_EQ(list.Remove(m_tasks[1].Get(), nullptr), 0);
    EXPECT_EQ(GroupRanges(list), "2:0+1 3:1+1");
    ICategoryView* view = nullptr;
    // A dropped group is cut off from its view, so a caller that still holds it gets a failure and
    // not a stale view.
    EXPECT_EQ(dropped->GetCategoryView(&view), E_FAIL);
    EXPECT_EQ(CheckListInvariants(list), "");
}

// With groups but no description (a sort about to hand over new groups), a
// descending list still lists a new task after the groups, which keep their
// tasks.
TEST_F(CategoryViewTaskListTest, UngroupedInsertLeavesTheGroupsTheirTasks) {
    m_keys = {{1, 1}, {2, 2}};
    CCategoryViewTaskList list(Variant::kDescending, &m_owner);
    const CategoryViewGroupDescription description = KeysById();
    list.SetGroupDescription(&description);
    InsertAll(&list, 2);
    list.SetGroupDescription(nullptr);
    EXPECT_EQ(list.GetGroupDescription().groupCookie, 0xFFFFFFFF);
    // The two groups cover positions 0 and 1, so the first place after them is 2. Position 0 would
    // push the new task in front of group 1 and break the rule that groups start at 0.
    EXPECT_EQ(list.Insert(m_tasks[2].Get()), 2u);
    EXPECT_EQ(ListIds(list), Ids({1, 2, 3}));
    EXPECT_EQ(GroupRanges(list), "1:0+1 2:1+1");
    list.ClearGrouping();
    EXPECT_EQ(list.GetGroupCount(), 0u);
    // With the groups gone, nothing stands before the ungrouped tasks, and a descending list uses
    // the front again.
    EXPECT_EQ(list.Insert(m_tasks[3].Get()), 0u);
}

TEST_F(CategoryViewTaskListTest, MoveRangeRunsThePositionsToTheTarget) {
    // In the first case, {0, 5} to 3, one position lies at or before the target, so the run starts
    // at 3 - 1 + 1 = 3. Taking out A and F leaves BCDEGHIJ, and putting AF at 3 gives BCDAFEGHIJ.
    // For {0, 9} to 9 both count, so the run starts at 8.
    struct Case {
        std::vector<uint32_t> positions;
        uint32_t target;
        const char* order;
        // Counts every position whose entry changed, including those that merely shifted. Moving 5
        // to 2 puts F at 2 and pushes C, D and E to 3, 4 and 5, so the answer is 4.
        int32_t rewritten;
    } cases[] = {
        {{0, 5}, 3, "BCDAFEGHIJ", 6},
        {{5, 0}, 3, "BCDFAEGHIJ", 6},
        {{5}, 2, "ABFCDEGHIJ", 4},
        {{6, 8}, 2, "ABGICDEFHJ", 7},
        {{7, 2}, 5, "ABDEFHCGIJ", 6},
        {{0, 9}, 9, "BCDEFGHIAJ", 9},
        {{2}, 2, "ABCDEFGHIJ", 0},
        {{3, 4, 5}, 4, "ABCDEFGHIJ", 0},
        // A repeated position counts once, at its first place.
        {{5, 0, 5}, 3, "BCDFAEGHIJ", 6},
        {{0, 0, 0}, 0, "ABCDEFGHIJ", 0},
        {{0, 10}, 3, "ABCDEFGHIJ", -1},
        {{0}, 10, "ABCDEFGHIJ", -1},
        {{}, 3, "ABCDEFGHIJ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.positions) + " to " + std::to_string(c.target));
        CCategoryViewTaskList list(Variant::kDescending, &m_owner);
        // A descending list puts each task at the front, so inserting task 10 first and task 1
        // last gives A to J. The test i-- > 0 ends the loop before the unsigned index is used
        // after wrapping.
        for (size_t i = 10; i-- > 0;) (void)list.Insert(m_tasks[i].Get());
        EXPECT_EQ(list.MoveRange(c.positions.empty() ? nullptr : c.positions.data(),
                                 static_cast<uint32_t>(c.positions.size()), c.target),
                  c.rewritten);
        std::string order;
        for (int64_t id : ListIds(list)) order += char('A' + id - 1);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(CheckListInvariants(list), "");
    }
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    InsertAll(&list, 3);
    const uint32_t position = 0;
    // The array holds a single position, so this count must be refused before the array is read
    // that far.
    EXPECT_EQ(list.MoveRange(&position, CCategoryViewTaskList::kAllPositions, 1), -1);
}

TEST_F(CategoryViewTaskListTest, SelectAppliesEachMode) {
    constexpr uint32_t kAll = CCategoryViewTaskList::kAllPositions;
    struct Case {
        const char* what;
        uint32_t mode;
        std::vector<uint32_t> positions;  // empty: a null array
        uint32_t count;                   // kAll or the array's size when 0
        // Expected answer of Select, which reports a change between selected and not selected, not
        // a new stamp. Adding position 1 again moves it behind 3 in selection order but still
        // answers 0.
        int changed;
        std::vector<uint32_t> selected;  // in the order of selection, from 1 and 3
    } cases[] = {
        {"add", 0, {4, 0}, 0, 1, {1, 3, 4, 0}},
        {"add again restamps", 0, {1}, 0, 0, {3, 1}},
        {"exactly", 1, {4, 1}, 0, 1, {4, 1}},
        {"remove", 2, {3, 4}, 0, 1, {1}},
        {"toggle", 3, {1, 2}, 0, 1, {3, 2}},
        {"toggle, clear the rest", 4, {1}, 0, 1, {}},
        {"toggle on, clear the rest", 4, {2}, 0, 1, {2}},
        {"a repeat counts once", 3, {2, 2, 2}, 0, 1, {1, 3, 2}},
        {"past the end skipped", 0, {9, 5}, 0, 0, {1, 3}},
        {"all, each restamped", 0, {}, kAll, 1, {0, 1, 2, 3, 4}},
        {"all with an array", 2, {0}, kAll, 1, {}},
        {"null array, other count", 1, {}, 3, 1, {}},
        {"unknown mode", 5, {0}, 0, 0, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCategoryViewTaskList list(Variant::kAscending, &m_owner);
        InsertAll(&list, 5);
        const uint32_t first[] = {1, 3};
        // Every case starts from 1 and 3 selected in that order. Toggling {1, 2} thus takes 1 out
        // and adds 2 at the end, which leaves 3, 2.
        EXPECT_EQ(list.Select(0, first, 2), 1);
        const uint32_t count = c.count ? c.count : static_cast<uint32_t>(c.positions.size());
        EXPECT_EQ(list.Select(c.mode, c.positions.empty() ? nullptr : c.positions.data(), count),
                  c.changed);
        std::vector<uint32_t> selected;
        list.GetSelectedPositions(&selected);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(list.GetSelectedCount(), c.selected.size());
        EXPECT_EQ(CheckListInvariants(list), "");
    }
}

TEST_F(CategoryViewTaskListTest, ApplyOrderSkipsRepeatsAndUnknownIdsAndReoffersTheRest) {
    for (Variant variant : {Variant::kAscending, Variant::kDescending}) {
        const bool ascending = variant == Variant::kAscending;
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        CCategoryViewTaskList list(variant, &m_owner);
        // Both insertion orders produce the list 1 to 6, so the variants differ below just in how
        // the leftovers are placed.
        for (size_t i = 0; i < 6; ++i) (void)list.Insert(m_tasks[ascending ? i : 5 - i].Get());
        const uint32_t selected[] = {0, 1, 2, 3, 4, 5};
        (void)list.Select(0, selected, 6);
        // A new list is already up to date, so without this the later check could not show that
        // ApplyOrder sets the mark.
        list.SetUpToDate(false);
        m_owner.filter = [](CTaskBasic* task) { return task->GetTaskId() != 5; };
        // Places 4, 2 and 6; 99 and -1 are unknown and the second 4 is a repeat. The leftovers 1,
        // 3 and 5 are appended in that order when ascending. When descending they are offered as
        // 5, 3, 1, each to the front, so 1 ends up before 3.
        const int64_t ids[] = {4, 99, 2, 4, -1, 6};
        EXPECT_EQ(list.ApplyOrder(ids, 6, 1, nullptr), 1);
        // 1 and 3 are re-offered unselected; the filter no longer takes 5.
        EXPECT_EQ(ListIds(list), ascending ? Ids({4, 2, 6, 1, 3}) : Ids({1, 3, 4, 2, 6}));
        EXPECT_EQ(list.GetSelectedCount(), 3u);
        EXPECT_TRUE(list.IsUpToDate());
        EXPECT_EQ(CheckListInvariants(list), "");
        m_owner.filter = nullptr;
    }
}

TEST_F(CategoryViewTaskListTest, AnOrderForAnEmptyListWaitsForItsTasks) {
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    const int64_t ids[] = {3, 1, 2};
    EXPECT_EQ(list.ApplyOrder(ids, 3, 1, nullptr), 1);
    EXPECT_EQ(list.GetCount(), 0u);
    // Restoring hands the order to ApplyOrder and forgets it, but as the list is empty ApplyOrder
    // saves the ids again. That is why the answer is 1 and an order is still saved.
    EXPECT_EQ(list.RestoreSavedOrder(), 1);
    EXPECT_TRUE(list.HasSavedOrder());  // still nothing to order
    InsertAll(&list, 3);
    EXPECT_EQ(list.RestoreSavedOrder(), 1);
    EXPECT_EQ(ListIds(list), Ids({3, 1, 2}));
    // The restore above found tasks to arrange, so this time the order was used up.
    EXPECT_EQ(list.RestoreSavedOrder(), 0);
    list.SaveCurrentOrder();
    // Moving position 0 to 2 turns 3 1 2 into 1 2 3, so the restore that follows has something to
    // undo.
    const uint32_t first = 0;
    (void)list.MoveRange(&first, 1, 2);
    EXPECT_EQ(list.RestoreSavedOrder(), 1);
    EXPECT_EQ(ListIds(list), Ids({3, 1, 2}));
    int64_t copied[3] = {};
    uint32_t capacity = 2;
    // Too small a capacity copies nothing but leaves the needed size, 3, in capacity, so the same
    // variable serves for the second call.
    EXPECT_EQ(list.CopyTaskIds(copied, &capacity), 0);
    EXPECT_EQ(capacity, 3u);
    EXPECT_EQ(list.CopyTaskIds(copied, &capacity), 1);
    EXPECT_EQ(Ids(copied, copied + 3), Ids({3, 1, 2}));
}

// A sort's groups are ranges of its ids: each shrinks by the ids the list does
// not hold, and one left empty goes.
TEST_F(CategoryViewTaskListTest, ApplyOrderCarriesGroupsOverToTheListedTasks) {
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    InsertAll(&list, 4);
    std::vector<os::ComPtr<CCategoryViewTaskGroup>> groups(3);
    // First position and count of each group within ids. Group 0 covers 2, 77, 1 and loses 77;
    // group 1 covers just 88 and disappears; group 2 covers 4, 3 and moves from position 4 to 2.
    const uint32_t ranges[][2] = {{0, 3}, {3, 1}, {4, 2}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(CCategoryViewTaskGroup::Create(&m_owner, &groups[i]), S_OK);
        ASSERT_EQ(groups[i]->SetKey(I8Key(i)), S_OK);
        groups[i]->SetFirstTaskIndex(ranges[i][0]);
        groups[i]->SetTaskCount(ranges[i][1]);
    }
    const int64_t ids[] = {2, 77, 1, 88, 4, 3};
    EXPECT_EQ(list.ApplyOrder(ids, 6, 0, &groups), 1);
    EXPECT_EQ(ListIds(list), Ids({2, 1, 4, 3}));
    EXPECT_EQ(GroupRanges(list), "0:0+2 2:2+2");
    EXPECT_EQ(CheckListInvariants(list), "");
}

TEST_F(CategoryViewTaskListTest, RegroupMovesATaskToTheGroupOfItsNewKey) {
    // Each case starts from groups 1:0+2, 2:2+1 and 3:3+1. When task 3 takes key 5, group 2 is
    // left empty and goes, and a new group 5 opens at the end, giving 1:0+2 3:2+1 5:3+1.
    struct Case {
        const char* what;
        Variant variant;
        int64_t task;
        int64_t newKey;
        int moved;
        Ids order;
        std::string groups;
    } cases[] = {
        {"to a later group", Variant::kAscending, 1, 3, 1, {2, 3, 4, 1}, "1:0+1 2:1+1 3:2+2"},
        {"to an earlier group", Variant::kAscending, 4, 1, 1, {1, 2, 4, 3}, "1:0+3 2:3+1"},
        {"to a new group", Variant::kAscending, 3, 5, 1, {1, 2, 4, 3}, "1:0+2 3:2+1 5:3+1"},
        {"front of a later group",
         Variant::kDescending,
         1,
         3,
         1,
         {2, 3, 1, 4},
         "1:0+1 2:1+1 3:2+2"},
        {"front of an earlier group", Variant::kDescending, 4, 1, 1, {4, 1, 2, 3}, "1:0+3 2:3+1"},
        {"same group", Variant::kAscending, 2, 1, 0, {1, 2, 3, 4}, "1:0+2 2:2+1 3:3+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for every case, because each one changes a key further down.
        m_keys = {{1, 1}, {2, 1}, {3, 2}, {4, 3}};
        CCategoryViewTaskList list(c.variant, &m_owner);
        const CategoryViewGroupDescription description = KeysById();
        list.SetGroupDescription(&description);
        // Inserted in an order that gives 1 2 3 4 in both variants.
        const int64_t inserts[] = {4, 3, 2, 1};
        for (int64_t id :
             c.variant == Variant::kAscending ? Ids({1, 2, 3, 4}) : Ids(inserts, inserts + 4))
            (void)list.Insert(m_tasks[id - 1].Get());
        ASSERT_EQ(ListIds(list), Ids({1, 2, 3, 4}));
        // Changing the table alone moves nothing; the task stays in its old group until Regroup
        // asks the callback for its key again.
        m_keys[c.task] = c.newKey;
        EXPECT_EQ(list.Regroup(static_cast<uint32_t>(list.IndexOf(m_tasks[c.task - 1].Get()))),
                  c.moved);
        EXPECT_EQ(ListIds(list), c.order);
        EXPECT_EQ(GroupRanges(list), c.groups);
        EXPECT_EQ(CheckListInvariants(list), "");
    }
}

// A task no group holds (listed while no group command has formed the groups)
// keeps its place; so does everything without grouping or past the end.
TEST_F(CategoryViewTaskListTest, RegroupLeavesATaskOutsideEveryGroup) {
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    // Listed before any description is set, so tasks 1 and 2 belong to no group, and setting one
    // later does not form groups for them.
    InsertAll(&list, 2);
    EXPECT_EQ(list.Regroup(0), 0);
    m_keys = {{1, 4}, {2, 4}, {3, 9}};
    const CategoryViewGroupDescription description = KeysById();
    list.SetGroupDescription(&description);
    (void)list.Insert(m_tasks[2].Get());
    // Task 3 opens group 9 at position 0, in front of the ungrouped tasks, since groups have to
    // fill the list from its start.
    EXPECT_EQ(ListIds(list), Ids({3, 1, 2}));
    EXPECT_EQ(list.Regroup(2), 0);
    // Position 3 equals the entry count and so is the first one past the end.
    EXPECT_EQ(list.Regroup(3), 0);
    EXPECT_EQ(ListIds(list), Ids({3, 1, 2}));
    EXPECT_EQ(GroupRanges(list), "9:0+1");
}

TEST_F(CategoryViewTaskListTest, KeepsUnreadAndActiveCounts) {
    CCategoryViewTaskList list(Variant::kAscending, &m_owner);
    // The third flag marks the task as read, which leaves three of the four tasks listed below
    // unread.
    m_tasks[0]->SetLoadedFlags(false, false, true, false);
    (void)m_tasks[1]->SetStatusBits(TS_Started);
    (void)m_tasks[2]->SetStatusBits(TS_StartWaiting);  // no engine task: not active
    InsertAll(&list, 4);
    EXPECT_EQ(list.GetUnreadCount(), 3u);
    EXPECT_EQ(list.CountActiveTasks(), 1u);
    (void)m_tasks[3]->SetStatusBits(TS_StopPending);
    m_tasks[3]->SetLoadedFlags(false, false, true, false);
    // The list keeps its counts and does not look at the tasks again by itself. This call takes
    // task 4 out of the unread count, 3 to 2, and adds it to the active count, 1 to 2.
    list.UpdateTaskMarks(m_tasks[3].Get());
    list.UpdateTaskMarks(m_tasks[9].Get());  // not listed
    EXPECT_EQ(list.GetUnreadCount(), 2u);
    EXPECT_EQ(list.CountActiveTasks(), 2u);
    (void)list.Remove(m_tasks[1].Get(), nullptr);
    (void)list.Remove(m_tasks[2].Get(), nullptr);
    // Tasks 2 and 3 were the last unread ones, and their removal takes them out of the counts.
    // Task 4, which is stopping, remains as the one active task.
    EXPECT_EQ(list.GetUnreadCount(), 0u);
    EXPECT_EQ(list.CountActiveTasks(), 1u);
}

}  // namespace
}  // namespace ZkTorvane
