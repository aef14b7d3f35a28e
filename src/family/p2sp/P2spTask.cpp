/*
 * Keeps a P2SP task's record, its engine task and its stored columns in step. A change normally
 * goes through a set-if-changed setter on the record, and what changed is then written through the
 * update sink, if the task has one. A URL change asks the engine first, while a name is stored
 * first and told to the engine afterwards. The engine's word on the temporary file and the traits
 * worked out from the URL are cached, so code that changes the URL has to go through UpdateUrl.
 * Methods run on the thread that m_thread checks.
 */
#include "family/p2sp/P2spTask.h"

#include <cstring>
#include <memory>

#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spEngineCalls.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "family/p2sp/P2spUrl.h"
#include "foundation/PathUtil.h"
#include "foundation/StoreIfChanged.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/links/UrlQuery.h"
#include "platform/file/File.h"
#include "platform/text/BstrOut.h"
#include "storage/task/TaskCreateCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskInsertValues.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

namespace {

using zk::win32::StoreIfChanged;

// set_origin_resource_type for origin links that ask for less CDN.
constexpr uint32_t kReducedCdnOriginType = 105;

}  // namespace

CP2spTask::CP2spTask(IP2spTaskServices* manager)
    : CTaskInterfacesT(&m_record), m_services(manager) {}

HRESULT CP2spTask::CreateForBasic(CTaskBasic* basic, IP2spTaskServices* manager,
                                  CP2spTask** ppTask) {
    // Both failures below come before the first change to basic, so a failed call leaves basic as
    // it was, with *ppTask null.
    if (!basic || !ppTask) return E_INVALIDARG;
    *ppTask = nullptr;
    if (!CDownloadInterface::IsLoaded()) return E_FAIL;
    os::ComPtr<CP2spTask> task = os::ComObject<CP2spTask>::Create(manager);
    if (!task) return E_FAIL;
    basic->SetType(1);
    task->SetTaskBasic(basic);
    task->SetTaskMgr(manager ? manager->GetTaskServices() : nullptr);
    // The local ComPtr lets go on return, so this link keeps the task alive. The pointer in
    // *ppTask carries no reference of its own, and the caller must not release it.
    basic->SetTaskObject(task.Get());
    *ppTask = task.Get();  // held by the basic
    return S_OK;
}

// ITaskScriptOperations.

HRESULT CP2spTask::GetStatusDetail(ITaskStatusDetail** ppDetail) {
    ZK_ASSERT_THREAD(m_thread);
    // The caller must pass a pointer that is already null; a non-null one is refused rather than
    // overwritten, which would lose its reference.
    if (!ppDetail || *ppDetail) return E_INVALIDARG;
    // Creates the detail on first use, so a task without one still answers.
    HRESULT hr = EnsureStatusDetail();
    if (FAILED(hr)) return hr;
    *ppDetail = os::ComPtr<ITaskStatusDetail>(GetStatusDetailObject()).Detach();
    return S_OK;
}

// Runs after the record has taken the new folder: the old path is built from oldFolder and the new
// one from m_record.savePath. The engine hears of the move just for a succeeded task, and its
// refusal is ignored.
void CP2spTask::OnSavePathChanged(const std::u16string& oldFolder) {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = GetTaskBasic();
    if (basic && basic->GetStatusValue() == TS_Succeeded)
        (void)NotifyHubMoved(oldFolder + m_record.name, m_record.savePath + m_record.name);
}

HRESULT CP2spTask::IsContinuable() {
    ZK_ASSERT_THREAD(m_thread);
    // An unknown answer counts as not continuable, the same as a definite "none".
    return TestTempFile() == TempFileAnswer::Exists ? S_OK : S_FALSE;
}

// IP2spTask.

HRESULT CP2spTask::GetCid(uint8_t* pCid) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCid) return E_INVALIDARG;
    // The flag decides, not the bytes: UpdateId leaves the old id in place when it clears the
    // flag. Without the flag the caller's buffer stays untouched; with it, the buffer must hold
    // CHashId20::kSize bytes.
    if (!(m_record.p2spFlags & kP2spCidValid)) return kIdNotReceived;
    std::memcpy(pCid, m_record.cid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CP2spTask::GetGcid(uint8_t* pGcid) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pGcid) return E_INVALIDARG;
    if (!(m_record.p2spFlags & kP2spGcidValid)) return kIdNotReceived;
    std::memcpy(pGcid, m_record.gcid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CP2spTask::SetFileNameFixed(bool fixed) {
    ZK_ASSERT_THREAD(m_thread);
    // The record changes first, so a task without a manager still keeps the flag in memory. An
    // unchanged flag causes no column write.
    if (!UpdateP2spFlag(kP2spFileNameFixed, fixed) || !GetTaskMgr()) return S_OK;
    if (IP2spTaskUpdateSink* sink = PersistentP2spSink())
        (void)sink->UpdateFileNameFixed(TaskId(), fixed);
    return S_OK;
}

HRESULT CP2spTask::IsFileNameFixed() {
    ZK_ASSERT_THREAD(m_thread);
    return (m_record.p2spFlags & kP2spFileNameFixed) ? S_OK : S_FALSE;
}

HRESULT CP2spTask::SetFileName(const char16_t* name, bool complete, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    if (!name) return E_INVALIDARG;
    // FullFilePath answers an empty path for a stored name that fails this same test, so such a
    // name is turned away before it reaches the record.
    if (!zk::win32::IsSinglePathComponent(name)) return E_INVALIDARG;
    // A fixed name yields only to force; the flag itself stays set after a forced change.
    if (!force && (m_record.p2spFlags & kP2spFileNameFixed)) return kFileNameFixed;
    if (!GetTaskMgr()) return S_FALSE;
    const uint32_t type = complete ? kNamingTypeCompleteFileName : kNamingTypeFileName;
    // The type has to be in the record before TellEngineName below, which picks the engine call by
    // it.
    if (UpdateNamingType(type)) {
        if (IP2spTaskUpdateSink* sink = PersistentP2spSink())
            (void)sink->UpdateNamingType(TaskId(), type);
    }
    // Only an exact S_OK goes on to the engine; another success code is returned without telling
    // it.
    const HRESULT hr = SetName(name);
    // The engine's refusal leaves the stored name; the next engine task gets it.
    if (hr == S_OK) (void)TellEngineName();
    return hr;
}

// IP2spTaskUrl.

HRESULT CP2spTask::GetUrl(os::BSTR* pUrl, uint32_t* pCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    // The code page is written after the text has been copied, so a failed copy leaves *pCodePage
    // alone.
    HRESULT hr = os::CopyToBstrOut(m_record.url, pUrl);
    if (FAILED(hr)) return hr;
    if (pCodePage) *pCodePage = m_record.urlCodePage;
    return S_OK;
}

HRESULT CP2spTask::GetReferenceUrl(os::BSTR* pUrl, uint32_t* pCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = os::CopyToBstrOut(m_record.referenceUrl, pUrl);
    if (FAILED(hr)) return hr;
    if (pCodePage) *pCodePage = m_record.referenceUrlCodePage;
    return S_OK;
}

// Changes the URL in the engine's data file first and in the record second. A refusal by the
// engine therefore leaves the record, the columns and the listeners as they were.
HRESULT CP2spTask::ChangeUrl(const char16_t* url, const char16_t* referenceUrl,
                             uint32_t urlCodePage, uint32_t referenceCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url) return E_INVALIDARG;
    // A null reference URL means none: it replaces a stored one with an empty text.
    const std::u16string reference = referenceUrl ? referenceUrl : u"";
    const DecodedP2spUrl decoded = DecodeP2spUrl(url, urlCodePage);
    const std::u16string path = FullFilePath();
    if (decoded.text.empty() || path.empty()) return E_FAIL;
    // Any non-zero answer stops the change, a pending one included.
    if (UpdateDataFile(path, decoded.text, decoded.codePage, reference, referenceCodePage) != 0)
        return E_FAIL;
    // The bitwise OR is deliberate in effect: all four setters run. With || the first change would
    // skip the others, and a new URL would be stored with its old code page.
    const int changed = UpdateUrl(decoded.text) | UpdateUrlCodePage(decoded.codePage) |
                        UpdateReferenceUrl(reference) |
                        UpdateReferenceUrlCodePage(referenceCodePage);
    IP2spTaskServices* services = Services();
    // The same four values again succeed without a column write or an event.
    if (!changed || !services) return S_OK;
    // Writes the record's values rather than the arguments, because UpdateUrl may have normalised
    // the URL.
    if (IP2spTaskUpdateSink* sink = PersistentP2spSink())
        (void)sink->UpdateUrl(TaskId(), m_record.url.c_str(), m_record.referenceUrl.c_str(),
                              m_record.urlCodePage, m_record.referenceUrlCodePage);
    services->FireUrlChanged(this);
    return S_OK;
}

// ITask internal operations.

HRESULT CP2spTask::CreateExtra() {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CP2spTaskExtra> extra;
    return CP2spTaskExtra::CreateForTask(this, m_services, &extra);
}

HRESULT CP2spTask::CreateSaveCommand() {
    ZK_ASSERT_THREAD(m_thread);
    IP2spTaskServices* services = Services();
    // A non-null answer also means the task still has its manager, which the next line relies on.
    if (!services) return E_FAIL;
    CCommandProcessor* executor = services->GetTaskServices()->GetCommandExecutor();
    if (!executor) return E_FAIL;
    TaskBaseInsertValues base;
    FillTaskBaseInsertValues(*this, &base);
    // The command owns the gathered values and is itself handed over to the executor, so neither
    // may be used here after its move.
    auto command = std::make_unique<CP2spTaskSaveCommand>();
    HRESULT hr = command->BuildP2spTaskInsert(this, std::move(base));
    if (FAILED(hr)) return hr;
    hr = executor->Submit(std::move(command));
    // Folds other success codes into S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Adds the engine's part to the common reset: the current engine task is told the name again and,
// for certain origin links, a different origin resource type.
void CP2spTask::ResetTransferSizes() {
    ZK_ASSERT_THREAD(m_thread);
    CTaskT::ResetTransferSizes();
    (void)TellEngineName();
    const int32_t engineTask = GetEngineTask();
    if (engineTask == NoEngineTask) return;
    // The query is read from the decoded URL, since a private link's stored text need not show it.
    CUrlQueryParser query(DecodedUrl(nullptr));
    (void)query.Parse();
    // Both values must match: srcid 7 with a reduce-CDN value of 0 leaves the type alone.
    if (query.GetSrcid() == 7 && query.GetReduceCdn() == 1)
        (void)CallEngine<&EngineFunctionTable::set_origin_resource_type>(engineTask,
                                                                         kReducedCdnOriginType);
}

// Lets the engine delete its temporary file, or deletes the file on disk when the engine knows of
// no temporary one.
void CP2spTask::DeleteDataFiles() {
    ZK_ASSERT_THREAD(m_thread);
    // Without this flag the task has not created a file, so one found at the path may belong to
    // somebody else.
    if (!(m_record.flags & kTaskRecordFileCreated)) return;
    const std::u16string path = FullFilePath();
    switch (TestTempFile()) {
        case TempFileAnswer::Exists:
            (void)DeleteTempFile(path);
            return;
        case TempFileAnswer::None:
            (void)os::DeleteFile(path);
            return;
        case TempFileAnswer::Unknown:
            // Without the engine's answer nothing is known to be the task's.
            return;
    }
}

int CP2spTask::SkipsBlockRefresh() {
    ZK_ASSERT_THREAD(m_thread);
    return GetUrlTraits().skipsBlockRefresh ? 1 : 0;
}

const CP2spTask::UrlTraits& CP2spTask::GetUrlTraits() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_urlTraits.known) {
        // The two traits read different texts: this one the stored URL, the next one the decoded
        // URL.
        m_urlTraits.skipsBlockRefresh = UrlSkipsBlockRefresh(m_record.url) != 0;
        m_urlTraits.rtsp = IsRtspUrl(DecodedUrl(nullptr));
        m_urlTraits.known = true;
    }
    return m_urlTraits;
}

void CP2spTask::OnUrlChanged() {
    ZK_ASSERT_THREAD(m_thread);
    // Resets known as well, so the next GetUrlTraits works both out again. The reference it
    // returned earlier refers to this same member and sees the reset.
    m_urlTraits = {};
}

void CP2spTask::SyncStatusDetailFlags() {
    ZK_ASSERT_THREAD(m_thread);
    SyncStatusDetailFromRecord();
    // Without a detail there is nothing to fill; EnsureStatusDetail calls this method again once
    // one exists.
    CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
    if (!detail) return;
    const uint32_t flags = m_record.p2spFlags;
    detail->SetFlag(kP2spDetailOriginUsed, flags & kP2spOriginResourceUsed);
    detail->SetFlag(kP2spDetailOriginSupportsRange, flags & kP2spOriginSupportsRange);
    detail->SetFlag(kP2spDetailCidReceived, flags & kP2spCidValid);
    detail->SetFlag(kP2spDetailGcidReceived, flags & kP2spGcidValid);
}

// Copies what describes the download: URLs, code pages, naming type and two flags. The ids, name
// and folder are not carried over, and the copy gets no basic or task manager here. The caller
// receives the one reference, through Detach.
HRESULT CP2spTask::CreateCopy(ITask** ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCopy || *ppCopy) return E_INVALIDARG;
    os::ComPtr<CP2spTask> copy = os::ComObject<CP2spTask>::Create(m_services);
    if (!copy) return E_OUTOFMEMORY;
    CP2spTaskRecord& record = copy->m_record;
    record.referenceUrl = m_record.referenceUrl;
    record.referenceUrlCodePage = m_record.referenceUrlCodePage;
    (void)copy->UpdateUrl(m_record.url);
    record.urlCodePage = m_record.urlCodePage;
    (void)copy->UpdateP2spFlag(kP2spOriginSupportsRange,
                               m_record.p2spFlags & kP2spOriginSupportsRange);
    record.namingType = m_record.namingType;
    (void)copy->UpdateP2spFlag(kP2spFileNameFixed, m_record.p2spFlags & kP2spFileNameFixed);
    *ppCopy = static_cast<ITask*>(copy.Detach());
    return S_OK;
}

HRESULT CP2spTask::NotifyHubMoved(const std::u16string& oldPath, const std::u16string& newPath) {
    ZK_ASSERT_THREAD(m_thread);
    return NotifyEngineHubMoved(oldPath, newPath) == 0 ? S_OK : E_FAIL;
}

void CP2spTask::PollFileOperatorResources() {
    ZK_ASSERT_THREAD(m_thread);
    CP2spTaskExtra* extra = GetP2spExtra();
    CTaskBasic* basic = GetTaskBasic();
    if (GetEngineTask() == NoEngineTask || !extra || !basic) return;
    // The statuses listed have no resources to poll; any other status goes on to the file
    // operator.
    switch (basic->GetStatusValue()) {
        case TS_StopPending:
        case TS_Stopped:
        case TS_StartPending:
        case TS_StartWaiting:
        case TS_Succeeded:
        case TS_Failed:
            return;
        default:
            break;
    }
    if (CTaskFileOperator* fileOperator = extra->GetFileOperatorObject()) {
        fileOperator->PollMemberResourceInfo();
        fileOperator->RefreshMemberResources();
    }
}

// The P2SP data.

CP2spTaskExtra* CP2spTask::GetP2spExtra() const {
    ZK_ASSERT_THREAD(m_thread);
    // The cast is unchecked and relies on CreateExtra having made the extra as a CP2spTaskExtra.
    // Null stays null.
    return static_cast<CP2spTaskExtra*>(GetExtraCore());
}

CP2spTaskStatusDetail* CP2spTask::GetP2spStatusDetail() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskStatusDetail* detail = GetStatusDetailObject();
    return detail ? static_cast<CP2spTaskStatusDetail*>(detail) : nullptr;
}

uint32_t CP2spTask::UsingResourceCount() const {
    ZK_ASSERT_THREAD(m_thread);
    // Stays 0 when the task has no status detail.
    uint32_t count = 0;
    if (CP2spTaskStatusDetail* detail = GetP2spStatusDetail())
        (void)detail->GetUsingResourceCount(&count);
    return count;
}

HRESULT CP2spTask::EnsureStatusDetail() {
    ZK_ASSERT_THREAD(m_thread);
    if (GetStatusDetailObject()) return S_OK;
    os::ComPtr<CP2spTaskStatusDetail> detail;
    HRESULT hr = CP2spTaskStatusDetail::Create(&detail);
    if (FAILED(hr)) return hr;
    detail->SetTask(this);
    // Linking comes before the sync, which looks the detail up through the task and would find
    // none otherwise.
    SetStatusDetail(detail.Get());
    SyncStatusDetailFlags();
    return S_OK;
}

std::u16string CP2spTask::FullFilePath() const {
    ZK_ASSERT_THREAD(m_thread);
    if (!zk::win32::IsUsableFolder(m_record.savePath) ||
        !zk::win32::IsSinglePathComponent(m_record.name))
        return {};
    // No separator is added, so the stored folder must end in one: "D:\dl\" and "a.zip" give
    // "D:\dl\a.zip", 11 units long. A path of 1024 units passes and one of 1025 comes back empty.
    std::u16string path = m_record.savePath + m_record.name;
    return path.size() <= kMaxP2spFilePath ? path : std::u16string();
}

std::u16string CP2spTask::DecodedUrl(uint32_t* pCodePage) const {
    ZK_ASSERT_THREAD(m_thread);
    DecodedP2spUrl decoded = DecodeP2spUrl(m_record.url, m_record.urlCodePage);
    if (pCodePage) *pCodePage = decoded.codePage;
    // The text is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(decoded.text);
}

// Answers from the cached continuability when it is 1 or 2; any other value sends the question to
// the engine. DeleteDataFiles and IsContinuable both decide by this answer.
TempFileAnswer CP2spTask::TestTempFile() {
    ZK_ASSERT_THREAD(m_thread);
    constexpr uint32_t kExists = 1;
    constexpr uint32_t kNone = 2;
    if (GetContinuability() == kExists) return TempFileAnswer::Exists;
    if (GetContinuability() == kNone) return TempFileAnswer::None;
    const std::u16string path = FullFilePath();
    uint32_t exists = 0;
    // Unknown is not cached, so the next call asks again. The empty path is caught here because
    // IsTempFileExist would report it as a successful "no file".
    if (path.empty() || IsTempFileExist(path, &exists) != 0) return TempFileAnswer::Unknown;
    SetContinuability(exists ? kExists : kNone);
    return exists ? TempFileAnswer::Exists : TempFileAnswer::None;
}

int CP2spTask::UpdateUrl(const std::u16string& url) {
    ZK_ASSERT_THREAD(m_thread);
    // Normalising before the comparison means that two spellings with the same normal form count
    // as no change and keep the cached traits.
    if (!StoreIfChanged(&m_record.url, NormalizeP2spUrl(url))) return 0;
    OnUrlChanged();
    return 1;
}
int CP2spTask::UpdateUrlCodePage(uint32_t codePage) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record.urlCodePage, codePage);
}
int CP2spTask::UpdateReferenceUrl(const std::u16string& url) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record.referenceUrl, url);
}
int CP2spTask::UpdateReferenceUrlCodePage(uint32_t codePage) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record.referenceUrlCodePage, codePage);
}
int CP2spTask::UpdateNamingType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record.namingType, type);
}

namespace {

// Stores an id together with its valid flag and answers 1 when either changed. For example, a
// first id answers 1, the same id again 0, no id 1, and no id again 0.
int UpdateId(CHashId20* stored, uint32_t* flags, uint32_t validFlag,
             const std::optional<CHashId20>& id) {
    if (!id) {
        // Clears the flag alone; the old bytes remain, so readers must test the flag first.
        if (!(*flags & validFlag)) return 0;
        *flags &= ~validFlag;
        return 1;
    }
    // Stored bytes count just while the flag is set. An id equal to leftover bytes is still a
    // change, because it makes them valid again.
    if ((*flags & validFlag) && *stored == *id) return 0;
    *stored = *id;
    *flags |= validFlag;
    return 1;
}

}  // namespace

int CP2spTask::UpdateCid(const std::optional<CHashId20>& cid) {
    ZK_ASSERT_THREAD(m_thread);
    return UpdateId(&m_record.cid, &m_record.p2spFlags, kP2spCidValid, cid);
}
int CP2spTask::UpdateGcid(const std::optional<CHashId20>& gcid) {
    ZK_ASSERT_THREAD(m_thread);
    return UpdateId(&m_record.gcid, &m_record.p2spFlags, kP2spGcidValid, gcid);
}
int CP2spTask::UpdateP2spFlag(uint32_t flag, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    // Changes the given bits and keeps the rest. With flags 5, switching 4 off stores 1 and
    // answers 1; doing it again answers 0.
    return StoreIfChanged(&m_record.p2spFlags,
                          on ? (m_record.p2spFlags | flag) : (m_record.p2spFlags & ~flag));
}

IP2spTaskServices* CP2spTask::Services() const {
    ZK_ASSERT_THREAD(m_thread);
    // m_services keeps its value after the task leaves its manager, so the manager link decides
    // whether it may be used.
    return GetTaskMgr() ? m_services : nullptr;
}

bool CP2spTask::KeepsColumns() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskExtraCore* extra = GetExtraCore();
    // A task whose extra does not exist yet counts as persistent.
    return Services() && (!extra || extra->IsPersistent());
}
ITaskUpdateSink* CP2spTask::PersistentSink() const {
    // KeepsColumns is true only with a manager, since Services() answers null without one; that is
    // why neither sink getter checks its pointer again.
    return KeepsColumns() ? GetTaskMgr()->GetUpdateSink() : nullptr;
}
IP2spTaskUpdateSink* CP2spTask::PersistentP2spSink() const {
    return KeepsColumns() ? Services()->GetP2spUpdateSink() : nullptr;
}

int64_t CP2spTask::TaskId() const {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = GetTaskBasic();
    // -1 stands for a task that has no basic.
    return basic ? basic->GetTaskId() : -1;
}

// Sends the stored name through the call that fits the naming type. Callers therefore have to
// update the record first.
HRESULT CP2spTask::TellEngineName() {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t engineTask = GetEngineTask();
    if (engineTask == NoEngineTask) return S_OK;
    switch (m_record.namingType) {
        case kNamingTypeFileName:
            return SetEngineFileName(engineTask, m_record.name) == 0 ? S_OK : E_FAIL;
        case kNamingTypeCompleteFileName:
            return SetEngineCompleteFileName(engineTask, m_record.name) == 0 ? S_OK : E_FAIL;
        // With another naming type the engine is told nothing, and that counts as success.
        default:
            return S_OK;
    }
}

}  // namespace ZkTorvane
