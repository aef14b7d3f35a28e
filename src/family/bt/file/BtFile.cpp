/*
 * Holds what a task knows of one file of its torrent, hands it out through COM getters and writes
 * the received size and the ids to storage. Whatever belongs to the task (ids, selection, status,
 * manager) is asked of m_owner on each call, and after Detach those calls fall back to a failure
 * or a neutral value. Bits in m_flags record which ids are valid and what is already saved, so an
 * update makes a save due and the save methods do nothing until then. The file operator is made on
 * first use and reaches the task through this object.
 */
#include "family/bt/file/BtFile.h"

#include <cstring>

#include "family/bt/file/BtFileTable.h"
#include "foundation/KernelResults.h"
#include "foundation/StoreIfChanged.h"
#include "platform/Clock.h"
#include "task/core/TaskColumnWrite.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

namespace {

using zk::win32::StoreIfChanged;

template <class T>
HRESULT Read(const T& value, T* pValue) {
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

// A *pText that is not null is refused, since overwriting it would leak the string it holds. The
// caller owns the new string.
HRESULT CopyText(const std::u16string& text, os::BSTR* pText) {
    if (!pText || *pText) return E_INVALIDARG;
    *pText = os::SysAllocString(text);
    return *pText ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The save clock starts at creation, so the first unforced save of the received size waits a full
// interval.
CBtFile::CBtFile(uint32_t position, IBtFileOwner* owner)
    : m_position(position), m_lastSaveTick(os::TickCount()), m_owner(owner) {}

// Drops the reference that EnsureFileOperator got from Create; callers of GetFileOperator hold
// their own.
CBtFile::~CBtFile() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_operator) m_operator->Release();
}

// QueryInterface adds the reference that the caller must release. A detached file answers E_FAIL.
HRESULT CBtFile::GetTask(IBtTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask || *ppTask) return E_INVALIDARG;
    IBtTask* task = m_owner ? m_owner->GetOwnerTask() : nullptr;
    if (!task) return E_FAIL;
    return task->QueryInterface(IBtTask::kIid, reinterpret_cast<void**>(ppTask));
}

// The position in the task's table, which differs from the torrent's index once files before it
// are left out.
HRESULT CBtFile::GetIndex(uint32_t* pPosition) { return Read(m_position, pPosition); }

// Without an owner this still answers S_OK, with kNoIndex as the value, so callers must check the
// value too.
HRESULT CBtFile::GetPrimitiveIndex(uint32_t* pIndex) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t index =
        m_owner ? m_owner->GetFilePrimitiveIndex(m_position) : CBtFileTable::kNoIndex;
    return Read(index, pIndex);
}

HRESULT CBtFile::IsDownloadFile() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_owner) return E_FAIL;
    return m_owner->IsFileSelected(m_position) ? S_OK : S_FALSE;
}

HRESULT CBtFile::IsP2spTransfering() { return m_p2spTransfering ? S_OK : S_FALSE; }
HRESULT CBtFile::GetFileName(os::BSTR* pName) { return CopyText(m_name, pName); }
HRESULT CBtFile::GetFilePath(os::BSTR* pPath) { return CopyText(m_path, pPath); }
HRESULT CBtFile::GetFileSize(uint64_t* pSize) { return Read(m_size, pSize); }
HRESULT CBtFile::GetStatus(uint32_t* pStatus) { return Read(m_status, pStatus); }
HRESULT CBtFile::GetReceiveValidSize(uint64_t* pSize) { return Read(m_received, pSize); }

// The buffer must have room for CHashId20::kSize bytes. Until an id has arrived it is left
// untouched and the answer is kIdNotReceived.
HRESULT CBtFile::GetCid(uint8_t* pCid) {
    if (!pCid) return E_INVALIDARG;
    if (!(m_flags & kCidValid)) return kIdNotReceived;
    std::memcpy(pCid, m_cid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CBtFile::GetGcid(uint8_t* pGcid) {
    if (!pGcid) return E_INVALIDARG;
    if (!(m_flags & kGcidValid)) return kIdNotReceived;
    std::memcpy(pGcid, m_gcid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CBtFile::GetFileOperator(ITaskFileOperator4** ppOperator) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppOperator || *ppOperator) return E_INVALIDARG;
    CTaskFileOperator* fileOperator = EnsureFileOperator();
    if (!fileOperator) return E_OUTOFMEMORY;
    // This reference is the caller's; the one in m_operator stays with the file.
    fileOperator->AddRef();
    *ppOperator = fileOperator;
    return S_OK;
}

// A size of 0 is ignored, so it cannot wipe out a size already known.
int CBtFile::UpdateFileSize(uint64_t size) { return size != 0 ? StoreIfChanged(&m_size, size) : 0; }
int CBtFile::UpdateFileName(const std::u16string& name) { return StoreIfChanged(&m_name, name); }
int CBtFile::UpdateFilePath(const std::u16string& path) { return StoreIfChanged(&m_path, path); }
int CBtFile::UpdateOffset(uint64_t offset) { return StoreIfChanged(&m_offset, offset); }
// Answers 1 when the id is new or different. The first id counts as a change even if it equals the
// member's initial value, because the valid bit is tested first. Both ids share one saved bit, so
// a change of either makes SaveCidGcid write both again.
int CBtFile::UpdateId(const uint8_t* id, CHashId20* pId, uint32_t validFlag) {
    if (!id) return 0;
    const CHashId20 value(id, CHashId20::kSize);
    if ((m_flags & validFlag) && value == *pId) return 0;
    *pId = value;
    m_flags = (m_flags | validFlag) & ~kIdsSaved;
    return 1;
}

int CBtFile::UpdateCid(const uint8_t* id) { return UpdateId(id, &m_cid, kCidValid); }
int CBtFile::UpdateGcid(const uint8_t* id) { return UpdateId(id, &m_gcid, kGcidValid); }

int CBtFile::SetP2spTransfering(bool on) { return StoreIfChanged(&m_p2spTransfering, on); }

// Answers 1 when a save was tried, even if it failed, and 0 when none was due or possible. force
// skips the interval but not the check for unsaved changes.
int CBtFile::SaveReceivedSize(CCommandProcessor* executor, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_flags & kReceivedSizeSaved) return 0;
    const uint32_t now = os::TickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 0x200, 512 ms.
    if (!force && now - m_lastSaveTick <= kSaveIntervalMs) return 0;
    const int64_t task = m_owner ? m_owner->GetOwnerTaskId() : -1;
    // Without a task id there is no record to write to. The flag and the tick stay as they are, so
    // the save remains due.
    if (task == -1) return 0;
    const int32_t index = GetFileIndex();
    const HRESULT hr = SubmitTaskCommand(
        executor, std::make_unique<CBtFileSaveCommand>(), [&](CTaskStorageCommand& command) {
            return command.UpdateBtFileReceivedSize(task, index, static_cast<int64_t>(m_received));
        });
    // A save that did not reach the executor stays due.
    if (SUCCEEDED(hr)) m_flags |= kReceivedSizeSaved;
    // Set after a failure as well, so an unforced retry waits for another interval instead of
    // coming with the next call.
    m_lastSaveTick = now;
    return 1;
}

// Has no interval, unlike the received size: a failed save is tried again on the next call.
int CBtFile::SaveCidGcid(CCommandProcessor* executor) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_flags & kIdsSaved) return 0;
    const int64_t task = m_owner ? m_owner->GetOwnerTaskId() : -1;
    if (task == -1) return 0;
    const int32_t index = GetFileIndex();
    const HRESULT hr = SubmitTaskCommand(
        executor, std::make_unique<CBtFileSaveCommand>(), [&](CTaskStorageCommand& command) {
            return command.UpdateBtFileCid(task, index, GetCidIfKnown(), GetGcidIfKnown());
        });
    if (SUCCEEDED(hr)) m_flags |= kIdsSaved;
    return 1;
}

// Answers null if the creation fails, and the next call tries again.
CTaskFileOperator* CBtFile::EnsureFileOperator() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_operator) return m_operator;
    if (FAILED(CTaskFileOperator::Create(this, &m_operator))) {
        m_operator = nullptr;
    } else if (m_owner) {
        // Called once m_operator is set, so an owner that asks for the operator from here gets
        // this one and not a second.
        m_owner->OnFileOperatorCreated();
    }
    return m_operator;
}

void CBtFile::ReleaseOperatorResources() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_operator) m_operator->ReleaseEngineResources();
}

// For a file that outlives its task through a caller's reference. Its own name, size and ids stay
// readable, but it can no longer save, since the task id is gone.
void CBtFile::Detach() {
    ZK_ASSERT_THREAD(m_thread);
    m_owner = nullptr;
}

// ITaskFileOperatorOwner.

void CBtFile::AddRefOwner() { AddRef(); }
// The operator's hold on its owner is this object's own COM count, so the file lives for as long
// as the operator holds it.
void CBtFile::ReleaseOwner() { Release(); }

int32_t CBtFile::GetFileIndex() {
    const uint32_t index =
        m_owner ? m_owner->GetFilePrimitiveIndex(m_position) : CBtFileTable::kNoIndex;
    return static_cast<int32_t>(index);
}

// Without an owner the -1 becomes the largest 64-bit value, so test for that and not for a
// negative number.
uint64_t CBtFile::GetTaskId() {
    return static_cast<uint64_t>(m_owner ? m_owner->GetOwnerTaskId() : -1);
}

int32_t CBtFile::GetEngineTaskId() { return m_owner ? m_owner->GetOwnerEngineTaskId() : -12; }

CCommandProcessor* CBtFile::GetCommandExecutor() {
    ITaskManagerServices* manager = m_owner ? m_owner->GetOwnerTaskMgr() : nullptr;
    return manager ? manager->GetCommandExecutor() : nullptr;
}

bool CBtFile::IsPersistent() { return m_owner && m_owner->IsOwnerPersistent(); }
bool CBtFile::IsFileSelected() { return m_owner && m_owner->IsFileSelected(m_position); }
// A deselected file is not active, whatever its own status says.
bool CBtFile::IsFileActive() { return IsFileSelected() && m_status == 2; }
uint32_t CBtFile::GetTaskStatus() { return m_owner ? m_owner->GetOwnerTaskStatus() : 0; }

HRESULT CBtFile::CountVipResourceUse(bool on) {
    return m_owner ? m_owner->CountVipResourceUse(on) : E_FAIL;
}

HRESULT CBtFile::GetTaskExtra(ITaskExtra** ppExtra) {
    if (!ppExtra) return E_INVALIDARG;
    return m_owner ? m_owner->GetOwnerExtra(ppExtra) : E_FAIL;
}

bool CBtFile::HasTaskMgr() { return m_owner && m_owner->GetOwnerTaskMgr(); }

// Without an owner or its manager the event is dropped silently.
void CBtFile::FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) {
    if (ITaskManagerServices* manager = m_owner ? m_owner->GetOwnerTaskMgr() : nullptr)
        manager->FireHeadFirstStatusChanged(fileOperator);
}

void CBtFile::FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) {
    if (ITaskManagerServices* manager = m_owner ? m_owner->GetOwnerTaskMgr() : nullptr)
        manager->FireRemoteTaskStatusChanged(static_cast<ITaskFileOperator3*>(fileOperator));
}

}  // namespace ZkTorvane
