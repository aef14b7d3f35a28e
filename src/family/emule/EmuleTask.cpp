/*
 * Implements the eD2k task from creation to engine start, insert and unlinking. The creation
 * functions meet in CreateEmuleTask, which builds basic, task and extra, fills the record and
 * registers the task last. On a start, CreateEngineTask chooses between continuing, finishing and
 * starting anew from the file-created flag, the previous status and the continuability answer that
 * IsContinuable stores. The record keeps the link as given, while the engine's task calls get
 * DecodedLink and the folder from ConfigurationPathForEngine.
 */
#include "family/emule/EmuleTask.h"

#include <algorithm>
#include <cstring>

#include "engine/DownloadInterface.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/emule/EmuleTaskExtra.h"
#include "family/emule/EmuleTaskImporterInterfaces.h"
#include "family/emule/EmuleTaskStatusDetail.h"
#include "family/url/ValdrunLink.h"
#include "foundation/PathUtil.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/file/File.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "storage/task/TaskCreateCommand.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskColumnWrite.h"
#include "task/core/TaskCreationCheck.h"
#include "task/core/TaskInsertValues.h"

namespace ZkTorvane {

namespace {

constexpr uint32_t kEmuleTaskType = 3;
// Paths joined for the engine and the file system stay within this many characters.
constexpr size_t kMaxJoinedPath = 1024;

bool EndsInSeparator(const std::u16string& path) {
    return !path.empty() && (path.back() == u'/' || path.back() == u'\\');
}

// The path with exactly one trailing '/'; empty stays empty.
std::u16string WithOneSeparator(std::u16string path) {
    while (EndsInSeparator(path)) path.pop_back();
    // A path of separators alone, such as "//", has been stripped to nothing by now and stays
    // empty, while "D:/a//" becomes "D:/a/".
    return path.empty() ? path : path + u'/';
}

// The slot must hold null on entry, so a string the caller still owns is not overwritten and lost.
// On S_OK the caller owns the new BSTR and frees it.
HRESULT CopyOut(const std::u16string& text, os::BSTR* pText) {
    if (!pText || *pText) return E_INVALIDARG;
    *pText = os::SysAllocString(text);
    return *pText ? S_OK : E_OUTOFMEMORY;
}

// The engine takes each text as a pointer and a 32-bit count of UTF-16 units, without the
// terminator; it is not a byte count.
uint32_t Length(const std::u16string& text) { return static_cast<uint32_t>(text.size()); }

// One text of the importer's result; false when the result does not give it.
bool ReadText(IEmuleTaskImporterResult* result,
              HRESULT (IEmuleTaskImporterResult::*getter)(os::BSTR*), std::u16string* pText) {
    os::BSTR text = nullptr;
    if (FAILED((result->*getter)(&text))) return false;
    *pText = os::BstrToString(text);
    // The getter's string belongs to this function once it is delivered. It is copied first and
    // freed here, so callers deal only with std::u16string.
    os::SysFreeString(text);
    return true;
}

}  // namespace

// The base is constructed before m_emuleRecord, so its constructor may keep this address but must
// not read the record through it.
CEmuleTask::CEmuleTask() : CTaskInterfacesT(&m_emuleRecord) {}

HRESULT CEmuleTask::CreateForBasic(CTaskBasic* basic, ITaskManagerServices* manager,
                                   CEmuleTask** ppTask) {
    if (!basic || !ppTask) return E_INVALIDARG;
    *ppTask = nullptr;
    os::ComPtr<CEmuleTask> task = os::ComObject<CEmuleTask>::Create();
    if (!task) return E_FAIL;
    basic->SetType(kEmuleTaskType);
    // The basic must take the task before the local reference ends at return. After that the raw
    // pointer in *ppTask is valid only as long as the basic keeps the task.
    basic->SetTaskObject(task.Get());
    task->SetTaskBasic(basic);
    task->SetTaskMgr(manager);
    *ppTask = task.Get();
    return S_OK;
}

// ITaskScriptOperations.

HRESULT CEmuleTask::GetStatusDetail(ITaskStatusDetail** ppDetail) {
    if (!ppDetail || *ppDetail) return E_INVALIDARG;
    // Made on first request. EnsureStatusDetail reports no failure itself, so the null check on
    // EmuleDetail is what turns a failed allocation into E_OUTOFMEMORY.
    EnsureStatusDetail();
    CEmuleTaskStatusDetail* detail = EmuleDetail();
    if (!detail) return E_OUTOFMEMORY;
    *ppDetail = os::ComPtr<ITaskStatusDetail>(static_cast<ITaskStatusDetail*>(detail)).Detach();
    return S_OK;
}

// The record already has the new folder when this runs, so only the old one comes as an argument.
// Folder and name are joined as they are, which means both folders must end in a separator:
// "D:/a/" and "x.bin" give "D:/a/x.bin". A task that has not succeeded tells the hub nothing.
void CEmuleTask::OnSavePathChanged(const std::u16string& oldFolder) {
    CTaskBasic* basic = GetTaskBasic();
    if (basic && basic->GetStatusValue() == TS_Succeeded) {
        (void)NotifyHubMoved(oldFolder + m_emuleRecord.name,
                             m_emuleRecord.savePath + m_emuleRecord.name);
    }
}

// The stored continuability is 0 while unanswered, 1 when the engine holds the data and 2 when it
// does not. S_FALSE covers both 0 and 2, so a caller that must tell "no" from "no answer" has to
// read GetContinuability afterwards, as CreateEngineTask does.
HRESULT CEmuleTask::IsContinuable() {
    if (GetContinuability() == 0) {
        const std::u16string link = DecodedLink();
        const std::u16string config = ConfigurationPathForEngine();
        const std::u16string& folder = m_emuleRecord.savePath;
        const std::u16string& name = m_emuleRecord.name;
        uint32_t exists = 0;
        const int32_t answer = CallEngine<&EngineFunctionTable::is_emule_temp_file_exist_u>(
            link.data(), Length(link), folder.data(), Length(folder), config.data(), Length(config),
            name.data(), Length(name), &exists);
        // An engine that cannot answer leaves the question open for the next start.
        if (answer == 0) SetContinuability(exists ? 1 : 2);
    }
    return GetContinuability() == 1 ? S_OK : S_FALSE;
}

HRESULT CEmuleTask::PrepareRename(const std::u16string& newName, std::u16string* pFrom,
                                  std::u16string* pTo) {
    // The engine holds the data file open while it has the task.
    DestroyEngineTask();
    return CTaskT::PrepareRename(newName, pFrom, pTo);
}

// IEmuleTask, IEmuleTaskConfig.

HRESULT CEmuleTask::GetEd2kUrl(os::BSTR* pUrl) { return CopyOut(m_emuleRecord.link, pUrl); }

HRESULT CEmuleTask::GetEd2kUrlInfo(IEd2kUrlInfo** ppInfo) {
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    CEmuleDownloadHelper* helper = GetEmuleDownloadHelperInstance();
    if (!helper) return E_FAIL;
    return helper->ParseEd2kUrl(m_emuleRecord.link.c_str(), ppInfo);
}

HRESULT CEmuleTask::GetReferenceUrl(os::BSTR* pUrl) {
    return CopyOut(m_emuleRecord.referenceUrl, pUrl);
}

HRESULT CEmuleTask::GetCid(uint8_t* pId) {
    if (!pId) return E_INVALIDARG;
    // The valid bit decides, not the content of the id. The caller's buffer must have room for
    // CHashId20::kSize raw bytes, as no length is passed.
    if (!(m_emuleRecord.idFlags & CEmuleTaskRecord::kCidValid)) return kIdNotReceived;
    std::memcpy(pId, m_emuleRecord.cid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CEmuleTask::GetGcid(uint8_t* pId) {
    if (!pId) return E_INVALIDARG;
    if (!(m_emuleRecord.idFlags & CEmuleTaskRecord::kGcidValid)) return kIdNotReceived;
    std::memcpy(pId, m_emuleRecord.gcid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CEmuleTask::SetConfigurationFilePath(os::BSTR path) {
    // The engine writes the task's configuration there.
    if (!path || !zk::win32::IsAbsoluteFolder(path)) return E_INVALIDARG;
    // Normalised before the comparison, so "D:/cfg" and "D:/cfg//" both become "D:/cfg/" and a
    // path that differs only in its trailing separators causes no write.
    std::u16string folder = WithOneSeparator(os::BstrToString(path));
    if (folder == m_emuleRecord.configurationFilePath) return S_OK;
    // The engine finds the task's data by it: a stored task keeps it in its
    // row, written before memory takes it, and a new one gets it with its insert.
    if (PersistentSink()) {
        HRESULT hr =
            SubmitTaskUpdate(GetTaskMgr()->GetCommandExecutor(), [&](CTaskUpdateCommand& command) {
                return command.UpdateEmuleTaskConfigureFilePath(TaskId(), folder.c_str());
            });
        if (FAILED(hr)) return hr;
    }
    m_emuleRecord.configurationFilePath = std::move(folder);
    return S_OK;
}

HRESULT CEmuleTask::GetConfigurationFilePath(os::BSTR* pPath) {
    return CopyOut(m_emuleRecord.configurationFilePath, pPath);
}

// ITask family operations.

HRESULT CEmuleTask::CreateEngineTask(int32_t* pEngineTaskId) {
    // A given engine task is not continued here.
    DropGivenEngineTask(pEngineTaskId);
    CEmuleTaskExtra* extra = EmuleExtra();
    if (!extra) return kExtraNotLoaded;
    const std::u16string link = DecodedLink();
    const std::u16string config = ConfigurationPathForEngine();
    const std::u16string& folder = m_emuleRecord.savePath;
    const std::u16string& name = m_emuleRecord.name;
    const std::u16string& description = m_emuleRecord.description;
    const bool fileCreated = (m_emuleRecord.flags & kTaskRecordFileCreated) != 0;
    uint32_t previous = 0;
    (void)extra->GetPreviousStatus(&previous);

    int32_t id = NoEngineTask;
    // Whether the engine said it holds no temporary data: only then may the
    // temporary files be deleted.
    bool engineHasNoData = !fileCreated;
    // A task that was only standing by and never created its file has nothing to continue, so the
    // engine is not asked and engineHasNoData stays true. In every other case the engine's answer
    // replaces that first assumption.
    if (!(previous == TS_StandBy && !fileCreated)) {
        const HRESULT continuable = IsContinuable();
        // Must follow IsContinuable, which fills the value. Only 2 counts as "no data"; 0 means
        // the engine gave no answer and must not lead to a deletion.
        engineHasNoData = GetContinuability() == 2;
        if (continuable == S_OK) {
            const int32_t answer = CallEngine<&EngineFunctionTable::create_continued_emule_task_u>(
                link.data(), Length(link), description.data(), Length(description), folder.data(),
                Length(folder), config.data(), Length(config), name.data(), Length(name), &id);
            // The engine holds the data but would not continue it: starting anew
            // would throw it away, so the start fails and the data stays.
            if (answer != 0) return E_FAIL;
        }
    }
    HRESULT result = S_OK;
    // Reached when nothing was continued although the task had created its file. A finished file
    // completes the task, an unclear engine answer fails the start, and a clear "no data" lets the
    // leftovers be deleted and the download begin again.
    if (id == NoEngineTask && fileCreated) {
        const std::u16string path = folder + name;
        // A file under its final name is taken as the whole download; until success
        // GetDownloadFileList in the extra reports the name with a suffix. A joined path of more
        // than 1024 characters is treated as not found.
        if (path.size() <= kMaxJoinedPath && os::FileExists(path)) {
            // S_OK here comes without an engine task: nothing is adopted, so a caller must not
            // read S_OK as proof that one exists.
            OnSucceeded();
            return S_OK;
        }
        // The engine could not say whether it holds the data: keep it.
        if (!engineHasNoData) return E_FAIL;
        // Tells the caller that the earlier progress is gone. It is returned only if the creation
        // below succeeds; a failure there answers E_FAIL instead.
        result = kEngineTaskCreatedAnew;
        (void)CallEngine<&EngineFunctionTable::delete_emule_temp_files_u>(
            link.data(), Length(link), folder.data(), Length(folder), config.data(), Length(config),
            name.data(), Length(name));
    }
    if (id == NoEngineTask) {
        const int32_t answer = CallEngine<&EngineFunctionTable::create_new_emule_task_u>(
            link.data(), Length(link), description.data(), Length(description), folder.data(),
            Length(folder), config.data(), Length(config), name.data(), Length(name), &id);
        if (answer != 0) {
            // A pending answer also ends in E_FAIL, but the status stays as it is and no creation
            // error is noted. Any other non-zero answer marks the task as failed.
            if (answer != EngineResultPending) {
                // Keeps this object alive to the end of the block, even if the status change makes
                // other holders release the task.
                os::ComPtr<ITask> self(static_cast<ITask*>(this));
                NoteEngineCreationAnswer(answer);
                if (CTaskBasic* basic = GetTaskBasic()) basic->SetStatus(TS_Failed);
                DestroyEngineTask();
            }
            return E_FAIL;
        }
    }
    EnsureStatusDetail();
    AdoptEngineTask(id);
    return result;
}

HRESULT CEmuleTask::CreateExtra() {
    os::ComPtr<CEmuleTaskExtra> extra;
    // The local reference may go at return, because CreateForTask has already linked the extra to
    // this task through SetExtra.
    return CEmuleTaskExtra::CreateForTask(this, GetTaskMgr(), &extra);
}

HRESULT CEmuleTask::CreateSaveCommand() {
    ITaskManagerServices* manager = GetTaskMgr();
    CCommandProcessor* executor = manager ? manager->GetCommandExecutor() : nullptr;
    if (!executor) return E_FAIL;
    TaskBaseInsertValues base;
    FillTaskBaseInsertValues(*this, &base);
    auto command = std::make_unique<CEmuleTaskSaveCommand>();
    HRESULT hr = command->BuildEmuleTaskInsert(this, std::move(base));
    if (FAILED(hr)) return hr;
    hr = executor->Submit(std::move(command));
    // E_PENDING is a failure code by its sign bit, yet here it means the insert was queued. It is
    // therefore reported as S_OK, and the outcome arrives later in OnInsertCompleted.
    return (FAILED(hr) && hr != E_PENDING) ? hr : S_OK;
}

// The status detail holds its own copy of this state, so a change to the record's flags has to be
// followed by this call, as CreateImportedEmuleTask does. Without an eD2k detail the two id flags
// are skipped.
void CEmuleTask::SyncStatusDetailFlags() {
    SyncStatusDetailFromRecord();
    CEmuleTaskStatusDetail* detail = EmuleDetail();
    if (!detail) return;
    detail->SetCidReceived(m_emuleRecord.idFlags & CEmuleTaskRecord::kCidValid);
    detail->SetGcidReceived(m_emuleRecord.idFlags & CEmuleTaskRecord::kGcidValid);
}

// Copies only what identifies the download. The CID, the GCID and their valid bits are left out,
// so the copy answers kIdNotReceived until it gets ids of its own. No basic, extra or task manager
// is linked here.
HRESULT CEmuleTask::CreateCopy(ITask** ppCopy) {
    if (!ppCopy || *ppCopy) return E_INVALIDARG;
    os::ComPtr<CEmuleTask> copy = os::ComObject<CEmuleTask>::Create();
    if (!copy) return E_OUTOFMEMORY;
    CEmuleTaskRecord& record = copy->m_emuleRecord;
    record.link = m_emuleRecord.link;
    record.referenceUrl = m_emuleRecord.referenceUrl;
    record.fileHash = m_emuleRecord.fileHash;
    record.configurationFilePath = m_emuleRecord.configurationFilePath;
    *ppCopy = os::ComPtr<ITask>(static_cast<ITask*>(copy.Get())).Detach();
    return S_OK;
}

HRESULT CEmuleTask::NotifyHubMoved(const std::u16string& oldPath, const std::u16string& newPath) {
    const int32_t answer = CallEngine<&EngineFunctionTable::notify_hub_moved_u>(
        oldPath.data(), Length(oldPath), newPath.data(), Length(newPath));
    return answer == 0 ? S_OK : E_FAIL;
}

void CEmuleTask::PollFileOperatorResources() {
    CTaskBasic* basic = GetTaskBasic();
    CEmuleTaskExtra* extra = EmuleExtra();
    if (GetEngineTask() == NoEngineTask || !basic || !extra) return;
    // Waiting, stopping and finished states have no resources to poll, so the file operator is
    // neither made nor asked. Any status not listed here counts as active.
    switch (basic->GetStatusValue()) {
        case TS_StartWaiting:
        case TS_StartPending:
        case TS_StopPending:
        case TS_Stopped:
        case TS_Succeeded:
        case TS_Failed:
            return;
        default:
            break;
    }
    if (CTaskFileOperator* fileOperator = extra->EnsureFileOperator()) {
        // The poll comes before the refresh, so the members are refreshed after the newest
        // resource information was asked for.
        fileOperator->PollMemberResourceInfo();
        fileOperator->RefreshMemberResources();
    }
}

// IEmuleTaskInsertSource.

CConfigurationStore* CEmuleTask::GetConfigurationStore() {
    return GetTaskMgr() ? GetTaskMgr()->GetConfigurationStore() : nullptr;
}

// The result code is ignored: what matters to the task is whether its rows stayed in storage.
void CEmuleTask::OnInsertCompleted(HRESULT, bool rowsKept) {
    if (!rowsKept) OnInsertNotKept();
}

void CEmuleTask::GetEmuleValues(EmuleTaskInsertValues* pValues) {
    pValues->link = m_emuleRecord.link;
    pValues->referenceUrl = m_emuleRecord.referenceUrl;
    // An id goes into the insert only with its valid bit set; otherwise the field in pValues is
    // left as it came, so an id that was not received is not stored as if it were one.
    if (m_emuleRecord.idFlags & CEmuleTaskRecord::kCidValid) pValues->cid = m_emuleRecord.cid;
    if (m_emuleRecord.idFlags & CEmuleTaskRecord::kGcidValid) pValues->gcid = m_emuleRecord.gcid;
    pValues->fileHash = m_emuleRecord.fileHash;
    pValues->configureFilePath = m_emuleRecord.configurationFilePath;
    if (CEmuleTaskExtra* extra = EmuleExtra()) extra->GetInsertValues(pValues);
}

// Helpers.

std::u16string CEmuleTask::ConfigurationPathForEngine() const {
    // A text of one character, such as "/", counts as not set. With "/" in the record and
    // "D:/cfg/" in the helper, the engine gets "D:/cfg/".
    if (m_emuleRecord.configurationFilePath.size() >= 2) return m_emuleRecord.configurationFilePath;
    if (CEmuleDownloadHelper* helper = GetEmuleDownloadHelperInstance()) {
        if (helper->GetConfigurationPath().size() >= 2) return helper->GetConfigurationPath();
    }
    return m_emuleRecord.savePath;
}

std::u16string CEmuleTask::DecodedLink() const {
    if (!IsValdrunPrivateUrlString(m_emuleRecord.link.c_str())) return m_emuleRecord.link;
    std::u16string decoded;
    uint32_t codePage = 0;
    // A link that looks private but does not decode is passed on as given, which leaves its
    // rejection to the parser or the engine. Nothing is cached, so each call decodes again.
    if (FAILED(DecodeValdrunPrivateUrl(m_emuleRecord.link.c_str(), &decoded, &codePage)))
        return m_emuleRecord.link;
    return decoded;
}

CEmuleTaskExtra* CEmuleTask::EmuleExtra() const {
    // An eD2k task's extra is its family's (CEmuleTaskExtra::CreateForTask and
    // the duplicate of one make it); the refresh asks for it several times a pass.
    return static_cast<CEmuleTaskExtra*>(GetExtraCore());
}

CEmuleTaskStatusDetail* CEmuleTask::EmuleDetail() const {
    // The cast holds only while every detail set on this task is a CEmuleTaskStatusDetail, as
    // EnsureStatusDetail makes it. Null stays null.
    return static_cast<CEmuleTaskStatusDetail*>(GetStatusDetailObject());
}

void CEmuleTask::EnsureStatusDetail() {
    if (GetStatusDetailObject()) return;
    os::ComPtr<CEmuleTaskStatusDetail> detail = os::ComObject<CEmuleTaskStatusDetail>::Create();
    if (!detail) return;
    detail->SetTask(static_cast<ITask*>(this));
    // The detail has to be set before the sync, because SyncStatusDetailFlags finds it through
    // EmuleDetail.
    SetStatusDetail(detail.Get());
    SyncStatusDetailFlags();
}

int64_t CEmuleTask::TaskId() const {
    CTaskBasic* basic = GetTaskBasic();
    return basic ? basic->GetTaskId() : -1;
}

// Creation.

HRESULT CreateEmuleTask(ITaskManagerServices* manager, const EmuleTaskCreation& args,
                        int32_t engineTaskId, ITask** ppTask) {
    // *ppTask must be null on entry and stays null on every failure, since it is written only at
    // the end.
    if (!ppTask || *ppTask || !args.link) return E_INVALIDARG;
    os::ComPtr<CTaskBasic> basic;
    HRESULT hr = CTaskBasic::Create(manager, &basic);
    if (FAILED(hr)) return hr;
    CEmuleTask* task = nullptr;
    // The task manager hears of the task only once it is whole.
    hr = CEmuleTask::CreateForBasic(basic.Get(), nullptr, &task);
    if (FAILED(hr)) return hr;
    os::ComPtr<CEmuleTaskExtra> extra;
    hr = CEmuleTaskExtra::CreateForTask(task, manager, &extra);
    // Whatever fails from here on leaves nothing registered and nothing linked.
    auto fail = [&](HRESULT failure) {
        // Cuts the links between basic, task and extra. The basic may hold the last reference to
        // the task, so the raw task pointer must not be used after this call.
        UnlinkEmuleTask(basic.Get());
        return failure;
    };
    if (FAILED(hr)) return fail(hr);

    CEmuleTaskRecord& record = task->Record();
    record.link = args.link;
    CEmuleDownloadHelper* helper = GetEmuleDownloadHelperInstance();
    if (!helper) return fail(E_FAIL);
    os::ComPtr<IEd2kUrlInfo> info;
    // The parser gets the decoded link while the record keeps the given one. A link that does not
    // parse ends the creation, but an unreadable hash or size does not: the hash then stays as it
    // was and the resource size is not updated.
    hr = helper->ParseEd2kUrl(task->DecodedLink().c_str(), info.Put());
    if (FAILED(hr)) return fail(hr);
    (void)info->GetFileHash(record.fileHash.data());
    uint64_t size = 0;
    if (SUCCEEDED(info->GetFileSize(&size))) task->UpdateResourceSize(size, false);

    // Null skips a field, while an empty text is applied. The import relies on this difference
    // when it passes u"" for the description.
    if (args.description) task->UpdateDescription(args.description);
    if (args.name) task->UpdateName(args.name);
    if (args.savePath) task->UpdateSavePath(args.savePath);
    if (args.configurationPath)
        record.configurationFilePath = WithOneSeparator(args.configurationPath);
    if (args.referenceUrl) record.referenceUrl = args.referenceUrl;
    task->EnsureStatusDetail();
    if (engineTaskId != NoEngineTask) task->AdoptEngineTask(engineTaskId);

    task->SetTaskMgr(manager);
    // This is the reference the caller will receive. If registering fails it is dropped first,
    // while the basic still holds the task, and only then are the links cut.
    os::ComPtr<ITask> handed(static_cast<ITask*>(task));
    hr = task->RegisterNewTask();
    if (FAILED(hr)) {
        handed = nullptr;
        return fail(hr);
    }
    *ppTask = handed.Detach();
    return S_OK;
}

HRESULT CreateNewEmuleTask(ITaskManagerServices* manager, const EmuleTaskCreation& creation,
                           ITask** ppTask) {
    // Has to come first, because the next step builds a string from savePath, which must not be
    // null there.
    HRESULT hr =
        CheckCreationFolderAndName(os::TextView(creation.savePath), os::TextView(creation.name));
    if (FAILED(hr)) return hr;
    std::u16string folder = creation.savePath;
    if (!EndsInSeparator(folder)) folder += u'/';
    EmuleTaskCreation withFolder = creation;
    // withFolder only borrows this buffer, so folder has to live until CreateEmuleTask returns.
    // "D:/a" was completed to "D:/a/"; a path that already ended in a separator is passed
    // unchanged.
    withFolder.savePath = folder.c_str();
    return CreateEmuleTask(manager, withFolder, NoEngineTask, ppTask);
}

HRESULT CreateImportedEmuleTask(ITaskManagerServices* manager, IEmuleTaskImporterResult* result,
                                ITask** ppTask) {
    if (!result || !ppTask || *ppTask) return E_INVALIDARG;
    std::u16string link, dataFile;
    if (!ReadText(result, &IEmuleTaskImporterResult::GetE2kUrl, &link) ||
        !ReadText(result, &IEmuleTaskImporterResult::GetDataFile, &dataFile))
        return E_FAIL;
    // Splits after the last separator of either kind: for "D:/dl/x.bin" cut is 5, which gives the
    // folder "D:/dl/" and the name "x.bin". Without a separator the folder is empty and the whole
    // text is the name.
    const size_t cut = dataFile.find_last_of(u"/\\");
    const std::u16string folder =
        cut == std::u16string::npos ? std::u16string() : dataFile.substr(0, cut + 1);
    const std::u16string name = cut == std::u16string::npos ? dataFile : dataFile.substr(cut + 1);
    // The data file is where the download lies: in a folder of its own name.
    if (!zk::win32::IsAbsoluteFolder(folder.c_str()) || !zk::win32::IsSinglePathComponent(name))
        return E_INVALIDARG;
    std::u16string config;
    if (CEmuleDownloadHelper* helper = GetEmuleDownloadHelperInstance())
        config = helper->GetConfigurationPath();
    // Uses the same limit as ConfigurationPathForEngine, where fewer than two characters mean "not
    // set", but falls back to the module's folder and not to the save path.
    if (config.size() <= 1) zk::win32::GetModuleFolder(&config);
    EmuleTaskCreation args;
    args.link = link.c_str();
    args.referenceUrl = u"";
    args.description = u"";
    args.savePath = folder.c_str();
    args.configurationPath = config.c_str();
    args.name = name.c_str();
    os::ComPtr<ITask> task;
    if (FAILED(CreateEmuleTask(manager, args, NoEngineTask, task.Put()))) return E_FAIL;
    // The data is on disk already.
    auto* emule = static_cast<CEmuleTask*>(static_cast<CTaskT*>(task.Get()));
    // With this flag set, the first CreateEngineTask looks for the existing data, in the engine
    // and then under the final name, before it starts anything new.
    emule->UpdateFileCreated(true);
    emule->SetImported(true);
    emule->SyncStatusDetailFlags();
    *ppTask = task.Detach();
    return S_OK;
}

// The order matters: the extra loses its task first, then the task its extra, and the basic lets
// go of the task last because that may free it. The local reference keeps the extra alive
// meanwhile. A null basic, or one without a task, is left alone.
void UnlinkEmuleTask(CTaskBasic* basic) {
    if (!basic) return;
    CTaskT* task = basic->GetTaskObject();
    if (!task) return;
    os::ComPtr<ITaskExtraCore> extra(task->GetExtraCore());
    if (extra) extra->SetTask(nullptr);
    task->SetExtra(nullptr);
    basic->SetTaskObject(nullptr);
}

}  // namespace ZkTorvane
