/*
 * Builds BitTorrent tasks and carries the parts of them that need no engine start: files,
 * selection, trackers, names and paths. A creation copies its source, then BuildBtTask makes a
 * basic, a task and an extra, fills the extra and the per-file table from the torrent, marks the
 * selection and registers the result. The table and the extra share one key, the file's position
 * in the torrent, while the engine is given primitive indices. Setters change memory first and
 * then, for a persistent task that still has its services, submit a stored update and fire an
 * event.
 */
#include "family/bt/BtTask.h"

#include <algorithm>
#include <cstdlib>

#include "family/bt/BtEngineCalls.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskStatusDetail.h"
#include "family/bt/file/BtFile.h"
#include "family/bt/import/BtTaskImporterInterfaces.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "family/bt/torrent/TorrentNames.h"
#include "foundation/PathUtil.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskColumnWrite.h"
#include "task/core/TaskCreationCheck.h"
#include "task/file/FileInfo.h"
#include "task/file/FileInfoInterfaces.h"
#include "task/remove/RemovalPath.h"

namespace ZkTorvane {

namespace {

// The slot must arrive null: a string already in it would lose its only pointer, so it is refused
// and not overwritten.
HRESULT CopyOut(const std::u16string& text, os::BSTR* pText) {
    if (!pText || *pText) return E_INVALIDARG;
    *pText = os::SysAllocString(text);
    return *pText ? S_OK : E_OUTOFMEMORY;
}

// A getter that fails yields an empty text. The free runs on both paths, which is why text starts
// as null.
std::u16string ReadText(IFileInfo* file, HRESULT (IFileInfo::*getter)(os::BSTR*)) {
    os::BSTR text = nullptr;
    std::u16string value;
    if (SUCCEEDED((file->*getter)(&text))) value = os::BstrToString(text);
    os::SysFreeString(text);
    return value;
}

// The files of the torrent into the extra and the per-file table, in torrent
// order; names and paths made safe.
HRESULT AddTorrentFiles(IBtSeedFileInfo* info, CBtTask* task, CBtTaskExtra* extra) {
    // A missing or empty file list fails the whole creation, so a built task has at least one
    // file.
    os::ComPtr<IFileInfoList> list;
    if (FAILED(info->GetFileList(list.Put())) || !list) return E_FAIL;
    uint32_t count = 0;
    if (FAILED(list->GetCount(&count)) || count == 0) return E_FAIL;
    task->FileTable().Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        os::ComPtr<IFileInfo> item;
        if (FAILED(list->GetItem(i, item.Put())) || !item) return E_FAIL;
        uint64_t size = 0;
        (void)item->GetSize(&size);
        // The list position stands in as the primitive index when the item has no IFileInfoIndex.
        // Position and primitive index may differ, and the engine's selection is built from the
        // latter.
        uint32_t primitive = i;
        os::ComPtr<IFileInfoIndex> index;
        if (SUCCEEDED(item->QueryInterface(IFileInfoIndex::kIid, index.PutVoid())))
            (void)index->GetPrimitiveIndex(&primitive);
        // Keyed by position i, as the table rows below are; SelectedPrimitiveIndices looks a file
        // up here by a position taken from the table.
        CBtFile* file = extra->GetFileObject(i, true);
        if (!file) return E_OUTOFMEMORY;
        // The torrent's file list is made of CFileInfo objects, which know the
        // file's offset in the torrent's byte stream.
        void* object = nullptr;
        if (SUCCEEDED(item->QueryInterface(os::kNullGuid, &object)) && object)
            file->UpdateOffset(static_cast<CFileInfo*>(object)->GetOffset());
        std::u16string name = SanitizeTorrentComponent(ReadText(item.Get(), &IFileInfo::GetName));
        // A name with nothing left after sanitizing becomes "_", so that no file is nameless. The
        // path has no such substitute.
        file->UpdateFileName(name.empty() ? u"_" : name);
        file->UpdateFilePath(SanitizeTorrentPath(ReadText(item.Get(), &IFileInfo::GetPath)));
        file->UpdateFileSize(size);
        // Every file starts unselected; BuildBtTask marks the chosen positions once all rows
        // exist.
        task->FileTable().SetSelected(i, false, true);
        task->FileTable().SetPrimitiveIndex(i, primitive);
    }
    return S_OK;
}

}  // namespace

CBtTask::CBtTask() : CTaskInterfacesT(&m_record) {}

CBtTask::~CBtTask() = default;

// All checks come before the first change, so a refusal leaves basic as it was. Afterwards basic
// and task point at each other, and a caller that gives up must break that link, as BuildBtTask
// does in its fail helper.
HRESULT CBtTask::CreateForBasic(CTaskBasic* basic, const CBtTaskOwner& owner,
                                os::ComPtr<CBtTask>* pTask) {
    if (!basic || !pTask) return E_INVALIDARG;
    if (!CDownloadInterface::IsLoaded()) return kEngineNotLoaded;
    os::ComPtr<CBtTask> task = os::ComObject<CBtTask>::Create();
    if (!task) return E_FAIL;
    basic->SetType(2);
    task->SetTaskMgr(owner.manager);
    task->m_services = owner.bt;
    task->SetTaskBasic(basic);
    basic->SetTaskObject(task.Get());
    *pTask = std::move(task);
    return S_OK;
}

// The order matters: the extra must exist before the files are put into it, the files before the
// selection, and the selection before the size is summed. *pTask is written only when every step
// succeeded.
HRESULT CBtTask::BuildBtTask(const CBtTaskOwner& owner, const BtTaskCreation& source,
                             int32_t engineTaskId, os::ComPtr<CBtTask>* pTask) {
    if (!pTask || !source.info || !owner.manager) return E_INVALIDARG;
    // A torrent's name may be hostile: it is made one component, not refused.
    const std::u16string name = SanitizeTorrentComponent(source.name);
    HRESULT hr = CheckCreationFolderAndName(source.saveFolder, name);
    if (FAILED(hr)) return hr;
    os::ComPtr<CTaskBasic> basic;
    if (FAILED(CTaskBasic::Create(owner.manager, &basic))) return E_FAIL;
    os::ComPtr<CBtTask> task;
    if (FAILED(CreateForBasic(basic.Get(), owner, &task))) return E_FAIL;
    // Unlinks a task that could not be completed, so that nothing keeps it.
    const auto fail = [&](HRESULT hr) {
        basic->SetTaskObject(nullptr);
        return hr;
    };
    os::ComPtr<CBtTaskExtra> extra;
    if (FAILED(CBtTaskExtra::CreateForTask(task.Get(), owner, &extra))) return fail(E_FAIL);
    // Both creations in this file pass NoEngineTask, so their tasks get an engine task only when
    // CreateEngineTask runs.
    if (engineTaskId != NoEngineTask) task->AdoptEngineTask(engineTaskId);
    task->m_record.seedFile = source.seedFile;
    task->UpdateSavePath(source.saveFolder);
    // An imported task has no name and skips this; its data folder is then the save folder itself.
    if (!name.empty()) task->UpdateName(name);
    uint8_t infoId[20] = {};
    // The info id is optional: when it can't be read the task is still made, without one.
    if (SUCCEEDED(source.info->GetInfoId(infoId))) extra->SetInfoId(infoId);
    hr = AddTorrentFiles(source.info, task.Get(), extra.Get());
    if (FAILED(hr)) return fail(hr);
    for (uint32_t position : source.selected) task->m_files.SetSelected(position, true, false);
    task->m_trackers.assign(source.trackers.begin(), source.trackers.end());
    // Counts the selected files only: with sizes 10, 20 and 30 and positions 0 and 2 selected, the
    // resource size is 40.
    task->UpdateResourceSize(extra->GetSelectedTotalSize(), true);
    task->EnsureStatusDetail();
    // Registration comes last, so a torrent whose files could not be read never reaches it.
    hr = task->RegisterNewTask();
    if (FAILED(hr)) return fail(hr);
    *pTask = std::move(task);
    return S_OK;
}

// Works on a copy, since the save folder may gain a separator: "/data" becomes "/data/", while
// "/data/" stays. An empty folder is left empty for BuildBtTask's check. The copy still refers to
// the caller's torrent information, selection and trackers, which must outlive the call.
HRESULT CreateNewBtTask(const CBtTaskOwner& owner, const BtTaskCreation& creation, ITask** ppTask) {
    if (!ppTask || *ppTask) return E_INVALIDARG;
    BtTaskCreation source = creation;
    const std::u16string& folder = source.saveFolder;
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        source.saveFolder += u'/';
    os::ComPtr<CBtTask> task;
    HRESULT hr = CBtTask::BuildBtTask(owner, source, NoEngineTask, &task);
    if (FAILED(hr)) return hr;
    *ppTask = static_cast<ITask*>(task.Detach());
    return S_OK;
}

HRESULT CreateImportedBtTask(const CBtTaskOwner& owner, IBtTaskImporterResult* result,
                             const BtTaskCreation& creation, ITask** ppTask) {
    if (!result || !ppTask || *ppTask) return E_INVALIDARG;
    BtTaskCreation source = creation;
    // Same rule as ReadText: a failed getter counts as an empty text, and the string is freed
    // either way.
    const auto read = [&](HRESULT (IBtTaskImporterResult::*getter)(os::BSTR*)) {
        os::BSTR text = nullptr;
        std::u16string value;
        if (SUCCEEDED((result->*getter)(&text))) value = os::BstrToString(text);
        os::SysFreeString(text);
        return value;
    };
    source.seedFile = read(&IBtTaskImporterResult::GetSeedFileName);
    source.saveFolder = read(&IBtTaskImporterResult::GetRootPath);
    // Without it the task would name no torrent (BuildBtTask checks the folder).
    if (source.seedFile.empty()) return E_INVALIDARG;
    source.name.clear();
    os::ComPtr<CBtTask> task;
    HRESULT hr = CBtTask::BuildBtTask(owner, source, NoEngineTask, &task);
    if (FAILED(hr)) return hr;
    // With this flag CreateEngineTask tries to continue over the present data, and creates anew
    // only once the engine has said that there is no temporary file.
    task->UpdateFileCreated(true);
    *ppTask = static_cast<ITask*>(task.Detach());
    return S_OK;
}

// Translates positions into what the engine is given: positions 0 and 2 with primitive indices 0
// and 5 give {0, 5}. A position without a file object is skipped, and without an extra the list is
// empty.
std::vector<uint32_t> CBtTask::SelectedPrimitiveIndices() const {
    std::vector<uint32_t> indices;
    CBtTaskExtra* extra = GetBtExtra();
    for (uint32_t position : m_files.SelectedPositions()) {
        if (extra && extra->GetFileObject(position, false))
            indices.push_back(m_files.GetPrimitiveIndex(position));
    }
    return indices;
}

// GetSeedFileCopyState passes the extra's value on untranslated, so both constants must stay
// equal.
static_assert(kBtSeedCopyFailed == CBtTaskExtra::kSeedCopyFailed);

uint32_t CBtTask::GetSeedFileCopyState() {
    CBtTaskExtra* extra = GetBtExtra();
    return extra ? extra->GetSeedFileCopyState() : CBtTaskExtra::kSeedNotCopied;
}

// Without an extra nothing is known about the files, and the answer is not complete.
bool CBtTask::AreSelectedFilesComplete() {
    CBtTaskExtra* extra = GetBtExtra();
    return extra && extra->AreSelectedFilesComplete();
}

// The downcast holds because BuildBtTask and CreateExtra both make the extra through
// CBtTaskExtra::CreateForTask.
CBtTaskExtra* CBtTask::GetBtExtra() const {
    ITaskExtraCore* core = GetExtraCore();
    return core ? static_cast<CBtTaskExtra*>(core) : nullptr;
}

// Made on first use, then the same object is returned each time. The pointer is borrowed from the
// task; GetStatusDetail adds the reference its caller owns.
CBtTaskStatusDetail* CBtTask::EnsureStatusDetail() {
    if (ITaskStatusDetail* detail = GetStatusDetailObject())
        return static_cast<CBtTaskStatusDetail*>(detail);
    os::ComPtr<CBtTaskStatusDetail> detail = os::ComObject<CBtTaskStatusDetail>::Create();
    if (!detail) return nullptr;
    detail->SetTask(static_cast<ITask*>(this));
    SetStatusDetail(detail.Get());
    SyncStatusDetailFlags();
    return detail.Get();
}

std::u16string CBtTask::DataFolder() const {
    return BtDataFolder(m_record.savePath, m_record.name);
}

// ITaskScriptOperations.

HRESULT CBtTask::GetStatusDetail(ITaskStatusDetail** ppDetail) {
    if (!ppDetail || *ppDetail) return E_INVALIDARG;
    CBtTaskStatusDetail* detail = EnsureStatusDetail();
    if (!detail) return E_OUTOFMEMORY;
    *ppDetail = static_cast<ITaskStatusDetail*>(detail);
    (*ppDetail)->AddRef();
    return S_OK;
}

void CBtTask::OnSavePathChanged(const std::u16string& oldFolder) {
    // The record must already hold the new save path: DataFolder reads it, while the old path is
    // rebuilt from oldFolder and the unchanged name. Only a task in TS_Succeeded reports the move.
    CTaskBasic* basic = GetTaskBasic();
    if (basic && basic->GetStatusValue() == TS_Succeeded)
        (void)NotifyHubMoved(BtDataFolder(oldFolder, m_record.name), DataFolder());
}

HRESULT CBtTask::IsContinuable() {
    // 0 is not asked yet, 1 a temporary file exists, 2 none does. CreateEngineTask deletes
    // existing data only at 2, so a failed query must not be stored as 2.
    if (GetContinuability() == 0) {
        uint32_t exists = 0;
        // A failed answer leaves the question open for the next call.
        if (IsBtTempFileExist(m_record.seedFile, &exists) == 0) SetContinuability(exists ? 1 : 2);
    }
    return GetContinuability() == 1 ? S_OK : S_FALSE;
}

HRESULT CBtTask::PrepareRename(const std::u16string& newName, std::u16string* pFrom,
                               std::u16string* pTo) {
    if (newName.size() > kMaxRemovalPathLength) return E_INVALIDARG;
    // The data folder may be a tree: neither path may leave the save folder or
    // pass through a link, and a data folder that is a link is not moved.
    const auto from = PathInsideFolder(m_record.savePath, m_record.savePath + m_record.name);
    // Folder and name are joined as plain text, which relies on a save path ending in a separator:
    // "/data/" and "b" give "/data/b".
    const auto to = PathInsideFolder(m_record.savePath, m_record.savePath + newName);
    if (!from || !to || os::IsSymbolicLink(*from)) return kFileNotFound;
    *pFrom = *from;
    *pTo = *to;
    return S_OK;
}

// IBtTask.

HRESULT CBtTask::IsSeedFileCopied() {
    CBtTaskExtra* extra = GetBtExtra();
    // Without an extra this says copied, whereas GetSeedFileCopyState says kSeedNotCopied; the two
    // are not interchangeable.
    if (!extra) return S_OK;
    return extra->GetSeedFileCopyState() == CBtTaskExtra::kSeedCopied ? S_OK : S_FALSE;
}

HRESULT CBtTask::GetSeedFileFullPath(os::BSTR* pPath) { return CopyOut(m_record.seedFile, pPath); }

// The array comes from malloc and goes back through ReleaseDownloadFile. With nothing selected the
// call succeeds with count 0 and a null pointer, which free accepts.
HRESULT CBtTask::GetDownloadFile(uint32_t** ppPositions, uint32_t* pCount) {
    if (!ppPositions || *ppPositions || !pCount) return E_INVALIDARG;
    const std::vector<uint32_t> positions = m_files.SelectedPositions();
    *pCount = 0;
    if (positions.empty()) return S_OK;
    auto* array = static_cast<uint32_t*>(std::malloc(positions.size() * sizeof(uint32_t)));
    if (!array) return E_OUTOFMEMORY;
    std::copy(positions.begin(), positions.end(), array);
    *ppPositions = array;
    *pCount = static_cast<uint32_t>(positions.size());
    return S_OK;
}

HRESULT CBtTask::ReleaseDownloadFile(uint32_t* positions) {
    std::free(positions);
    return S_OK;
}

HRESULT CBtTask::SetTrackerUrl(const os::BSTR* urls, uint32_t count) {
    if (!urls || count == 0) return E_INVALIDARG;
    // Noted before the resize: shortening {a, b} to {a} leaves no differing entry for the loop to
    // find. Order counts too, so {b, a} in place of {a, b} is a change.
    bool changed = m_trackers.size() != count;
    m_trackers.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string url = os::BstrToString(urls[i]);
        if (url == m_trackers[i]) continue;
        m_trackers[i] = std::move(url);
        changed = true;
    }
    CTaskBasic* basic = GetTaskBasic();
    IBtTaskServices* services = GetBtServices();
    // The new list is already in memory here; without services it is neither stored nor announced.
    if (!changed || !services) return S_OK;
    CBtTaskExtra* extra = GetBtExtra();
    // A missing extra counts as persistent. A task that is not persistent skips the stored update
    // but still fires the event below.
    if (basic && (!extra || extra->IsPersistent())) {
        (void)SubmitTaskUpdate(GetTaskMgr()->GetCommandExecutor(), [&](auto& c) {
            return c.UpdateBtTaskTracker(basic->GetTaskId(), m_trackers);
        });
    }
    services->FireBtTaskEvent(BtTaskEvent::TrackerUrlChanged, Self());
    return S_OK;
}

HRESULT CBtTask::GetTrackerUrl(os::BSTR** ppUrls, uint32_t* pCount) {
    if (!ppUrls || *ppUrls || !pCount) return E_INVALIDARG;
    // One slot at least: calloc of zero elements may return null, which would look like lack of
    // memory for an empty list.
    auto* array = static_cast<os::BSTR*>(
        std::calloc(std::max<size_t>(1, m_trackers.size()), sizeof(os::BSTR)));
    if (!array) return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_trackers.size(); ++i) array[i] = os::SysAllocString(m_trackers[i]);
    *ppUrls = array;
    *pCount = static_cast<uint32_t>(m_trackers.size());
    return S_OK;
}

// The count must be the one GetTrackerUrl returned: a smaller one leaks strings, a larger one
// reads past the array.
HRESULT CBtTask::ReleaseTrackerUrl(os::BSTR* urls, uint32_t count) {
    if (!urls) return S_OK;
    for (uint32_t i = 0; i < count; ++i) os::SysFreeString(urls[i]);
    std::free(urls);
    return S_OK;
}

HRESULT CBtTask::SetDisplayName(os::BSTR name) {
    if (!name) return E_INVALIDARG;
    std::u16string text = os::BstrToString(name);
    if (text == m_record.displayName) return S_OK;
    m_record.displayName = std::move(text);
    CTaskBasic* basic = GetTaskBasic();
    CBtTaskExtra* extra = GetBtExtra();
    IBtTaskServices* services = GetBtServices();
    // The name stays in the record on this early return. Unlike SetTrackerUrl, a task that is not
    // persistent gets no event either.
    if (!services || !basic || (extra && !extra->IsPersistent())) return S_OK;
    (void)SubmitTaskUpdate(GetTaskMgr()->GetCommandExecutor(), [&](auto& c) {
        return c.UpdateBtTaskDisplayName(basic->GetTaskId(), m_record.displayName);
    });
    services->FireBtTaskEvent(BtTaskEvent::DisplayNameChanged, Self());
    return S_OK;
}

HRESULT CBtTask::GetDisplayName(os::BSTR* pName) {
    if (!pName) return E_INVALIDARG;
    return CopyOut(m_record.displayName, pName);
}

// Internal operations.

HRESULT CBtTask::CreateExtra() {
    os::ComPtr<CBtTaskExtra> extra;
    // The local reference ends here; the task itself keeps the extra, and GetBtExtra finds it.
    return CBtTaskExtra::CreateForTask(this, {GetTaskMgr(), m_services}, &extra);
}

// Carries over the torrent, display name, trackers, file table and services, but no basic, extra,
// save path or engine task. No task manager is set, so GetBtServices answers null until the copy
// has one. The caller owns the one reference returned.
HRESULT CBtTask::CreateCopy(ITask** ppCopy) {
    if (!ppCopy) return E_INVALIDARG;
    os::ComPtr<CBtTask> copy = os::ComObject<CBtTask>::Create();
    if (!copy) return E_OUTOFMEMORY;
    copy->m_record.seedFile = m_record.seedFile;
    copy->m_record.displayName = m_record.displayName;
    copy->m_trackers = m_trackers;
    copy->m_files = m_files;
    copy->m_services = m_services;
    *ppCopy = static_cast<ITask*>(copy.Detach());
    return S_OK;
}

void CBtTask::OnEngineTaskDeleted() {
    CTaskT::OnEngineTaskDeleted();
    // A request still outstanding goes with its engine task.
    if (m_request != kNoRequest)
        (void)CallEngine<&EngineFunctionTable::release_opt_result>(m_request);
    // Reset so that a second call can't release the same request, nor a later engine task inherit
    // it.
    m_request = kNoRequest;
}

// Both paths are sent as folders ending in a slash: "/data/film" becomes "/data/film/". The result
// is S_OK whatever the notification does.
HRESULT CBtTask::NotifyHubMoved(const std::u16string& oldPath, const std::u16string& newPath) {
    const auto folder = [](std::u16string path) {
        if (path.empty() || path.back() != u'/') path += u'/';
        return path;
    };
    NotifyBtHubMoved(folder(oldPath), m_record.seedFile, folder(newPath));
    return S_OK;
}

}  // namespace ZkTorvane
