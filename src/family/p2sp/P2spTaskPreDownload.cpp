// The pre-download form of a P2SP task: its engine task starts from the URLs
// alone, before folder and name are chosen; ConfirmPreDownload then fixes them
// and goes on, or cancels.
#include <string>

#include "family/p2sp/P2spDownloadHelper.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "family/url/UrlInfoInterfaces.h"
#include "foundation/FileUtil.h"
#include "foundation/KernelResults.h"
#include "foundation/PathUtil.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

namespace {

// The masks of a cancelled pre-download's status-detail events.
constexpr uint32_t kCancelP2spMask = 0x3F;
constexpr uint32_t kCancelCommonMask = 0x6FF;
// Used by ConfirmPreDownload when the task has no extra to ask for its thread count.
constexpr uint32_t kDefaultOriginThreads = 5;

// The name the engine reads from the URL's path; empty when it finds none.
std::u16string DerivedName(const std::u16string& url, uint32_t codePage) {
    // The URL is parsed first and the name is taken from its path alone. Any step that fails gives
    // an empty name, which ProceedPreDownload compares like any other.
    CP2spDownloadHelper* helper = GetP2spDownloadHelperInstance();
    os::ComPtr<IUrlInfo> info;
    if (!helper || FAILED(helper->ParseUrl(url.c_str(), codePage, info.Put())) || !info) return {};
    os::BSTR path = nullptr;
    if (FAILED(info->GetPath(&path))) return {};
    os::BSTR name = nullptr;
    const HRESULT hr = helper->ParseFileNameFromUrlPathEx(path ? path : u"", codePage, &name);
    // The path is no longer needed once the name is parsed. The name is copied into a string
    // before its own BSTR is freed.
    os::SysFreeString(path);
    std::u16string derived = SUCCEEDED(hr) ? os::BstrToString(name) : std::u16string();
    os::SysFreeString(name);
    return derived;
}

}  // namespace

HRESULT CreatePreDownloadP2spTask(IP2spTaskServices* manager, const char16_t* url,
                                  uint32_t urlCodePage, const char16_t* referenceUrl,
                                  uint32_t referenceCodePage, ITask** ppTask) {
    // *ppTask has to be null on entry, so that a reference the caller still holds there is not
    // overwritten.
    if (!ppTask || *ppTask || !url) return E_INVALIDARG;
    P2spTaskCreation values;
    values.url = url;
    values.urlCodePage = urlCodePage;
    values.referenceUrl = referenceUrl;
    values.referenceCodePage = referenceCodePage;
    os::ComPtr<CP2spTask> task;
    HRESULT hr = BuildP2spTask(manager, values, false, &task);
    if (FAILED(hr)) return hr;
    // IsPreDownload reads this mark from the extra. Without it StartPreDownload and
    // ConfirmPreDownload would answer kNotPreDownload.
    task->GetP2spExtra()->SetPreDownload(true);
    *ppTask = static_cast<ITask*>(task.Detach());
    return S_OK;
}

HRESULT CP2spTask::IsPreDownload() {
    ZK_ASSERT_THREAD(m_thread);
    ITaskExtraCore* extra = GetExtraCore();
    // A task without an extra counts as an ordinary one.
    return extra && extra->IsPreDownload() ? S_OK : S_FALSE;
}

HRESULT CP2spTask::CreatePreDownloadEngineTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (IsPreDownload() != S_OK) return kNotPreDownload;
    // An engine task that already exists is kept, so ConfirmPreDownload after StartPreDownload
    // goes on with the same one.
    if (GetEngineTask() != NoEngineTask) return S_OK;
    // A local copy, because DecodedUrl may change the code page along with the URL; the record
    // keeps the page of the URL as stored.
    uint32_t codePage = m_record.urlCodePage;
    const std::u16string url = DecodedUrl(&codePage);
    int32_t engineTask = NoEngineTask;
    const int32_t answer = CallEngine<&EngineFunctionTable::create_predownload_task_u>(
        url.data(), uint32_t(url.size()), codePage, m_record.referenceUrl.data(),
        uint32_t(m_record.referenceUrl.size()), m_record.referenceUrlCodePage, &engineTask);
    if (answer != 0 || url.empty()) return kEngineRefusedSeeding;
    HRESULT hr = EnsureStatusDetail();
    if (FAILED(hr)) return hr;
    AdoptEngineTask(engineTask);
    return S_OK;
}

HRESULT CP2spTask::StartPreDownload() {
    ZK_ASSERT_THREAD(m_thread);
    if (IsPreDownload() != S_OK) return kNotPreDownload;
    // Goes out before the engine is asked for anything, so listeners also hear it when the start
    // then fails.
    if (GetTaskMgr()) GetTaskMgr()->FireTaskPreStarted(this);
    HRESULT hr = CreatePreDownloadEngineTask();
    if (FAILED(hr)) return hr;
    int32_t adopt = NoEngineTask;
    (void)EnsureEngineTask(&adopt);
    const int32_t answer =
        CallEngine<&EngineFunctionTable::start_predownload_task>(GetEngineTask());
    CTaskBasic* basic = GetTaskBasic();
    if (answer == 0) {
        if (basic) basic->SetStatus(TS_StartPending);
        SetLastProgressTick(0);
        return S_OK;
    }
    // A pending answer is still E_FAIL to the caller, but the engine task and the status stay, so
    // another call finds that engine task and only starts it again. Any other refusal is final:
    // the status becomes TS_Failed and the engine task is destroyed.
    if (answer != EngineResultPending) {
        if (basic) basic->SetStatus(TS_Failed);
        DestroyEngineTask();
    }
    return E_FAIL;
}

// The arguments are checked before anything changes. Both branches share the storing of folder,
// name and description, so a cancelled task keeps them too.
HRESULT CP2spTask::ConfirmPreDownload(const char16_t* folder, const char16_t* name,
                                      const char16_t* description, bool proceed) {
    ZK_ASSERT_THREAD(m_thread);
    if (!folder || !description) return E_INVALIDARG;
    // The folder becomes where the file is written: an empty one would be the
    // root once a separator is appended, a relative one the working directory's.
    // The name may only name a file inside it.
    if (folder[0] != u'/') return E_INVALIDARG;
    // A null or empty name is allowed and leaves the record's name as it is.
    if (name && name[0] && !zk::win32::IsSinglePathComponent(name)) return E_INVALIDARG;
    // Also the guard for ordinary tasks, which get kNotPreDownload here while their record is
    // still unchanged. It makes the engine task if StartPreDownload has not run.
    HRESULT hr = CreatePreDownloadEngineTask();
    if (FAILED(hr)) return hr;
    (void)UpdateSavePath(folder);
    (void)zk::win32::CreateDirectoryTree(m_record.savePath.c_str());
    // Taken before UpdateName: this is the name the task had during the pre-download, not the one
    // passed in. ProceedPreDownload puts it back when the engine goes on naming the file.
    const std::u16string chosenName = m_record.name;
    if (name && name[0]) (void)UpdateName(name);
    (void)UpdateDescription(description);
    CP2spTaskExtra* extra = GetP2spExtra();
    uint32_t threads = kDefaultOriginThreads;
    if (extra) {
        (void)extra->GetOriginResourceThreadCount(&threads);
        // Cleared before the outcome is known, so even if ProceedPreDownload fails the task is an
        // ordinary one from here on.
        extra->SetPreDownload(false);
    }
    if (proceed) {
        hr = ProceedPreDownload(chosenName, threads);
        if (FAILED(hr)) return hr;
    } else {
        CancelPreDownload();
    }
    ITaskManagerServices* manager = GetTaskMgr();
    if (manager) {
        ITaskCategoryManager* categories = manager->GetCategoryMgr();
        if (categories && categories->IsInitialized())
            categories->DispatchTaskChange(GetTaskBasic(), kTaskChangeStatus);
    }
    // Only rows that are already in the database are saved again. An uncommitted task, or one
    // whose extra is not persistent, is left alone.
    if ((!extra || extra->IsPersistent()) && m_record.IsCommitted()) (void)CreateSaveCommand();
    return S_OK;
}

void CP2spTask::CancelPreDownload() {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = GetTaskBasic();
    if (basic) (void)basic->StopAsync(nullptr, 0);
    DestroyEngineTask();
    // Set after the stop and the destruction, so TS_Stopped replaces whatever status those two
    // left.
    if (basic) basic->SetStatus(TS_Stopped);
    SetLastProgressTick(0);
    (void)SetDownloadingStartTick(0);
    // The record goes back to a task that has received nothing: times, totals, the created-file
    // flag and both samplers start again at zero.
    m_record.downloadingPeriod = 0;
    m_record.completionTime.Reset();
    m_record.totalReceiveSize = 0;
    m_record.totalReceiveValidSize = 0;
    m_record.totalSendSize = 0;
    (void)UpdateFileCreated(false);
    m_receiveSampler.Reset(0, 0);
    m_sendSampler.Reset(0, 0);
    CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
    // Without a status detail there is nothing to show, so no event is fired either.
    if (!detail) return;
    (void)detail->SetReceiveSize(0, true);
    (void)detail->SetSendSize(0);
    (void)detail->SetTotalReceiveValidSize(0, true);
    SyncStatusDetailFlags();
    IP2spTaskServices* services = Services();
    if (!services) return;
    // Fired last, so that listeners who read the detail find the zeroed sizes and the synced
    // flags.
    services->FireP2spStatusDetailChanged(detail, kCancelP2spMask);
    services->GetTaskServices()->FireTaskStatusDetailChanged(detail, kCancelCommonMask);
}

HRESULT CP2spTask::ProceedPreDownload(const std::u16string& chosenName, uint32_t threads) {
    ZK_ASSERT_THREAD(m_thread);
    // Decides who names the file. With a URL ending in film.mkv and a name of film.mkv that is not
    // fixed, the engine does: it gets a null name of length 0, and an earlier name such as
    // film(1).mkv is put back in the record. With my.mkv, or with the name fixed, the engine gets
    // the record's name.
    const std::u16string derived = DerivedName(m_record.url, m_record.urlCodePage);
    // No name yet is the engine's to give, as at the engine task's creation.
    const bool engineNames = m_record.name.empty() || (!(m_record.p2spFlags & kP2spFileNameFixed) &&
                                                       derived == m_record.name);
    // The engine keeps naming the file as it did during the pre-download.
    if (engineNames && !chosenName.empty()) (void)UpdateName(chosenName);
    const int32_t engineTask = GetEngineTask();
    // These three refer to the record itself, after the name was settled above; the fields must
    // not change until the engine call has returned.
    const std::u16string& description = m_record.description;
    const std::u16string& folder = m_record.savePath;
    const std::u16string& name = m_record.name;
    int32_t answer = CallEngine<&EngineFunctionTable::fix_pre_download_parameter_u>(
        engineTask, description.data(), uint32_t(description.size()), folder.data(),
        uint32_t(folder.size()), threads, engineNames ? nullptr : name.data(),
        engineNames ? 0u : uint32_t(name.size()));
    if (answer == 0) {
        // Applied once the engine has accepted the parameters and before start_task, so the header
        // is set when the download starts.
        if (CP2spTaskExtra* extra = GetP2spExtra()) (void)extra->ApplyOriginRequestHeader();
        // Replaces the first answer, so the check below covers a refusal of either call.
        answer = CallEngine<&EngineFunctionTable::start_task>(engineTask);
    }
    CTaskBasic* basic = GetTaskBasic();
    if (answer != 0) {
        // Pending keeps the engine task and the status, as in StartPreDownload; any other answer
        // is noted, and the task fails and loses its engine task.
        if (answer != EngineResultPending) {
            NoteEngineCreationAnswer(answer);
            if (basic) basic->SetStatus(TS_Failed);
            DestroyEngineTask();
        }
        return E_FAIL;
    }
    // On success only the event is sent; the status of the basic is not set here.
    if (GetTaskMgr() && basic) GetTaskMgr()->FireTaskBasicStatusChanged(basic, TS_PreDownloading);
    return S_OK;
}

void CP2spTask::RestartAfterLostEngineTask() {
    ZK_ASSERT_THREAD(m_thread);
    // A pre-download has to begin again from its URLs through StartPreDownload, which makes a new
    // engine task when none is left. Once ConfirmPreDownload has cleared the mark, the ordinary
    // restart applies.
    if (IsPreDownload() != S_OK) {
        CTaskT::RestartAfterLostEngineTask();
        return;
    }
    (void)StartPreDownload();
}

}  // namespace ZkTorvane
