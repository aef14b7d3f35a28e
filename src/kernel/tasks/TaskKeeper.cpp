#include "kernel/tasks/TaskKeeper.h"

#include <iterator>
#include <utility>

#include "task/core/TaskT.h"
#include "task/extra/TaskExtra.h"
#include "task/record/LiveRecordCounters.h"

namespace ZkTorvane {

namespace {

// The common extra of basic's loaded task, null without one (or for an extra
// not built on the common one).
CTaskExtra* CommonExtraOf(CTaskBasic* basic) {
    CTaskT* task = basic->GetTaskObject();
    return task ? dynamic_cast<CTaskExtra*>(task->GetExtraCore()) : nullptr;
}

}  // namespace

CTaskKeeper::CTaskKeeper(std::function<uint64_t()> estimate) : m_estimate(std::move(estimate)) {
    if (!m_estimate) m_estimate = [] { return EstimateTaskRecordMemory(); };
}

void CTaskKeeper::Enter(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // A task being built may be held before it has its id: it enters when it
    // is registered with one. The clear's own references enter nothing.
    if (m_clearing || basic->GetTaskId() == -1) return;
    const int64_t id = basic->GetTaskId();
    // Loads and creations bring ascending ids: after the last one, the place
    // is known without a search.
    auto place = !m_tasks.empty() && std::prev(m_tasks.end())->first < id ? m_tasks.end()
                                                                          : m_tasks.lower_bound(id);
    if (place == m_tasks.end() || place->first != id) {
        m_tasks.emplace_hint(place, id, os::ComPtr<CTaskBasic>(basic));
        m_index.Set(id, basic);
    } else if (place->second.Get() != basic) {
        // Another basic under the id leaves every list first: the lists hold it
        // without a reference once the map drops it.
        Purge(place->second.Get());
        m_tasks.insert_or_assign(id, os::ComPtr<CTaskBasic>(basic));
        m_index.Set(id, basic);
    }
    CTaskT* task = basic->GetTaskObject();
    if (!task) return;
    uint32_t* taskEntry = task->GetKeeperEntry();
    if (*taskEntry == 0) {
        if (task->CanUnload() == 0) {
            *taskEntry = m_tasksInUse.PushFront(basic);
            Trim();
        } else {
            // Loaded, and its owners alone hold it: the trim may take it.
            PushReleasable(basic);
        }
    }
    CTaskExtra* extra = CommonExtraOf(basic);
    if (!extra) return;
    uint32_t* extraEntry = extra->GetKeeperEntry();
    if (extra->IsHeldBesidesItsTask() && *extraEntry == 0) {
        *extraEntry = m_extrasInUse.PushFront(basic);
        Trim();
    }
}

bool CTaskKeeper::IsMapped(CTaskBasic* basic) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_index.Find(basic->GetTaskId()) == basic;
}

void CTaskKeeper::OnTaskReleased(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (CTaskT* task = basic->GetTaskObject()) TakeOffTasksInUse(task);
    if (IsMapped(basic)) PushReleasable(basic);
    Trim(basic);
}

void CTaskKeeper::OnExtraReleased(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (CTaskExtra* extra = CommonExtraOf(basic)) TakeOffExtrasInUse(extra);
    if (IsMapped(basic)) PushReleasable(basic);
    Trim(basic);
}

void CTaskKeeper::TakeOffTasksInUse(CTaskT* task) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t* entry = task->GetKeeperEntry();
    if (*entry != 0) m_tasksInUse.Remove(std::exchange(*entry, 0));
}

void CTaskKeeper::TakeOffExtrasInUse(CTaskExtra* extra) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t* entry = extra->GetKeeperEntry();
    if (*entry != 0) m_extrasInUse.Remove(std::exchange(*entry, 0));
}

void CTaskKeeper::OnTaskLoadsEnded(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_releasablePositions.count(basic) != 0) PushReleasable(basic);
}

void CTaskKeeper::PushReleasable(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    ++m_releasablePushes;
    auto found = m_releasablePositions.find(basic);
    if (found != m_releasablePositions.end()) {
        RemoveReleasable(found->second);
        found->second = m_releasable.PushFront(basic);
        return;
    }
    m_releasablePositions.emplace(basic, m_releasable.PushFront(basic));
}

void CTaskKeeper::RemoveReleasable(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    // The kept entries behind it stay kept.
    if (position == m_firstKept) m_firstKept = m_releasable.Next(position);
    m_releasable.Remove(position);
}

void CTaskKeeper::Purge(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // Held until the lists are clean: the map's reference may be the last one.
    os::ComPtr<CTaskBasic> hold(basic);
    if (CTaskT* task = basic->GetTaskObject()) TakeOffTasksInUse(task);
    if (CTaskExtra* extra = CommonExtraOf(basic)) TakeOffExtrasInUse(extra);
    auto releasable = m_releasablePositions.find(basic);
    if (releasable != m_releasablePositions.end()) {
        RemoveReleasable(releasable->second);
        m_releasablePositions.erase(releasable);
    }
    auto found = m_tasks.find(basic->GetTaskId());
    if (found != m_tasks.end() && found->second.Get() == basic) {
        m_index.Remove(found->first);
        m_tasks.erase(found);
    }
}

CTaskBasic* CTaskKeeper::Find(int64_t id) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_index.Find(id);
}

CTaskBasic* CTaskKeeper::FindKept(os::IUnknown* object, os::ComPtr<ITaskBasic>* pFace) const {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<ITaskBasic> face;
    if (!object || FAILED(object->QueryInterface(ITaskBasic::kIid, face.PutVoid())) || !face)
        return nullptr;
    int64_t id = -1;
    CTaskBasic* kept = SUCCEEDED(face->GetId(&id)) ? Find(id) : nullptr;
    if (kept && static_cast<ITaskBasic*>(kept) != face.Get()) kept = nullptr;
    if (pFace) *pFace = std::move(face);
    return kept;
}

void CTaskKeeper::Clear() {
    ZK_ASSERT_THREAD(m_thread);
    m_tasksInUse.Clear();
    m_extrasInUse.Clear();
    m_releasable.Clear();
    m_releasablePositions.clear();
    m_firstKept = 0;
    // Moved out first: a basic's release may reach back into the keeper.
    TaskMap gone;
    gone.swap(m_tasks);
    m_index.Clear();
    // The unlink takes references on the extra, whose reference steps would
    // enter the task again and leave it, and positions, behind.
    m_clearing = true;
    for (auto& [id, basic] : gone) {
        // The lists are empty: a release on the way (the engine task's) must
        // find no place in them to take off.
        if (CTaskT* task = basic->GetTaskObject()) {
            *task->GetKeeperEntry() = 0;
            if (CTaskExtra* extra = CommonExtraOf(basic.Get())) *extra->GetKeeperEntry() = 0;
        }
        UnlinkTaskObject(basic.Get());
    }
    m_clearing = false;
}

void CTaskKeeper::UnlinkTaskObject(CTaskBasic* basic) {
    // A loaded task object holds its basic, its extra may hold the task, and
    // an engine task holds both.
    CTaskT* task = basic->GetTaskObject();
    if (!task) return;
    task->DestroyEngineTask();
    // Both forget the manager first: the reference steps of the cuts below
    // would enter them in the keeper again.
    task->ForgetTaskMgr();
    if (ITaskExtraCore* linked = task->GetExtraCore()) linked->ForgetTaskMgr();
    os::ComPtr<ITaskExtraCore> extra(task->GetExtraCore());
    if (extra) extra->SetTask(nullptr);
    task->SetExtra(nullptr);
    basic->SetTaskObject(nullptr);
}

std::vector<os::ComPtr<CTaskBasic>> CTaskKeeper::CopyAll() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<os::ComPtr<CTaskBasic>> copy;
    copy.reserve(m_tasks.size());
    for (const auto& [id, basic] : m_tasks) copy.push_back(basic);
    return copy;
}

std::vector<os::ComPtr<CTaskBasic>> CTaskKeeper::CopyTasksInUse() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<os::ComPtr<CTaskBasic>> copy;
    copy.reserve(m_tasksInUse.GetCount());
    m_tasksInUse.ForEach([&](CTaskBasic* basic) { copy.emplace_back(basic); });
    return copy;
}

std::vector<os::ComPtr<CTaskBasic>> CTaskKeeper::CopyExtrasInUse() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<os::ComPtr<CTaskBasic>> copy;
    copy.reserve(m_extrasInUse.GetCount());
    m_extrasInUse.ForEach([&](CTaskBasic* basic) { copy.emplace_back(basic); });
    return copy;
}

std::vector<os::ComPtr<CTaskBasic>> CTaskKeeper::CopyOfCategory(uint32_t categoryId) const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<os::ComPtr<CTaskBasic>> copy;
    for (const auto& [id, basic] : m_tasks) {
        if (basic->GetCategoryId() == categoryId) copy.push_back(basic);
    }
    return copy;
}

void CTaskKeeper::Trim(const CTaskBasic* spared) {
    ZK_ASSERT_THREAD(m_thread);
    // An unload's releases may enter tasks, which trims: the trim under way
    // goes on instead. The clear lets go of everything itself.
    if (m_trimming || m_clearing || m_estimate() <= kTrimStart) return;
    m_trimming = true;
    TrimToTarget(spared);
    m_trimming = false;
}

void CTaskKeeper::TrimToTarget(const CTaskBasic* spared) {
    ZK_ASSERT_THREAD(m_thread);
    while (m_estimate() > kTrimTarget) {
        // The oldest entry not tried since its release.
        const uint32_t position =
            m_firstKept ? m_releasable.Previous(m_firstKept) : m_releasable.Back();
        if (position == 0) return;
        CTaskBasic* basic = m_releasable.At(position);
        // Just pushed to the front, so every older entry was tried: it stays
        // for a later trim.
        if (basic == spared) return;
        const uint64_t pushes = m_releasablePushes;
        const bool gone = Unload(basic);
        // What the unload let go of released a task again, which moved it to
        // the front (maybe into the same slot): the list is looked at anew.
        if (m_releasablePushes != pushes) continue;
        if (!gone) {
            m_firstKept = position;
            continue;
        }
        RemoveReleasable(position);
        m_releasablePositions.erase(basic);
    }
}

bool CTaskKeeper::Unload(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    CTaskT* task = basic->GetTaskObject();
    if (!task) return true;
    // A load under way reads its rows into this task object and extra; a load
    // waiting for another one reports what that one read.
    if ((basic->GetFlags() & CTaskBasic::kLoadingMarks) || basic->HasPlannedLoads()) return false;
    if (ITaskExtraCore* extraCore = task->GetExtraCore()) {
        CTaskExtra* extra = dynamic_cast<CTaskExtra*>(extraCore);
        if (!extra || extra->CanUnload() == 0) return false;
        // A task held besides its owners (a script took it again) is in use:
        // it keeps its extra.
        if (task->IsHeldBesidesOwners()) return false;
        TakeOffExtrasInUse(extra);
        // The extra lets go of the task first: its reference then never
        // counts as another holder's while the two part.
        extra->SetTask(nullptr);
        task->SetExtra(nullptr);
    }
    if (task->CanUnload() == 0) return false;
    TakeOffTasksInUse(task);
    basic->SetTaskObject(nullptr);
    return true;
}

}  // namespace ZkTorvane
