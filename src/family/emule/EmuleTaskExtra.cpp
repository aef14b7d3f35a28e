/*
 * Keeps the eD2k side of a task's extra: the statistics URL, the part-hash answer, the file
 * operator and the channel information. CreateForTask links it to its task, and EmuleTask finds
 * that task again for the methods that need its record. The file operator is made on first demand
 * by EnsureFileOperator; the stop, reset and refresh steps skip it while there is none. It reaches
 * the task through CFileOperatorOwner, while an asynchronous hash check stores its answer here for
 * IsPartHashValid. All of this belongs to one thread, which m_thread asserts.
 */
#include "family/emule/EmuleTaskExtra.h"

#include <memory>
#include <new>

#include "engine/DownloadInterface.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "family/emule/EmulePartHashCheckRequest.h"
#include "family/emule/EmuleTask.h"
#include "family/url/ValdrunLink.h"
#include "foundation/Verify.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/Clock.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelDetail.h"
#include "task/channel/TaskChannelInfo.h"

namespace ZkTorvane {

namespace {

// The property index IsPropertyVerify always confirms.
constexpr uint32_t kAlwaysVerified = 2;

// The eD2k channel information: a tracked detail's size is the file operator's
// byte count of its resource type.
class CEmuleChannelInfo : public CTaskChannelInfo {
public:
    CEmuleChannelInfo(ITask* task, CEmuleTaskExtra* extra)
        : CTaskChannelInfo(task), m_extra(extra) {}
    void RefreshChannelDetail(CTaskChannelDetail* detail) override {
        // Takes the operator only if it exists, so a refresh does not create one. Without it the
        // detail keeps its last size.
        CTaskFileOperator* fileOperator = m_extra->GetFileOperatorObject();
        if (!fileOperator) return;
        uint32_t type = 0;
        (void)detail->GetResourceType(&type);
        detail->UpdateDownloadSize(fileOperator->GetResourceTypeBytes(type), os::TickCount());
    }

private:
    CEmuleTaskExtra* m_extra;  // owns this object; reached only until it cuts this
};

// S_FALSE is a success code, so callers have to compare with S_OK; SUCCEEDED would be true for
// both answers.
HRESULT IsSet(bool value) { return value ? S_OK : S_FALSE; }

}  // namespace

CEmuleTaskExtra::~CEmuleTaskExtra() {
    ZK_ASSERT_THREAD(m_thread);
    // The operator is held as a raw pointer that owns one reference, taken over in
    // EnsureFileOperator. It is given back here once.
    if (m_fileOperator) m_fileOperator->InternalRelease();
}

HRESULT CEmuleTaskExtra::CreateForTask(CEmuleTask* task, ITaskManagerServices* manager,
                                       os::ComPtr<CEmuleTaskExtra>* pExtra) {
    if (!task || !pExtra) return E_INVALIDARG;
    os::ComPtr<CEmuleTaskExtra> extra = os::ComObject<CEmuleTaskExtra>::Create();
    if (!extra || FAILED(extra->CreateDataObject())) return E_FAIL;
    // Linked only after the data object exists, so a failed creation leaves the task without a
    // half-made extra.
    task->SetExtra(extra.Get());
    extra->SetTask(static_cast<ITask*>(task));
    extra->SetTaskMgr(manager);
    *pExtra = std::move(extra);
    return S_OK;
}

// IEmuleTaskExtra.

void CEmuleTaskExtra::OnStatisticsReferenceUrlChanged() {
    ZK_ASSERT_THREAD(m_thread);
    if (CEmuleTask* task = EmuleTask())
        GetTaskMgr()->FireEmuleTaskExtraPropertyChanged(task,
                                                        kEmuleExtraPropertyStatisticsReferenceUrl);
}

HRESULT CEmuleTaskExtra::GetStatisticsReferenceUrl(os::BSTR* pUrl) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pUrl || *pUrl) return E_INVALIDARG;
    *pUrl = os::SysAllocString(m_record.statisticsReferenceUrl);
    return *pUrl ? S_OK : E_OUTOFMEMORY;
}

HRESULT CEmuleTaskExtra::GetFileOperator(ITaskFileOperator** ppOperator) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppOperator || *ppOperator) return E_INVALIDARG;
    CTaskFileOperator* fileOperator = EnsureFileOperator();
    if (!fileOperator) return E_OUTOFMEMORY;
    // QueryInterface gives the caller a reference of its own; the extra keeps the one it holds.
    return fileOperator->QueryInterface(ITaskFileOperator::kIid,
                                        reinterpret_cast<void**>(ppOperator));
}

// IEmulePartHashCheck.

HRESULT CEmuleTaskExtra::CheckPartHashAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = GetCommandExecutor();
    if (!GetTaskMgr() || !executor) return E_FAIL;
    auto request = std::make_unique<CEmulePartHashCheckRequest>();
    HRESULT hr = request->Bind(this);
    if (FAILED(hr)) return hr;
    hr = request->SetCallback(callback, static_cast<IEmulePartHashCheck*>(this), cookie);
    if (FAILED(hr)) return hr;
    // The request has bound this extra, which keeps it alive until the request is gone. Ownership
    // moves to the executor here, so request must not be used afterwards. E_PENDING means
    // accepted, and the answer itself comes through the callback.
    hr = executor->Submit(std::move(request));
    return (SUCCEEDED(hr) || hr == E_PENDING) ? S_OK : hr;
}

HRESULT CEmuleTaskExtra::IsPartHashValid() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(m_partHashValid != 0);
}

// Side interfaces.

HRESULT CEmuleTaskExtra::GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppFiles || *ppFiles || !pCount) return E_INVALIDARG;
    CEmuleTask* task = EmuleTask();
    // Before the file is created there is nothing to list: S_FALSE, with both outputs untouched.
    if (!task || !(task->Record().flags & kTaskRecordFileCreated)) return S_FALSE;
    CTaskBasic* basic = TaskBasic();
    std::u16string name = task->Record().name;
    // Until the task has succeeded the data lies under a longer name: "a.avi" is listed as
    // "a.avi.emule.vd". A missing basic counts as not finished.
    if (!basic || basic->GetStatusValue() != TS_Succeeded) name += u".emule.vd";
    // On success the caller takes over both the array and the string in it. The outputs are set
    // only after both allocations worked, so a failure leaves nothing to free.
    auto* files = new (std::nothrow) os::BSTR[1];
    if (!files) return E_OUTOFMEMORY;
    files[0] = os::SysAllocString(name);
    if (!files[0]) {
        delete[] files;
        return E_OUTOFMEMORY;
    }
    *ppFiles = files;
    *pCount = 1;
    return S_OK;
}

// Index 34 is confirmed just as 2 is, since 34 % 32 = 2; any other index follows its option bit.
// The first argument has no effect.
HRESULT CEmuleTaskExtra::IsPropertyVerify(uint32_t, uint32_t index) {
    ZK_ASSERT_THREAD(m_thread);
    // The index counts mod 32, as the option word keeps it.
    if (index % 32 == kAlwaysVerified) return S_OK;
    return IsSet(IsOptionBitSet(index));
}

// ITaskExtra family operations.

HRESULT CEmuleTaskExtra::ApplySettingsToEngine() {
    ZK_ASSERT_THREAD(m_thread);
    // The common settings go first and their result is kept: it is returned when there is no
    // engine task or when the eD2k call succeeds. A refusal of the eD2k call replaces it with
    // E_FAIL.
    HRESULT hr = CTaskExtra::ApplySettingsToEngine();
    const int32_t engineTask = EngineTaskId();
    CEmuleTask* task = EmuleTask();
    if (engineTask == NoEngineTask || !task) return hr;
    const std::u16string& reference = task->Record().referenceUrl;
    const std::u16string& statistics = m_record.statisticsReferenceUrl;
    const uint32_t privateLink = IsValdrunPrivateUrlString(task->Record().link.c_str()) ? 1 : 0;
    const int32_t answer = CallEngine<&EngineFunctionTable::set_emule_task_stat_para_u>(
        engineTask, reference.data(), static_cast<uint32_t>(reference.size()), statistics.data(),
        static_cast<uint32_t>(statistics.size()), privateLink);
    if (answer != 0) return E_FAIL;
    return hr;
}

CTaskChannelInfo* CEmuleTaskExtra::CreateChannelInfo() {
    ZK_ASSERT_THREAD(m_thread);
    // Made once and then reused, so repeated calls give the same object. The returned pointer is
    // not counted; m_channelInfo owns it.
    if (!m_channelInfo)
        m_channelInfo = os::ComObject<CEmuleChannelInfo>::Create(LinkedTask(), this);
    return m_channelInfo.Get();
}

void CEmuleTaskExtra::OnEngineTaskStopped() {
    ZK_ASSERT_THREAD(m_thread);
    ResetChannelSamplers();
    if (m_fileOperator) m_fileOperator->ReleaseEngineResources();
}

void CEmuleTaskExtra::OnEngineTaskDeleted() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_fileOperator) m_fileOperator->OnEngineTaskDeleted();
}

HRESULT CEmuleTaskExtra::StartGzipDecode() {
    ZK_ASSERT_THREAD(m_thread);
    // Marks a call that must not happen for this family; E_FAIL is the answer wherever execution
    // goes on past the check.
    ZK_VERIFY(false, "an eD2k task never needs a gzip decode");
    return E_FAIL;
}

void CEmuleTaskExtra::ResetForRedownload() {
    ZK_ASSERT_THREAD(m_thread);
    ResetStatistics();
    if (!m_fileOperator) return;
    // The operator itself is kept and only its figures are set back, so the new download does not
    // carry on from the old counts or head-first status.
    m_fileOperator->LoadOptionalChannelDataSize({});
    m_fileOperator->SetHeadFirstStatus(0);
}

HRESULT CEmuleTaskExtra::CreateCopy(ITaskExtra** ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCopy || *ppCopy) return E_INVALIDARG;
    os::ComPtr<CEmuleTaskExtra> copy = os::ComObject<CEmuleTaskExtra>::Create();
    if (!copy || FAILED(copy->CreateDataObject())) return E_OUTOFMEMORY;
    ZK_ASSERT_THREAD(copy->m_thread);  // made here, on this thread
    // Only the statistics URL is carried over. The hash answer, the file operator and the channel
    // information stay with the source, and linking the copy to a task is left to the caller.
    copy->m_record.statisticsReferenceUrl = m_record.statisticsReferenceUrl;
    *ppCopy = os::ComPtr<ITaskExtra>(static_cast<ITaskExtra*>(copy.Get())).Detach();
    return S_OK;
}

HRESULT CEmuleTaskExtra::ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind,
                                                   uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    // The last argument is the inverse of value: 0 sends 1, and any other value, such as 5, sends
    // 0.
    const int32_t answer = CallEngine<&EngineFunctionTable::switch_p2p_search_some_kind_of_res>(
        engineTaskId, 0u, kind, value == 0 ? 1u : 0u);
    return answer == 0 ? S_OK : E_FAIL;
}

void CEmuleTaskExtra::OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) {
    ZK_ASSERT_THREAD(m_thread);
    CEmuleTask* task = EmuleTask();
    // A size of 0 means not known yet and adds no range. A known size of 1000 adds the single
    // range {0, 1000}, the whole file.
    if (task && task->Record().resourceSize != 0)
        pRanges->push_back({0, task->Record().resourceSize});
}

HRESULT CEmuleTaskExtra::RefreshChannelDetails(int full, CTaskResultInfoProcesser*) {
    ZK_ASSERT_THREAD(m_thread);
    RefreshChannelDetailsFromView(full, nullptr);
    return S_OK;
}

void CEmuleTaskExtra::RefreshChannelDetailsFromView(int full, CFamilyResultInfoProcesser* view) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_fileOperator) return;
    // The order matters: the details read their sizes from the operator's byte counts, so these
    // are updated first. Without a view, as from RefreshChannelDetails, the details are refreshed
    // from the counts already there.
    if (view) m_fileOperator->UpdateOptionalChannelDataSize(*view);
    if (m_channelInfo) {
        for (const auto& detail : m_channelInfo->GetTrackedDetails())
            m_channelInfo->RefreshChannelDetail(detail.Get());
    }
    // Byte counts are saved only on a full pass, and only while the extra has both a task manager
    // and a basic to save for.
    if (full && GetTaskMgr() && TaskBasic()) m_fileOperator->SaveByteCounts();
}

// The file operator's owner.

std::u16string CEmuleTaskExtra::CFileOperatorOwner::GetFileName() {
    CEmuleTask* task = m_extra->EmuleTask();
    return task ? task->Record().name : std::u16string();
}

bool CEmuleTaskExtra::CFileOperatorOwner::SkipsBlockRefresh() {
    CEmuleTask* task = m_extra->EmuleTask();
    return task && task->SkipsBlockRefresh() != 0;
}

void CEmuleTaskExtra::CFileOperatorOwner::SetGcid(const uint8_t* gcid) {
    CEmuleTask* task = m_extra->EmuleTask();
    // The option bit follows only after the task has accepted the id, so a GCID that TakeGcid
    // refuses is not marked as reported.
    if (task && task->TakeGcid(gcid)) (void)m_extra->SetOptionBit(kEmuleOptionGcidReported, true);
}

CTaskFileOperator* CEmuleTaskExtra::EnsureFileOperator() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_fileOperator) {
        CTaskFileOperator* made = nullptr;
        // The member is set only on success, so after a failure it stays null and the next call
        // tries again. The operator is given the address of m_fileOperatorOwner, a member of this
        // extra, and must not use it once the extra is gone.
        if (FAILED(CTaskFileOperator::Create(&m_fileOperatorOwner, &made))) return nullptr;
        m_fileOperator = made;
    }
    return m_fileOperator;
}

void CEmuleTaskExtra::GetInsertValues(EmuleTaskInsertValues* pValues) {
    ZK_ASSERT_THREAD(m_thread);
    pValues->statisticsReferenceUrl = m_record.statisticsReferenceUrl;
    // Without an operator headFirst is left unset, which differs from a head-first status of 0.
    if (!m_fileOperator) return;
    HeadFirstValues headFirst;
    uint32_t status = 0;
    (void)m_fileOperator->GetHeadFirstStatus(&status);
    headFirst.status = static_cast<int32_t>(status);
    headFirst.time = m_fileOperator->GetVideoHeadFirstTime();
    pValues->headFirst = headFirst;
}

CEmuleTask* CEmuleTaskExtra::EmuleTask() const {
    ZK_ASSERT_THREAD(m_thread);
    ITask* task = LinkedTask();
    // Null when no task is linked, for example after UnlinkEmuleTask, or when the linked task is
    // of another class. Callers have to check for it.
    return task ? dynamic_cast<CEmuleTask*>(task) : nullptr;
}

}  // namespace ZkTorvane
