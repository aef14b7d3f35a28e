// CTaskKeeper: the task manager's registry of task basics. It keeps every
// known basic in an id map (one reference each), lists the basics whose task
// object or extra somebody besides its owner holds (in-use lists, positions
// kept in the objects) and the basics whose task object was just released
// (releasable list), from which the trim unloads the oldest while the task
// records take too much memory. Owned by the task manager; interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "foundation/RecordMemory.h"
#include "kernel/tasks/KeeperList.h"
#include "kernel/tasks/TaskIdIndex.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

class CTaskExtra;
class CTaskT;

class CTaskKeeper final {
public:
    // The trim starts above kTrimStart bytes of estimated record memory and
    // unloads down to kTrimTarget.
    static constexpr uint64_t kTrimStart = 0xA00000;
    static constexpr uint64_t kTrimTarget = 0x200000;

    // estimate answers the bytes the loaded tasks take (EstimateTaskRecordMemory
    // when null). Interface thread.
    explicit CTaskKeeper(std::function<uint64_t()> estimate = nullptr);
    ~CTaskKeeper() { Clear(); }
    CTaskKeeper(const CTaskKeeper&) = delete;
    CTaskKeeper& operator=(const CTaskKeeper&) = delete;

    // Enters basic under its id (a different object under that id is
    // purged first), its task object in the in-use list when it may not be
    // unloaded now, and its extra when somebody besides the task holds it,
    // each when it has no position yet; then trims. A loaded task that may be
    // unloaded goes to the releasable list instead. A basic without an id
    // (-1) is left out. Interface thread.
    void Enter(CTaskBasic* basic);
    // The task object (extra) fell back to its owners: its in-use entry, found
    // by the position the object keeps, goes and the basic goes to the front
    // of the releasable list; then trims, sparing basic, whose object is in
    // the middle of its release. Nothing is searched: an object without a
    // position has no entry. Interface thread.
    void OnTaskReleased(CTaskBasic* basic);
    void OnExtraReleased(CTaskBasic* basic);
    // The last load planned for basic's task ended: a task the trim kept for
    // it is tried again. Interface thread.
    void OnTaskLoadsEnded(CTaskBasic* basic);
    // Takes basic out of every list and the id map, dropping the map's
    // reference. Interface thread.
    void Purge(CTaskBasic* basic);
    // The basic under id (not counted), null when none. Interface thread.
    CTaskBasic* Find(int64_t id) const;
    // The kept basic that object is, asked only through its interfaces (its
    // ITaskBasic into *pFace when asked for): a basic counts only when the
    // keeper holds that very object under its id. Null for any other (a stale
    // basic from before a restart, another manager's, no basic at all).
    // Interface thread.
    CTaskBasic* FindKept(os::IUnknown* object, os::ComPtr<ITaskBasic>* pFace = nullptr) const;
    // Releases every basic and empties the lists: what the releases on the way
    // would enter stays out, so the keeper ends empty. Interface thread.
    void Clear();
    // Cuts basic's task object from the basic and from its extra, its engine
    // task gone, as the task's last release would take it: the three hold each
    // other, so a task that leaves the kernel must be cut to go. Both forget
    // the task manager first. REQUIRES: neither has an in-use entry (a basic
    // purged, or one whose task nobody holds). Interface thread.
    static void UnlinkTaskObject(CTaskBasic* basic);

    // Copies, front first (the map: ascending ids), with a reference each, so
    // that a caller may change the keeper while it works on them. Interface thread.
    std::vector<os::ComPtr<CTaskBasic>> CopyAll() const;
    std::vector<os::ComPtr<CTaskBasic>> CopyTasksInUse() const;
    std::vector<os::ComPtr<CTaskBasic>> CopyExtrasInUse() const;
    // Calls visit(CTaskBasic*) on the in-use task list in place, front first:
    // visit may change the keeper, and a basic that leaves the list before its
    // turn, or enters it during the walk, is not visited. The basic is not
    // counted: a visit that may let go of it holds a reference itself.
    // Interface thread.
    template <class Visit>
    void ForEachTaskInUse(Visit&& visit) {
        ZK_ASSERT_THREAD(m_thread);
        m_tasksInUse.Walk(visit);
    }
    // The basics of the map with that category id, ascending ids. Interface thread.
    std::vector<os::ComPtr<CTaskBasic>> CopyOfCategory(uint32_t categoryId) const;
    size_t GetCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_tasks.size();
    }
    uint32_t GetReleasableCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_releasable.GetCount();
    }

    // Unloads the oldest released tasks while the estimate stays above
    // kTrimTarget, once it exceeded kTrimStart. A task with a load under way
    // (loading marks set) or planned (until it reported the task), or held
    // besides its owners (in use again), loses nothing: it stays where it
    // stands on the list, kept, and no trim tries it again until it is
    // released again or its loads end. So each entry is tried once per
    // release, and a trim costs constant time per task amortised however
    // many tasks wait. It stops at spared, when given: that one and any
    // newer stay for a later trim. Interface thread.
    void Trim(const CTaskBasic* spared = nullptr);

private:
    // The basic stands in the id map: the lists hold only what the map holds.
    bool IsMapped(CTaskBasic* basic) const;
    // Trim's loop: unloads until the estimate reaches kTrimTarget, no
    // releasable task is left untried or it meets spared.
    void TrimToTarget(const CTaskBasic* spared);
    // The object's in-use entry, by the position it keeps, when it has one.
    void TakeOffTasksInUse(CTaskT* task);
    void TakeOffExtrasInUse(CTaskExtra* extra);
    void PushReleasable(CTaskBasic* basic);
    void RemoveReleasable(uint32_t position);
    // Unloads what of basic's task may go: true when nothing of it is left
    // that could be unloaded later.
    bool Unload(CTaskBasic* basic);

    std::function<uint64_t()> m_estimate GUARDED_BY(m_thread);
    // Its nodes live as long as their tasks are known: in record memory.
    using TaskMap = std::map<int64_t, os::ComPtr<CTaskBasic>, std::less<int64_t>,
                             CRecordAllocator<std::pair<const int64_t, os::ComPtr<CTaskBasic>>>>;
    TaskMap m_tasks GUARDED_BY(m_thread);
    // The map's basics by id, for the look-ups.
    CTaskIdIndex m_index GUARDED_BY(m_thread);
    CKeeperList m_tasksInUse GUARDED_BY(m_thread);
    CKeeperList m_extrasInUse GUARDED_BY(m_thread);
    CKeeperList m_releasable GUARDED_BY(m_thread);
    // Each basic stands once on the releasable list: a task taken and
    // released over and over moves to the front instead of piling up.
    std::unordered_map<CTaskBasic*, uint32_t> m_releasablePositions GUARDED_BY(m_thread);
    // The frontmost of the entries at the back of the releasable list that a
    // trim tried and kept (0: none): the next trim starts in front of it.
    uint32_t m_firstKept GUARDED_BY(m_thread) = 0;
    // Counts the pushes onto the releasable list, for the trim to see one
    // that an unload made.
    uint64_t m_releasablePushes GUARDED_BY(m_thread) = 0;
    // Set while Clear lets go of the basics: Enter takes nothing in.
    bool m_clearing GUARDED_BY(m_thread) = false;
    bool m_trimming GUARDED_BY(m_thread) = false;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
