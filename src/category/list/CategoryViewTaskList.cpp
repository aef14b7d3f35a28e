/*
 * Holds a view's tasks in order and keeps groups, selection and status counters in step with them.
 * PlaceEntry and TakeEntry count an entry in and out by marks cached in it; moves and bulk
 * reorders write the sequence directly, since the counted entries stay the same or are corrected
 * by hand. Groups lie end to end from position 0, and entries behind the last one belong to none.
 * A group key callback can re-enter the list, so after ComputeGroupKey a task's position is looked
 * up again before it is used.
 */
#include "category/list/CategoryViewTaskList.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/com/VariantCompare.h"
#include "task/basic/TaskBasic.h"
#include "task/property/TaskPropertyList.h"

namespace ZkTorvane {
namespace {

// Bits cached in an entry's countedMarks. The counters are corrected by these cached bits, not by
// the task's present state.
constexpr uint8_t kUnreadMark = 0x1;
constexpr uint8_t kRunningMark = 0x2;  // StartPending, Started, StopPending
constexpr uint8_t kStartWaitingMark = 0x4;

// Running and start-waiting exclude each other, as both come from one status value; unread is
// independent, so an unread started task gives 0x1 | 0x2 = 0x3.
uint8_t ReadMarks(const CTaskBasic& task) {
    uint8_t marks = (task.GetFlags() & CTaskBasic::kUserRead) ? 0 : kUnreadMark;
    const uint32_t status = task.GetStatusValue();
    if (status == TS_StartPending || status == TS_Started || status == TS_StopPending)
        marks |= kRunningMark;
    if (status == TS_StartWaiting) marks |= kStartWaitingMark;
    return marks;
}

}  // namespace

// Types 3 and 4 put new tasks in front, the others at the end (see Insert); an unknown type number
// counts as ascending.
CCategoryViewTaskList::Variant CCategoryViewTaskList::VariantOfViewType(uint32_t viewType) {
    return viewType == 3 || viewType == 4 ? Variant::kDescending : Variant::kAscending;
}

CCategoryViewTaskList::CCategoryViewTaskList(Variant variant, ICategoryViewTaskListOwner* owner)
    : m_variant(variant), m_owner(owner) {}

CCategoryViewTaskList::~CCategoryViewTaskList() {
    ZK_ASSERT_THREAD(m_thread);
    // A group may be referenced from outside and outlive the list, so each is cut from the owner
    // here.
    ReplaceGroups({});
}

uint32_t CCategoryViewTaskList::GetCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_entries.Size();
}

uint32_t CCategoryViewTaskList::GetSelectedCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_selectedCount;
}

uint32_t CCategoryViewTaskList::GetUnreadCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_unreadCount;
}

void CCategoryViewTaskList::ForgetSavedOrder() {
    ZK_ASSERT_THREAD(m_thread);
    m_savedOrder.clear();
}

bool CCategoryViewTaskList::HasSavedOrder() const {
    ZK_ASSERT_THREAD(m_thread);
    return !m_savedOrder.empty();
}

const CategoryViewGroupDescription& CCategoryViewTaskList::GetGroupDescription() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_description;
}

uint32_t CCategoryViewTaskList::GetGroupCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return static_cast<uint32_t>(m_groups.size());
}

bool CCategoryViewTaskList::IsUpToDate() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_upToDate;
}

void CCategoryViewTaskList::SetUpToDate(bool upToDate) {
    ZK_ASSERT_THREAD(m_thread);
    m_upToDate = upToDate;
}

bool CCategoryViewTaskList::IsGrouping() const {
    ZK_ASSERT_THREAD(m_thread);
    return !m_description.propertyIds.empty();
}

// As the groups cover the positions from 0 without a gap, the end of the last one is also the
// first position outside them all.
uint32_t CCategoryViewTaskList::GroupsEnd() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_groups.empty() ? 0 : m_groups.back()->EndIndex();
}

CTaskBasic* CCategoryViewTaskList::GetTaskAt(uint32_t position) const {
    const CategoryViewTaskEntry* entry = GetEntryAt(position);
    return entry ? entry->task : nullptr;
}

std::vector<CTaskBasic*> CCategoryViewTaskList::GetTasks() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<CTaskBasic*> tasks;
    tasks.reserve(m_entries.Size());
    m_entries.ForEach([&](uint32_t, CategoryViewTaskEntry& entry) { tasks.push_back(entry.task); });
    return tasks;
}

CategoryViewTaskEntry* CCategoryViewTaskList::GetEntryAt(uint32_t position) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_entries.At(position);
}

int32_t CCategoryViewTaskList::IndexOf(CTaskBasic* task) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_entries.IndexOf(task);
}

CCategoryViewTaskGroup* CCategoryViewTaskList::GetGroup(uint32_t index) const {
    ZK_ASSERT_THREAD(m_thread);
    return index < m_groups.size() ? m_groups[index].Get() : nullptr;
}

// Adds (step 1) or takes back (step -1) an entry's share in the counters. Going by countedMarks
// means an entry leaves with just what it brought in, even when its task has changed since.
void CCategoryViewTaskList::CountEntry(const CategoryViewTaskEntry& entry, int step) {
    ZK_ASSERT_THREAD(m_thread);
    if (entry.countedMarks & kUnreadMark) m_unreadCount += step;
    if (entry.countedMarks & kRunningMark) m_runningCount += step;
    if (entry.countedMarks & kStartWaitingMark) {
        if (step > 0) {
            m_startWaiting.insert(entry.task);
        } else {
            m_startWaiting.erase(entry.task);
        }
    }
    // A stamp other than 0 means selected, so the selection count follows entries in and out as
    // well.
    if (entry.selectionStamp != 0) m_selectedCount += step;
}

// Reads the marks afresh whatever entry carries, so the counters start from the task's present
// state. The group bounds are left for the caller to adjust.
void CCategoryViewTaskList::PlaceEntry(uint32_t position, const CategoryViewTaskEntry& entry) {
    ZK_ASSERT_THREAD(m_thread);
    CategoryViewTaskEntry placed = entry;
    placed.countedMarks = ReadMarks(*entry.task);
    m_entries.InsertAt(position, placed);
    CountEntry(placed, 1);
}

CategoryViewTaskEntry CCategoryViewTaskList::TakeEntry(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    const CategoryViewTaskEntry entry = m_entries.EraseAt(position);
    CountEntry(entry, -1);
    return entry;
}

// The old marks must come off the counters before they are overwritten, or there would be nothing
// to subtract. The selection count goes down and up again and so ends unchanged.
void CCategoryViewTaskList::UpdateTaskMarks(CTaskBasic* task) {
    ZK_ASSERT_THREAD(m_thread);
    CategoryViewTaskEntry* entry = m_entries.Find(task);
    if (!entry) return;
    CountEntry(*entry, -1);
    entry->countedMarks = ReadMarks(*task);
    CountEntry(*entry, 1);
}

// Running tasks are counted by their cached marks. Whether a start-waiting task has an engine task
// is not among the marks, so it is asked now, of the tasks in m_startWaiting alone.
uint32_t CCategoryViewTaskList::CountActiveTasks() const {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t count = m_runningCount;
    for (CTaskBasic* task : m_startWaiting)
        if (task->IsStartWaitingWithEngineTask()) ++count;
    return count;
}

// Fails only when the property list cannot be made; a failing callback still groups the task by
// what pKey holds, so pKey must come in empty. Callers must look up positions and groups
// afterwards, not before.
HRESULT CCategoryViewTaskList::ComputeGroupKey(CTaskBasic* task, os::VARIANT* pKey) const {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CTaskPropertyList> properties;
    HRESULT hr = CTaskPropertyList::Create(properties.Put());
    if (FAILED(hr)) return hr;
    // Copies: the callback may change the description while it runs.
    const std::vector<uint32_t> ids = m_description.propertyIds;
    const os::ComPtr<ICategoryViewGroupKeyCallback> callback = m_description.keyCallback;
    (void)task->GetPropertyValue(ids.data(), static_cast<uint32_t>(ids.size()), properties.Get());
    // Without a callback every task has the empty key.
    if (callback) (void)callback->TaskGroupKey(task, properties.Get(), pKey);
    return S_OK;
}

// Walks past the groups that order before key. With keys 1, 3, 5 ascending, key 4 passes 1 and 3
// and stops at slot 2; with 5, 3, 1 descending it stops at slot 1. When *pEqual is true the slot
// is the group to join, otherwise the place where a new group keeps the order.
size_t CCategoryViewTaskList::FindGroupSlot(const os::VARIANT& key, bool* pEqual) const {
    ZK_ASSERT_THREAD(m_thread);
    const int direction = m_description.groupOrder == 0 ? 1 : -1;
    size_t index = 0;
    while (index < m_groups.size() && os::CompareVariant(key, m_groups[index]->Key()) == direction)
        ++index;
    *pEqual = index < m_groups.size() && os::VariantEquals(key, m_groups[index]->Key());
    return index;
}

// The new group starts where the one before it ends and holds no task, so the groups behind it
// need no shift yet. The caller has to put a task in it straight away and then shift them. Null
// leaves m_groups as it was.
CCategoryViewTaskGroup* CCategoryViewTaskList::InsertGroupAt(size_t index, const os::VARIANT& key) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CCategoryViewTaskGroup> group;
    if (FAILED(CCategoryViewTaskGroup::Create(m_owner, &group)) || FAILED(group->SetKey(key)))
        return nullptr;
    group->SetFirstTaskIndex(index == 0 ? 0 : m_groups[index - 1]->EndIndex());
    // The raw pointer stays valid after the move, because the vector then holds the reference.
    CCategoryViewTaskGroup* raw = group.Get();
    m_groups.insert(m_groups.begin() + static_cast<ptrdiff_t>(index), std::move(group));
    return raw;
}

// Finds the first group starting after position and steps back one. With groups over 0 to 2 and 3
// to 4, position 3 gives index 1, while position 5 lies past the end of the last group and gives
// m_groups.size(), meaning none.
size_t CCategoryViewTaskList::GroupOf(uint32_t position) const {
    ZK_ASSERT_THREAD(m_thread);
    const auto after =
        std::upper_bound(m_groups.begin(), m_groups.end(), position,
                         [](uint32_t p, const auto& group) { return p < group->FirstTaskIndex(); });
    if (after == m_groups.begin() || position >= (*(after - 1))->EndIndex()) return m_groups.size();
    return static_cast<size_t>(after - m_groups.begin()) - 1;
}

void CCategoryViewTaskList::DropGroup(size_t index) {
    ZK_ASSERT_THREAD(m_thread);
    // The cut comes before the erase, which may release the last reference.
    m_groups[index]->LeaveView();
    m_groups.erase(m_groups.begin() + static_cast<ptrdiff_t>(index));
}

void CCategoryViewTaskList::ReplaceGroups(GroupVector groups) {
    ZK_ASSERT_THREAD(m_thread);
    // LeaveView cannot be undone, so a group that is also in the new vector must be spared.
    for (const auto& group : m_groups)
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) group->LeaveView();
    m_groups = std::move(groups);
}

// A task already listed keeps its place and its position is returned. A new entry starts
// unselected, with stamp 0.
uint32_t CCategoryViewTaskList::Insert(CTaskBasic* task) {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t listed = m_entries.IndexOf(task);
    if (listed >= 0) return static_cast<uint32_t>(listed);
    const bool ascending = m_variant == Variant::kAscending;
    if (IsGrouping()) {
        os::ScopedVariant key;
        if (SUCCEEDED(ComputeGroupKey(task, key.get()))) {
            // The callback may have listed the task through the view.
            const int32_t again = m_entries.IndexOf(task);
            if (again >= 0) return static_cast<uint32_t>(again);
            bool equal = false;
            const size_t slot = FindGroupSlot(key.value(), &equal);
            CCategoryViewTaskGroup* group =
                equal ? m_groups[slot].Get() : InsertGroupAt(slot, key.value());
            // When the key or the group cannot be made, control falls through to the ungrouped
            // placement, so the task is listed all the same.
            if (group) {
                // Ascending adds at the group's end, descending at its front: a group of 2
                // starting at 3 gives position 5 or 3. The groups behind then start one later.
                const uint32_t position = ascending ? group->EndIndex() : group->FirstTaskIndex();
                PlaceEntry(position, {task, 0, 0});
                group->SetTaskCount(group->TaskCount() + 1);
                for (size_t i = slot + 1; i < m_groups.size(); ++i)
                    m_groups[i]->SetFirstTaskIndex(m_groups[i]->FirstTaskIndex() + 1);
                return position;
            }
        }
    }
    // Outside every group: the groups keep covering the positions from 0 on.
    const uint32_t position = ascending ? m_entries.Size() : GroupsEnd();
    // Without groups GroupsEnd is 0, so a plain descending list gets its newest task first.
    PlaceEntry(position, {task, 0, 0});
    return position;
}

// Gives the position the task had, or -1 when it is not listed. The walk below compares group
// bounds from before the removal with that position, so it must correct each group just once.
int32_t CCategoryViewTaskList::Remove(CTaskBasic* task, CategoryViewTaskEntry* pEntry) {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t found = m_entries.IndexOf(task);
    if (found < 0) return -1;
    const uint32_t position = static_cast<uint32_t>(found);
    const CategoryViewTaskEntry entry = TakeEntry(position);
    if (pEntry) *pEntry = entry;
    for (size_t i = 0; i < m_groups.size();) {
        CCategoryViewTaskGroup* group = m_groups[i].Get();
        if (position >= group->FirstTaskIndex() && position < group->EndIndex()) {
            group->SetTaskCount(group->TaskCount() - 1);
            if (group->TaskCount() == 0) {
                // Erasing brings the next group to index i, so i must not advance here.
                DropGroup(i);
                continue;
            }
        } else if (group->FirstTaskIndex() > position) {
            // Removing position 1 from groups over 0 to 1 and 2 to 4 leaves 0 to 0 and 1 to 3.
            group->SetFirstTaskIndex(group->FirstTaskIndex() - 1);
        }
        ++i;
    }
    return found;
}

// Gathers the entries at positions into one run, in the order given, and places it at target.
// Returns how many positions hold another task afterwards, or -1 when the request is refused.
int32_t CCategoryViewTaskList::MoveRange(const uint32_t* positions, uint32_t count,
                                         uint32_t target) {
    ZK_ASSERT_THREAD(m_thread);
    if (!positions || count == 0) return 0;
    const uint32_t size = m_entries.Size();
    // The limits are checked before anything is touched, so one position out of range refuses the
    // whole move. An empty list refuses any target.
    if (count == kAllPositions || target >= size) return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (positions[i] >= size) return -1;
    const std::vector<CategoryViewTaskEntry> old = m_entries.ToVector();
    std::vector<char> taken(size, 0);
    std::vector<CategoryViewTaskEntry> run;
    uint32_t atOrBefore = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t position = positions[i];
        // A position named twice is moved once.
        if (taken[position]) continue;
        taken[position] = 1;
        run.push_back(old[position]);
        if (position <= target) ++atOrBefore;
    }
    std::vector<CategoryViewTaskEntry> order;
    order.reserve(size);
    for (uint32_t i = 0; i < size; ++i)
        if (!taken[i]) order.push_back(old[i]);
    // Moving down, the run ends at target: from A B C D E, positions 0 and 1 with target 3 give 3
    // - 2 + 1 = 2, so C D A B E. When all lie behind target, the run starts there: positions 3 and
    // 4 with target 1 give A D E B C.
    const uint32_t start = atOrBefore == 0 ? target : target - atOrBefore + 1;
    order.insert(order.begin() + start, run.begin(), run.end());
    int32_t rewritten = 0;
    for (uint32_t i = 0; i < size; ++i)
        if (order[i].task != old[i].task) ++rewritten;
    // The entries keep their stamps and marks, so no counter changes with the move.
    if (rewritten > 0) m_entries.Assign(order);
    return rewritten;
}

int CCategoryViewTaskList::ApplyOrder(const int64_t* ids, uint32_t count, uint32_t /*flag*/,
                                      const GroupVector* groups) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ids) count = 0;
    // With no task listed yet there is nothing to order, so the ids are kept for
    // RestoreSavedOrder; the groups are not kept with them.
    if (m_entries.Size() == 0) {
        m_savedOrder.assign(ids, ids + count);
        return 1;
    }
    const std::vector<CategoryViewTaskEntry> old = m_entries.ToVector();
    std::unordered_map<int64_t, uint32_t> byId;
    byId.reserve(old.size());
    for (uint32_t i = 0; i < old.size(); ++i) byId.emplace(old[i].task->GetTaskId(), i);
    std::vector<char> used(old.size(), 0);
    std::vector<CategoryViewTaskEntry> order;
    order.reserve(old.size());
    // placedBefore[i]: the entries the ids before i placed, to carry the groups
    // from positions of ids over to positions of entries.
    std::vector<uint32_t> placedBefore(static_cast<size_t>(count) + 1, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = byId.find(ids[i]);
        // Ids that are not listed, or that came before, place nothing.
        if (found != byId.end() && !used[found->second]) {
            used[found->second] = 1;
            order.push_back(old[found->second]);
        }
        // With ids 7, 9, 8 and 9 not listed, placedBefore becomes 0, 1, 1, 2, so a group over the
        // last two ids covers 2 - 1 = 1 entry.
        placedBefore[i + 1] = static_cast<uint32_t>(order.size());
    }
    std::vector<CategoryViewTaskEntry> leftovers;
    for (uint32_t i = 0; i < old.size(); ++i)
        if (!used[i]) leftovers.push_back(old[i]);
    ApplyEntries(order, placedBefore, std::move(leftovers), groups);
    return 1;
}

// Does the same for task pointers, which need no map of ids. Nothing here skips a repeat, so tasks
// must name each task once at most; the size test below relies on that too.
int CCategoryViewTaskList::ApplyOrder(const std::vector<CTaskBasic*>& tasks,
                                      const GroupVector* groups) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_entries.Size() == 0) {
        m_savedOrder.clear();
        for (CTaskBasic* task : tasks) m_savedOrder.push_back(task->GetTaskId());
        return 1;
    }
    std::vector<CategoryViewTaskEntry> order;
    order.reserve(tasks.size());
    std::vector<uint32_t> placedBefore(tasks.size() + 1, 0);
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (const CategoryViewTaskEntry* entry = m_entries.Find(tasks[i])) order.push_back(*entry);
        placedBefore[i + 1] = static_cast<uint32_t>(order.size());
    }
    // Every listed task placed (the common case) leaves nothing over.
    std::vector<CategoryViewTaskEntry> leftovers;
    if (order.size() != m_entries.Size()) {
        std::unordered_set<CTaskBasic*> placed;
        placed.reserve(order.size());
        for (const CategoryViewTaskEntry& entry : order) placed.insert(entry.task);
        m_entries.ForEach([&](uint32_t, CategoryViewTaskEntry& entry) {
            if (!placed.count(entry.task)) leftovers.push_back(entry);
        });
    }
    ApplyEntries(order, placedBefore, std::move(leftovers), groups);
    return 1;
}

// The common end of both ApplyOrder forms: order becomes the sequence, the groups are carried over
// to it, and the leftovers are offered again through Insert. placedBefore has one element more
// than the order asked for.
void CCategoryViewTaskList::ApplyEntries(const std::vector<CategoryViewTaskEntry>& order,
                                         const std::vector<uint32_t>& placedBefore,
                                         std::vector<CategoryViewTaskEntry> leftovers,
                                         const GroupVector* groups) {
    ZK_ASSERT_THREAD(m_thread);
    const auto count = static_cast<uint32_t>(placedBefore.size() - 1);
    m_entries.Assign(order);
    // The leftovers are out of the sequence but still counted. Insert counts those it takes back,
    // as new unselected entries; those the filter refuses stay out.
    for (const CategoryViewTaskEntry& entry : leftovers) CountEntry(entry, -1);

    GroupVector kept;
    uint32_t next = 0;
    for (const auto& group : groups ? *groups : GroupVector()) {
        if (!group || std::find(kept.begin(), kept.end(), group) != kept.end()) continue;
        // Clamping both ends to count, in 64 bits, keeps the sum from wrapping and the lookups
        // inside placedBefore.
        const uint64_t first = std::min<uint64_t>(group->FirstTaskIndex(), count);
        const uint64_t end = std::min<uint64_t>(first + group->TaskCount(), count);
        // Ranges that overlap cannot claim more tasks than are left.
        const uint32_t size = std::min<uint32_t>(placedBefore[end] - placedBefore[first],
                                                 static_cast<uint32_t>(order.size()) - next);
        // A group left without a listed task is not kept.
        if (size == 0) continue;
        // Packing by next closes the gaps between the incoming ranges, so the kept groups again
        // run end to end from 0.
        group->SetFirstTaskIndex(next);
        group->SetTaskCount(size);
        next += size;
        kept.push_back(group);
    }
    // This must come before the leftovers, since Insert looks for their places in m_groups.
    ReplaceGroups(std::move(kept));

    // Descending puts each task in front of the one before, so inserting in reverse keeps the old
    // order within a group: X and Y go in as Y, then X, and stand as X, Y.
    if (m_variant == Variant::kDescending) std::reverse(leftovers.begin(), leftovers.end());
    for (const CategoryViewTaskEntry& entry : leftovers)
        if (m_owner->MatchesViewFilter(entry.task)) (void)Insert(entry.task);
    m_upToDate = true;
}

// Moves the task at position to the group its key now calls for and returns 1; 0 means nothing
// moved.
int CCategoryViewTaskList::Regroup(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* task = m_entries.At(position) ? m_entries.At(position)->task : nullptr;
    if (!IsGrouping() || !task) return 0;
    os::ScopedVariant key;
    if (FAILED(ComputeGroupKey(task, key.get()))) return 0;
    // The callback may have moved or unlisted the task through the view.
    const int32_t found = m_entries.IndexOf(task);
    if (found < 0) return 0;
    position = static_cast<uint32_t>(found);
    size_t old = GroupOf(position);
    // A task outside every group is left there.
    if (old == m_groups.size()) return 0;
    bool equal = false;
    const size_t target = FindGroupSlot(key.value(), &equal);
    if (equal && target == old) return 0;
    if (!equal) {
        if (!InsertGroupAt(target, key.value())) return 0;
        // The new group pushed the old one up an index if that lay at or behind target.
        if (old >= target) ++old;
    }
    CCategoryViewTaskGroup* to = m_groups[target].Get();
    uint32_t destination = m_variant == Variant::kAscending ? to->EndIndex() : to->FirstTaskIndex();
    // The destination was counted with the task still in place; taking it out moves everything
    // behind it down, so a move from 1 to the end at 6 lands on 5.
    if (position < destination) --destination;
    m_entries.InsertAt(destination, m_entries.EraseAt(position));
    // Only the groups between the two places shift. With three groups of 2, moving task 0 to the
    // third leaves the second starting at 1 and the third at 3, with counts 1, 2 and 3.
    if (target < old) {
        for (size_t i = target + 1; i <= old; ++i)
            m_groups[i]->SetFirstTaskIndex(m_groups[i]->FirstTaskIndex() + 1);
    } else {
        for (size_t i = old + 1; i <= target; ++i)
            m_groups[i]->SetFirstTaskIndex(m_groups[i]->FirstTaskIndex() - 1);
    }
    to->SetTaskCount(to->TaskCount() + 1);
    CCategoryViewTaskGroup* from = m_groups[old].Get();
    from->SetTaskCount(from->TaskCount() - 1);
    // The emptied group goes last, as dropping it shifts the indexes used above.
    if (from->TaskCount() == 0) DropGroup(old);
    return 1;
}

// Called before stamps are handed out, so that needed more of them cannot wrap to 0, which means
// unselected. Renumbering in stamp order keeps the order of selection: 7, 90, 400 become 1, 2, 3
// and the next is 4.
void CCategoryViewTaskList::RenumberStampsIfShort(uint32_t needed) {
    ZK_ASSERT_THREAD(m_thread);
    if (std::numeric_limits<uint32_t>::max() - m_nextStamp >= needed) return;
    std::vector<CategoryViewTaskEntry*> selected;
    m_entries.ForEach([&](uint32_t, CategoryViewTaskEntry& entry) {
        if (entry.selectionStamp != 0) selected.push_back(&entry);
    });
    std::sort(selected.begin(), selected.end(),
              [](auto* a, auto* b) { return a->selectionStamp < b->selectionStamp; });
    m_nextStamp = 1;
    for (CategoryViewTaskEntry* entry : selected) entry->selectionStamp = m_nextStamp++;
}

uint32_t CCategoryViewTaskList::NextStamp() {
    ZK_ASSERT_THREAD(m_thread);
    return m_nextStamp++;
}

// Modes 0 and 1 select the given positions, mode 2 deselects them, and 3 and above toggle them; 1
// and 4 also deselect the rest. Returns 1 when some entry became selected or unselected.
int CCategoryViewTaskList::Select(uint32_t mode, const uint32_t* positions, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (mode > kLastSelectMode) return 0;
    const uint32_t size = m_entries.Size();
    const bool all = count == kAllPositions;
    if (!all && !positions) count = 0;
    // An entry is stamped once at most in a call, so the list size bounds the need.
    RenumberStampsIfShort(size);
    auto stampFor = [&](const CategoryViewTaskEntry& entry) -> uint32_t {
        if (mode == 2) return 0;
        if (mode >= 3 && entry.selectionStamp != 0) return 0;
        return NextStamp();
    };
    std::vector<std::pair<CategoryViewTaskEntry*, uint32_t>> collected;
    std::unordered_map<uint32_t, char> seen;
    if (all) {
        m_entries.ForEach([&](uint32_t, CategoryViewTaskEntry& entry) {
            collected.emplace_back(&entry, stampFor(entry));
        });
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t position = positions[i];
            // A repeated position is passed over; otherwise it would be stamped twice.
            if (position >= size || !seen.emplace(position, 0).second) continue;
            CategoryViewTaskEntry* entry = m_entries.At(position);
            collected.emplace_back(entry, stampFor(*entry));
        }
    }
    bool changed = false;
    int64_t selectedStep = 0;
    auto store = [&](CategoryViewTaskEntry* entry, uint32_t stamp) {
        const bool was = entry->selectionStamp != 0;
        entry->selectionStamp = stamp;
        // An entry selected again gets a newer stamp and so moves to the end of the selection
        // order, but that alone does not count as a change.
        if (was == (stamp != 0)) return;
        changed = true;
        selectedStep += was ? -1 : 1;
    };
    for (const auto& [entry, stamp] : collected) store(entry, stamp);
    // With kAllPositions nothing was recorded in seen, so without the test for all this pass would
    // deselect every entry just stamped. An empty request in mode 1 or 4 clears the selection.
    if ((mode == 1 || mode == 4) && !all) {
        m_entries.ForEach([&](uint32_t position, CategoryViewTaskEntry& entry) {
            if (!seen.count(position)) store(&entry, 0);
        });
    }
    m_selectedCount = static_cast<uint32_t>(m_selectedCount + selectedStep);
    return changed ? 1 : 0;
}

// Sorting by stamp gives the positions in the order they were selected, not in list order.
void CCategoryViewTaskList::GetSelectedPositions(std::vector<uint32_t>* pPositions) const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<std::pair<uint32_t, uint32_t>> stamped;
    m_entries.ForEach([&](uint32_t position, CategoryViewTaskEntry& entry) {
        if (entry.selectionStamp != 0) stamped.emplace_back(entry.selectionStamp, position);
    });
    std::sort(stamped.begin(), stamped.end());
    pPositions->clear();
    for (const auto& [stamp, position] : stamped) pPositions->push_back(position);
}

int CCategoryViewTaskList::CopyTaskIds(int64_t* pIds, uint32_t* pCount) const {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t size = m_entries.Size();
    // Too small a buffer is left untouched and *pCount tells the size needed, so a caller can ask
    // first with 0.
    if (*pCount < size) {
        *pCount = size;
        return 0;
    }
    m_entries.ForEach([&](uint32_t position, CategoryViewTaskEntry& entry) {
        pIds[position] = entry.task->GetTaskId();
    });
    *pCount = size;
    return 1;
}

// An empty list saves an empty order, which HasSavedOrder reports as none.
void CCategoryViewTaskList::SaveCurrentOrder() {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<int64_t> saved;
    m_entries.ForEach(
        [&](uint32_t, CategoryViewTaskEntry& entry) { saved.push_back(entry.task->GetTaskId()); });
    m_savedOrder = std::move(saved);
}

int CCategoryViewTaskList::RestoreSavedOrder() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_savedOrder.empty()) return 0;
    // Taken out first: applied to an empty list, the order is kept again for
    // the tasks still to come.
    const std::vector<int64_t> saved = std::move(m_savedOrder);
    m_savedOrder.clear();
    (void)ApplyOrder(saved.data(), static_cast<uint32_t>(saved.size()), 1, nullptr);
    // 1 says that an order was on hand, also when the list was empty and the order has just been
    // saved again. Passing no groups drops the present ones.
    return 1;
}

// Changes the description alone: present groups stay until they are replaced or cleared. Null
// switches grouping off but leaves groupOrder as it was.
void CCategoryViewTaskList::SetGroupDescription(const CategoryViewGroupDescription* description) {
    ZK_ASSERT_THREAD(m_thread);
    if (description) {
        m_description = *description;
        return;
    }
    m_description.keyCallback = nullptr;
    m_description.propertyIds.clear();
    m_description.groupCookie = 0xFFFFFFFF;
}

// Drops the groups along with the grouping; the entries keep their positions, and groupOrder and
// groupCookie their values.
void CCategoryViewTaskList::ClearGrouping() {
    ZK_ASSERT_THREAD(m_thread);
    m_description.keyCallback = nullptr;
    m_description.propertyIds.clear();
    ReplaceGroups({});
}

}  // namespace ZkTorvane
