/*
 * Maps each pinned basic to an entry with its count, one reference and its pending deletion; the
 * unpin that brings the count to 0 turns the entry into a job for the caller.
 */
#include "kernel/tasks/TaskPins.h"

#include <utility>

namespace ZkTorvane {

void CTaskPins::Pin(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    Entry& entry = m_entries[basic];
    // Indexing made an empty entry if there was none; the reference is taken only then, so three
    // pins still hold one reference.
    if (!entry.basic) entry.basic = os::ComPtr<CTaskBasic>(basic);
    ++entry.count;
}

bool CTaskPins::Unpin(CTaskBasic* basic, std::unique_ptr<CFileDeleteJob>* pJob) {
    ZK_ASSERT_THREAD(m_thread);
    pJob->reset();
    auto found = m_entries.find(basic);
    if (found == m_entries.end()) return false;
    if (--found->second.count > 0) return true;
    // Built while the entry still exists, since its mode and files come from there.
    auto job = std::make_unique<CFileDeleteJob>(found->second.mode);
    job->SetFileList(found->second.files);
    // Moved out first: the basic's release may reach back into the pins.
    Entry gone = std::move(found->second);
    m_entries.erase(found);
    *pJob = std::move(job);
    return true;
}

int32_t CTaskPins::GetPinCount(CTaskBasic* basic) const {
    ZK_ASSERT_THREAD(m_thread);
    auto found = m_entries.find(basic);
    return found == m_entries.end() ? 0 : found->second.count;
}

bool CTaskPins::SetPendingFileDeletion(CTaskBasic* basic, const std::vector<RemovalTarget>& files,
                                       int mode) {
    ZK_ASSERT_THREAD(m_thread);
    auto found = m_entries.find(basic);
    if (found == m_entries.end()) return false;
    found->second.files = files;
    found->second.mode = mode;
    return true;
}

void CTaskPins::Clear() {
    ZK_ASSERT_THREAD(m_thread);
    std::map<CTaskBasic*, Entry> gone;
    // Swapping empties the member before the references are released at the end of the scope.
    gone.swap(m_entries);
}

}  // namespace ZkTorvane
