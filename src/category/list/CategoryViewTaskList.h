// CCategoryViewTaskList: the ordered content of one category view: its tasks
// with a selection stamp each, the view's group description and its groups, and
// an order saved before a sort for later restoration. The ascending variant
// (view types 0 to 2) puts new tasks at the end of the list or of their group,
// the descending one (types 3 and 4) at the front. Created with its view and
// owned by it; holds no reference on its tasks, which the task manager owns.
// Interface thread.
//
// Invariants: the groups are contiguous ranges from position 0 in
// vector order, none empty, inside the entries; tasks outside every group
// follow them. The selected, unread and active counts are those of the entries,
// as of each task's last UpdateTaskMarks.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "category/list/CategoryViewListInterfaces.h"
#include "category/list/CategoryViewTaskGroup.h"
#include "category/list/TaskEntrySequence.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCategoryViewTaskList final {
public:
    enum class Variant { kAscending, kDescending };
    // The selection modes of Select: add, select exactly, remove, toggle,
    // toggle and clear the rest.
    static constexpr uint32_t kLastSelectMode = 4;
    // A position count meaning every position.
    static constexpr uint32_t kAllPositions = 0xFFFFFFFF;

    // The variant of a view type: descending for types 3 and 4.
    static Variant VariantOfViewType(uint32_t viewType);

    // owner: the view, not counted, which outlives the list.
    CCategoryViewTaskList(Variant variant, ICategoryViewTaskListOwner* owner);
    CCategoryViewTaskList(const CCategoryViewTaskList&) = delete;
    CCategoryViewTaskList& operator=(const CCategoryViewTaskList&) = delete;
    // Cuts its groups from the view and releases them and the key callback.
    ~CCategoryViewTaskList();

    Variant GetVariant() const { return m_variant; }

    // Lists task where its group and the variant demand and answers its
    // position. Without grouping, or when its key cannot be computed, the task
    // goes after every group: at the end (ascending) or first after the groups
    // (descending: the front when there is none). A task already listed keeps
    // its place; its position is answered. Calls the group key callback.
    uint32_t Insert(CTaskBasic* task);
    // Unlists task; *pEntry (may be null) = its entry. Answers its former
    // position, -1 when it is not listed.
    int32_t Remove(CTaskBasic* task, CategoryViewTaskEntry* pEntry);
    // Moves the entries at positions (a position given twice counts once, at
    // its first place) into one run at target, as a manual move does: the run
    // ends at target when k of the positions lie at or before it, starting at
    // target - k + 1, else it starts at target. Answers the number of
    // positions whose entry changed (0: nothing moved); 0 for a null array or a
    // count of 0; -1 for a target or position at or beyond the entry count, or
    // a count of kAllPositions, and then nothing changes.
    int32_t MoveRange(const uint32_t* positions, uint32_t count, uint32_t target);
    // The position of task, -1 when not listed.
    int32_t IndexOf(CTaskBasic* task) const;
    // Reorders the list by ids: the listed task of each id in turn (an id
    // repeated or unknown is skipped), then every other task re-offered in its
    // old order (descending: reversed) through Insert when the view's filter
    // still takes it, unselected. groups (null: none; given in positions of ids)
    // become the list's groups, each shrunk by the ids it loses. An empty list
    // keeps ids as its saved order instead. Marks the list up to date; answers 1.
    int ApplyOrder(const int64_t* ids, uint32_t count, uint32_t flag,
                   const std::vector<os::ComPtr<CCategoryViewTaskGroup>>* groups);
    // The same by the tasks themselves (REQUIRES: no task twice); a task not
    // listed is skipped. Reads no task id, so a sort that holds its tasks
    // orders the list without a look-up by id.
    int ApplyOrder(const std::vector<CTaskBasic*>& tasks,
                   const std::vector<os::ComPtr<CCategoryViewTaskGroup>>* groups);
    // Moves the task at position to the group its key now belongs to (a new
    // group when no group has the key); 1 when it moved to another group. 0
    // without grouping, without a task there, when its key cannot be computed,
    // when it stays in its group, and for a task outside every group (it keeps
    // its place until a group command forms the groups anew). Calls the group
    // key callback.
    int Regroup(uint32_t position);

    CTaskBasic* GetTaskAt(uint32_t position) const;
    // The listed tasks in order, in one pass.
    std::vector<CTaskBasic*> GetTasks() const;
    CategoryViewTaskEntry* GetEntryAt(uint32_t position) const;
    uint32_t GetCount() const;

    // Applies a selection mode (0 to 4; any other changes nothing) to positions:
    // with a null array and kAllPositions, every position; with a null array
    // and another count, none; positions at or beyond the entry count are
    // skipped and a repeated one counts once, its first occurrence deciding.
    // kAllPositions with an array also means every position (the array is not
    // read). 1 when any entry changed between selected and not selected.
    int Select(uint32_t mode, const uint32_t* positions, uint32_t count);
    // The positions of the selected entries in the order they were selected.
    void GetSelectedPositions(std::vector<uint32_t>* pPositions) const;
    uint32_t GetSelectedCount() const;

    // Re-reads the user-read flag and status of a listed task into the kept
    // counts; the view calls it for every change of a listed task. Nothing for
    // a task not listed.
    void UpdateTaskMarks(CTaskBasic* task);
    // Listed tasks whose user-read flag is clear.
    uint32_t GetUnreadCount() const;
    // Listed tasks that are StartPending, Started or StopPending, or
    // StartWaiting with an engine task.
    uint32_t CountActiveTasks() const;

    // With *pCount below the entry count, *pCount = the entry count and 0; else
    // the task ids in order into pIds, *pCount = the entry count, and 1.
    int CopyTaskIds(int64_t* pIds, uint32_t* pCount) const;
    void SaveCurrentOrder();
    // 0 when no order is saved; else applies it, forgets it and answers 1.
    int RestoreSavedOrder();
    void ForgetSavedOrder();
    bool HasSavedOrder() const;

    // Copies description (a new reference on its callback), or, for null,
    // releases the callback, clears the ids and sets the cookie to -1. The
    // groups stay as they are.
    void SetGroupDescription(const CategoryViewGroupDescription* description);
    // Releases the callback, clears the ids and drops every group.
    void ClearGrouping();
    const CategoryViewGroupDescription& GetGroupDescription() const;
    uint32_t GetGroupCount() const;
    // Null at or beyond the group count.
    CCategoryViewTaskGroup* GetGroup(uint32_t index) const;

    // The mark the view keeps: up to date after an order was applied; a new
    // list is up to date (it has no order to keep).
    bool IsUpToDate() const;
    void SetUpToDate(bool upToDate);

private:
    using GroupVector = std::vector<os::ComPtr<CCategoryViewTaskGroup>>;

    // ApplyOrder's second half: order (placedBefore[i]: the entries placed by
    // the first i ids or tasks) becomes the list, groups carried over,
    // leftovers re-offered.
    void ApplyEntries(const std::vector<CategoryViewTaskEntry>& order,
                      const std::vector<uint32_t>& placedBefore,
                      std::vector<CategoryViewTaskEntry> leftovers, const GroupVector* groups);

    bool IsGrouping() const;
    uint32_t GroupsEnd() const;
    // *pKey = task's group key from the key callback; a failure to make the
    // property list is answered.
    HRESULT ComputeGroupKey(CTaskBasic* task, os::VARIANT* pKey) const;
    // The index of the first group where the walk in group order stops for
    // key, and whether that group has key.
    size_t FindGroupSlot(const os::VARIANT& key, bool* pEqual) const;
    // A new empty group with key at index (after the groups before it); null
    // when it cannot be made.
    CCategoryViewTaskGroup* InsertGroupAt(size_t index, const os::VARIANT& key);
    // The index of the group that covers position, or the group count.
    size_t GroupOf(uint32_t position) const;
    void DropGroup(size_t index);
    void ReplaceGroups(GroupVector groups);
    void PlaceEntry(uint32_t position, const CategoryViewTaskEntry& entry);
    CategoryViewTaskEntry TakeEntry(uint32_t position);
    void CountEntry(const CategoryViewTaskEntry& entry, int step);
    // The next selection stamp; renumbers the stamps in use first when fewer
    // than needed are left before the counter would wrap to 0.
    uint32_t NextStamp();
    void RenumberStampsIfShort(uint32_t needed);

    const Variant m_variant;
    ICategoryViewTaskListOwner* const m_owner;
    CTaskEntrySequence m_entries GUARDED_BY(m_thread);
    std::vector<int64_t> m_savedOrder GUARDED_BY(m_thread);
    uint32_t m_nextStamp GUARDED_BY(m_thread) = 1;
    bool m_upToDate GUARDED_BY(m_thread) = true;
    uint32_t m_selectedCount GUARDED_BY(m_thread) = 0;
    CategoryViewGroupDescription m_description GUARDED_BY(m_thread);
    GroupVector m_groups GUARDED_BY(m_thread);
    // The kept counts, and the StartWaiting tasks whose engine task decides.
    uint32_t m_unreadCount GUARDED_BY(m_thread) = 0;
    uint32_t m_runningCount GUARDED_BY(m_thread) = 0;
    std::unordered_set<CTaskBasic*> m_startWaiting GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
