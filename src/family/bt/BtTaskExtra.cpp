/*
 * Keeps the BitTorrent state of a task (its file objects by position, two file orders, seed URLs,
 * selected-size totals) and carries changes on to the engine, the task storage and listeners. A
 * setter for the orders or URLs updates memory first, then calls the engine if an engine task
 * exists, so a change made earlier simply waits; ApplySettingsToEngine later sends the URLs and
 * the download order. Positions are turned into primitive indices through the task's file table
 * before they reach the engine or storage. While loading, SetLoadedDownloadFileOrder must come
 * before FinishLoading, which needs the file table filled. The state belongs to one thread, which
 * the methods assert.
 */
#include "family/bt/BtTaskExtra.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/DownloadInterface.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "family/bt/BtTask.h"
#include "family/bt/SwitchP2spSubTaskRequest.h"
#include "family/bt/file/BtFileChannels.h"
#include "family/helper/HelperText.h"
#include "family/url/ValdrunLink.h"
#include "foundation/KernelResults.h"
#include "platform/Clock.h"
#include "platform/file/File.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/core/TaskColumnWrite.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/remove/RemovalPath.h"

namespace ZkTorvane {

namespace {

// Hands the caller a newly allocated string; a null result from the allocation is reported as
// E_OUTOFMEMORY.
HRESULT CopyOut(const std::u16string& text, os::BSTR* pText) {
    *pText = os::SysAllocString(text);
    return *pText ? S_OK : E_OUTOFMEMORY;
}

// Overwrites, appends or cuts the stored order to the given one; true when it changed.
bool AssignOrder(std::vector<uint32_t>* order, const uint32_t* positions, uint32_t count) {
    // With null positions the count is ignored and the new order is empty, so a null pointer
    // clears a stored order.
    const std::vector<uint32_t> next(positions, positions + (positions ? count : 0));
    if (*order == next) return false;
    *order = next;
    return true;
}

// Two uppercase digits per byte, high half first: 0x0A, 0xFF gives "0AFF", and the full id gives
// 40 characters. GetDownloadFileList uses it to build the torrent's file name.
std::u16string Hex(const std::array<uint8_t, 20>& id) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    for (uint8_t byte : id) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Block details of a BitTorrent task come from its files (RefreshChannelDetails).
class CBtTaskChannelInfo : public CTaskChannelInfo {
public:
    explicit CBtTaskChannelInfo(ITask* task) : CTaskChannelInfo(task) {}
    void RefreshChannelDetail(CTaskChannelDetail*) override {}
};

}  // namespace

// Builds the extra and links it in both directions. The manager and services are in place before
// the task learns of the extra through SetExtra, and *pExtra is written only on success, so a
// failed call leaves the caller's pointer as it was.
HRESULT CBtTaskExtra::CreateForTask(CBtTask* task, const CBtTaskOwner& owner,
                                    os::ComPtr<CBtTaskExtra>* pExtra) {
    if (!task || !pExtra) return E_INVALIDARG;
    os::ComPtr<CBtTaskExtra> extra = os::ComObject<CBtTaskExtra>::Create();
    if (!extra || FAILED(extra->CreateDataObject())) return E_FAIL;
    ZK_ASSERT_THREAD(extra->m_thread);  // made here, on this thread
    extra->SetTaskMgr(owner.manager);
    extra->m_services = owner.bt;
    extra->SetTask(static_cast<ITask*>(task));
    task->SetExtra(extra.Get());
    *pExtra = std::move(extra);
    return S_OK;
}

// Each slot owns one reference, but a caller of GetFile may hold another and outlive this object.
// The file is therefore detached from its owner before the slot's reference is released.
CBtTaskExtra::~CBtTaskExtra() {
    ZK_ASSERT_THREAD(m_thread);
    for (CBtFile* file : m_files) {
        if (!file) continue;
        file->Detach();
        file->Release();
    }
}

// Keeps m_btTask in step with the pointer held by the base class. Null is accepted and drops the
// link, after which the methods that need the file table return early or give their neutral
// answer.
void CBtTaskExtra::SetTask(ITask* task) {
    ZK_ASSERT_THREAD(m_thread);
    CTaskExtra::SetTask(task);
    m_btTask = task ? static_cast<CBtTask*>(task) : nullptr;
}

// The manager is the sign of life for the services: once it is gone, m_services is not handed out
// even though the pointer is still stored. Callers must test the result for null before they fire
// an event.
IBtTaskServices* CBtTaskExtra::Services() const {
    ZK_ASSERT_THREAD(m_thread);
    return GetTaskMgr() ? m_services : nullptr;
}

IBtTask* CBtTaskExtra::BtTaskInterface() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_btTask ? static_cast<IBtTask*>(m_btTask) : nullptr;
}

// Files.

CBtFile* CBtTaskExtra::MakeFileObject(uint32_t position, bool create) {
    // The create flag decides only whether the array may grow. A position inside the array whose
    // slot is empty gets a new file either way, so GetFile, which passes false, can still create
    // one.
    ZK_ASSERT_THREAD(m_thread);
    if (position >= m_files.size()) {
        if (!create) return nullptr;
        // Growing fills the skipped positions with null: asking for position 5 of an array of 2
        // leaves 2 to 4 empty. Loops over m_files must therefore expect null entries.
        m_files.resize(static_cast<size_t>(position) + 1, nullptr);
    }
    // The reference into the vector is taken after the resize, because growing may move the
    // elements and would leave an earlier one dangling.
    CBtFile*& slot = m_files[position];
    // Detach passes the creation reference to the slot; the destructor gives it back.
    if (!slot) slot = os::ComObject<CBtFile>::Create(position, this).Detach();
    return slot;
}

// Stops at the first selected file whose status is not 3. Empty slots and unselected files do not
// count against the result, and without a task there is no selection to test, so the answer is
// true.
bool CBtTaskExtra::AreSelectedFilesComplete() const {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t i = 0; i < m_files.size(); ++i) {
        const CBtFile* file = m_files[i];
        if (file && m_btTask && m_btTask->FileTable().IsSelected(i) && file->GetStatusValue() != 3)
            return false;
    }
    return true;
}

uint64_t CBtTaskExtra::GetSelectedTotalSize() {
    ZK_ASSERT_THREAD(m_thread);
    // Zero doubles as the mark for "not summed yet". FinishLoading sets it back to 0 so that the
    // next call adds up the files again; a selection whose sizes total 0 is walked on every call.
    if (m_selectedTotal == 0 && m_btTask) {
        for (uint32_t i = 0; i < m_files.size(); ++i)
            if (m_files[i] && m_btTask->FileTable().IsSelected(i))
                m_selectedTotal += m_files[i]->GetSize();
    }
    return m_selectedTotal;
}

// Starts from 0 and reads each selected file again, replacing whatever AddSelectedReceivedSize had
// built up. Without a task the total ends as 0.
void CBtTaskExtra::RecountSelectedReceivedSize() {
    ZK_ASSERT_THREAD(m_thread);
    m_selectedReceived = 0;
    for (uint32_t i = 0; i < m_files.size(); ++i)
        if (m_files[i] && m_btTask && m_btTask->FileTable().IsSelected(i))
            m_selectedReceived += m_files[i]->GetReceivedSize();
}

// The engine call is made only on the step from 1 to 0. A surplus disable at 0 changes nothing,
// which keeps the unsigned count from wrapping, and the count still drops when there is no engine
// task to tell.
uint32_t CBtTaskExtra::ChangeVipResourceUseCount(bool enable) {
    ZK_ASSERT_THREAD(m_thread);
    if (enable) {
        ++m_vipResourceUseCount;
    } else if (m_vipResourceUseCount > 0 && --m_vipResourceUseCount == 0 &&
               EngineTaskId() != NoEngineTask) {
        (void)CallEngine<&EngineFunctionTable::discard_member_cdn_resource>(EngineTaskId());
    }
    return m_vipResourceUseCount;
}

// Reads exactly as many bytes as the record's id holds, 20, so the caller's buffer must be at
// least that long. Null leaves the current id in place.
void CBtTaskExtra::SetInfoId(const uint8_t* id) {
    ZK_ASSERT_THREAD(m_thread);
    if (id) std::copy(id, id + m_record.infoId.size(), m_record.infoId.begin());
}

void CBtTaskExtra::SetLoadedDownloadFileOrder(std::vector<uint32_t> primitiveIndices) {
    ZK_ASSERT_THREAD(m_thread);
    m_loadedOrder = std::move(primitiveIndices);
}

// Closes the loading phase. The saved order uses primitive indices, which can be mapped only once
// the file table is filled; after that the loaded copy is dropped and the totals and channel
// blocks are rebuilt from the files.
void CBtTaskExtra::FinishLoading() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_btTask) {
        m_downloadOrder.clear();
        // Files that no longer exist drop out of the order.
        m_btTask->FileTable().MapPrimitiveIndicesToPositions(m_loadedOrder, &m_downloadOrder);
    }
    m_loadedOrder.clear();
    m_selectedTotal = 0;
    RecountSelectedReceivedSize();
    RefreshFileChannels();
}

// IBtTaskExtra.

HRESULT CBtTaskExtra::GetFile(uint32_t position, IBtFile** ppFile) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppFile || *ppFile || position >= m_files.size()) return E_INVALIDARG;
    CBtFile* file = GetFileObject(position, false);
    if (!file) return E_INVALIDARG;
    file->AddRef();
    *ppFile = file;
    return S_OK;
}

HRESULT CBtTaskExtra::GetFileCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = GetFileEntryCount();
    return S_OK;
}

// Writes the full 20 bytes, so the caller's buffer must have room for them; no length is passed to
// check against.
HRESULT CBtTaskExtra::GetInfoId(uint8_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    std::copy(m_record.infoId.begin(), m_record.infoId.end(), pId);
    return S_OK;
}

// The three strings are compared and stored first. If none differs, the call ends before the
// engine, storage and event steps, so repeating the same values costs nothing further.
HRESULT CBtTaskExtra::SetSeedUrlInfo(os::BSTR seedUrl, os::BSTR referenceUrl,
                                     os::BSTR statisticsReferenceUrl) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    bool changed = false;
    for (auto [field, text] :
         {std::pair{&m_record.seedUrl, seedUrl}, std::pair{&m_record.referenceUrl, referenceUrl},
          std::pair{&m_record.statisticsReferenceUrl, statisticsReferenceUrl}}) {
        std::u16string value = os::BstrToString(text);
        if (value == *field) continue;
        *field = std::move(value);
        changed = true;
    }
    if (!changed) return S_OK;
    ApplySeedUrlInfo();
    CTaskBasic* basic = TaskBasic();
    // Only a persistent task has its URLs written to storage; for others the change stays in
    // memory and in the engine. The event below is fired in both cases.
    if (basic && IsPersistent()) {
        (void)SubmitTaskUpdate(GetCommandExecutor(), [&](CTaskStorageCommand& c) {
            // The lambda reads m_record itself, so it makes its own thread assertion rather than
            // relying on the one in the enclosing method.
            ZK_ASSERT_THREAD(m_thread);
            return c.UpdateTaskBaseUrls(basic->GetTaskId(), m_record.seedUrl.c_str(),
                                        m_record.referenceUrl.c_str(),
                                        m_record.statisticsReferenceUrl.c_str());
        });
    }
    if (IBtTaskServices* services = Services())
        services->FireBtExtraPropertyChanged(BtTaskInterface(), kBtExtraPropertySeedUrl);
    return S_OK;
}

HRESULT CBtTaskExtra::GetSeedUrlInfo(os::BSTR* pSeedUrl, os::BSTR* pReferenceUrl,
                                     os::BSTR* pStatisticsReferenceUrl) {
    ZK_ASSERT_THREAD(m_thread);
    // All three out pointers must be given and must be null on entry, so a string already held by
    // the caller is not overwritten and leaked.
    if (!pSeedUrl || *pSeedUrl || !pReferenceUrl || *pReferenceUrl || !pStatisticsReferenceUrl ||
        *pStatisticsReferenceUrl)
        return E_INVALIDARG;
    if (FAILED(CopyOut(m_record.seedUrl, pSeedUrl)) ||
        FAILED(CopyOut(m_record.referenceUrl, pReferenceUrl)) ||
        FAILED(CopyOut(m_record.statisticsReferenceUrl, pStatisticsReferenceUrl)))
        return E_OUTOFMEMORY;
    return S_OK;
}

// Replaces the whole order; null positions clear it. An unchanged order returns S_OK without
// reaching the engine or storage.
HRESULT CBtTaskExtra::SetDownloadFileOrder(const uint32_t* positions, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (!AssignOrder(&m_downloadOrder, positions, count)) return S_OK;
    ApplyDownloadFileOrder();
    CTaskBasic* basic = TaskBasic();
    IBtTaskServices* services = Services();
    // Saving and the change event both depend on this test: for a task that is not persistent, the
    // order reaches memory and the engine only.
    if (services && basic && IsPersistent() && m_btTask) {
        std::vector<uint32_t> indices;
        // Storage gets primitive indices rather than positions, the same form that FinishLoading
        // maps back when the task is loaded.
        m_btTask->FileTable().MapPositionsToPrimitiveIndices(m_downloadOrder, &indices);
        (void)SubmitTaskUpdate(GetCommandExecutor(), [&](CTaskStorageCommand& c) {
            return c.UpdateBtTaskDownloadFileOrderData(basic->GetTaskId(), indices);
        });
        services->FireBtExtraPropertyChanged(BtTaskInterface(), kBtExtraPropertyDownloadFileOrder);
    }
    return S_OK;
}

// Shared by both order getters. The copy is made with malloc because the matching Release methods
// call free; another allocator here would break that pair.
HRESULT CBtTaskExtra::CopyOrder(const std::vector<uint32_t>& order, uint32_t** ppPositions,
                                uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppPositions || *ppPositions || !pCount) return E_INVALIDARG;
    *pCount = 0;
    // An empty order is S_FALSE with a count of 0 and the pointer left null, so there is nothing
    // to release.
    if (order.empty()) return S_FALSE;
    auto* array = static_cast<uint32_t*>(std::malloc(order.size() * sizeof(uint32_t)));
    if (!array) return E_OUTOFMEMORY;
    std::copy(order.begin(), order.end(), array);
    *ppPositions = array;
    *pCount = static_cast<uint32_t>(order.size());
    return S_OK;
}

HRESULT CBtTaskExtra::GetDownloadFileOrder(uint32_t** ppPositions, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOrder(m_downloadOrder, ppPositions, pCount);
}

// Takes an array from GetDownloadFileOrder. Null is fine, since free ignores it.
HRESULT CBtTaskExtra::ReleaseDownloadFileOrder(uint32_t* positions) {
    ZK_ASSERT_THREAD(m_thread);
    std::free(positions);
    return S_OK;
}

// Unlike the download order, this one cannot be cleared through the call: null or a count of 0 is
// refused. It is also not written to storage.
HRESULT CBtTaskExtra::SetPlayDispatchDownloadFileOrder(const uint32_t* positions, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (!positions || count == 0) return E_INVALIDARG;
    // Without an engine task the order is accepted only in the states listed in
    // PlayDispatchStatusAllowed; otherwise the call fails before the stored order is touched.
    if (EngineTaskId() == NoEngineTask && !PlayDispatchStatusAllowed())
        return kNoEngineTaskForOperation;
    (void)AssignOrder(&m_playDispatchOrder, positions, count);
    // Sent, and the event fired, even when the order equals the stored one, unlike in
    // SetDownloadFileOrder.
    ApplyPlayDispatchOrder();
    if (IBtTaskServices* services = Services())
        services->FireBtExtraPropertyChanged(BtTaskInterface(), kBtExtraPropertyPlayDispatchOrder);
    return S_OK;
}

HRESULT CBtTaskExtra::GetPlayDispatchDownloadFileOrder(uint32_t** ppPositions, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOrder(m_playDispatchOrder, ppPositions, pCount);
}

HRESULT CBtTaskExtra::ReleasePlayDispatchDownloadFileOrder(uint32_t* positions) {
    ZK_ASSERT_THREAD(m_thread);
    std::free(positions);
    return S_OK;
}

HRESULT CBtTaskExtra::TrackFile(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    m_tracked = on;
    return S_OK;
}

HRESULT CBtTaskExtra::IsFileTracked() {
    ZK_ASSERT_THREAD(m_thread);
    return m_tracked ? S_OK : S_FALSE;
}

HRESULT CBtTaskExtra::GetMaxTemporaryFileSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    // All bits set is the initial value and means no size has been reported yet. A size of 0 is a
    // valid answer and is returned with S_OK.
    if (m_maxTemporaryFileSize == ~uint64_t{0}) return E_FAIL;
    *pSize = m_maxTemporaryFileSize;
    return S_OK;
}

// Checks the arguments from cheap to specific, each with its own error code, then queues a request
// for the engine. The second file must be selected and have a known CID, and the first must be in
// the play-dispatch order, so SetPlayDispatchDownloadFileOrder has to come before this call.
HRESULT CBtTaskExtra::SwitchP2spSubTaskAsync(uint32_t first, uint32_t second,
                                             os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (first >= m_files.size() || second >= m_files.size()) return kIndexOutOfRange;
    CBtFile* firstFile = m_files[first];
    CBtFile* secondFile = m_files[second];
    if (!firstFile || !secondFile) return E_FAIL;
    if (!m_btTask || !m_btTask->FileTable().IsSelected(second)) return kSecondFileNotSelected;
    if (!secondFile->GetCidIfKnown()) return kSecondFileWithoutCid;
    if (std::find(m_playDispatchOrder.begin(), m_playDispatchOrder.end(), first) ==
        m_playDispatchOrder.end())
        return kFirstFileNotDispatched;
    // A started status alone is not enough: the engine task id goes into the request, so it must
    // exist as well.
    CTaskBasic* basic = TaskBasic();
    if (!basic || basic->GetStatusValue() != TS_Started || EngineTaskId() == NoEngineTask)
        return kVerificationWithoutEngineTask;
    CCommandProcessor* executor = GetCommandExecutor();
    if (!executor) return E_FAIL;
    auto request = std::make_unique<CSwitchP2spSubTaskRequest>();
    // The request speaks to the engine and therefore takes primitive indices; the checks above
    // used positions.
    HRESULT hr =
        request->SetParameters(EngineTaskId(), m_btTask->FileTable().GetPrimitiveIndex(first),
                               m_btTask->FileTable().GetPrimitiveIndex(second));
    if (FAILED(hr)) return hr;
    (void)request->SetCallback(callback, static_cast<IBtTaskExtra3*>(this), cookie);
    hr = executor->Submit(std::move(request));
    // E_PENDING from the queue means the request was accepted and is still to be answered, so the
    // caller sees S_OK. Other failures are passed on.
    return (SUCCEEDED(hr) || hr == E_PENDING) ? S_OK : hr;
}

// Engine.

bool CBtTaskExtra::PlayDispatchStatusAllowed() const {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = TaskBasic();
    const uint32_t status = basic ? basic->GetStatusValue() : 0;
    return status == 0 || status == TS_StandBy || status == TS_StartWaiting ||
           status == TS_StopPending || status == TS_Failed;
}

void CBtTaskExtra::ApplySeedUrlInfo() {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t engineTask = EngineTaskId();
    if (engineTask == NoEngineTask) return;
    // With all three strings empty there is nothing to tell the engine, so the call is left out.
    // One non-empty string is enough to send all three.
    if (m_record.seedUrl.empty() && m_record.referenceUrl.empty() &&
        m_record.statisticsReferenceUrl.empty())
        return;
    std::u16string url = m_record.seedUrl;
    uint32_t flag = 0;
    uint32_t codePage = 0;
    // A link in the private form is decoded first, and flag 1 goes with the decoded address; a
    // plain URL goes as it stands with flag 0. Decoding reads from the record because url is the
    // output.
    if (IsValdrunPrivateUrlString(url.c_str()) &&
        SUCCEEDED(DecodeValdrunPrivateUrl(m_record.seedUrl.c_str(), &url, &codePage)))
        flag = 1;
    // Lengths are counted in UTF-16 units, without the terminating null.
    const auto length = [](const std::u16string& s) { return static_cast<uint32_t>(s.size()); };
    (void)CallEngine<&EngineFunctionTable::set_bt_task_stat_para_u>(
        engineTask, length(url), url.c_str(), length(m_record.referenceUrl),
        m_record.referenceUrl.c_str(), length(m_record.statisticsReferenceUrl),
        m_record.statisticsReferenceUrl.c_str(), flag);
}

void CBtTaskExtra::ApplyDownloadFileOrder() {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t engineTask = EngineTaskId();
    if (engineTask == NoEngineTask || !m_btTask) return;
    std::vector<uint32_t> indices;
    // The conversion is done at each call and the result is not kept, so it follows the file table
    // as it is now. An empty list is still sent, as count 0 with a null pointer, which lets a
    // cleared order reach the engine.
    m_btTask->FileTable().MapPositionsToPrimitiveIndices(m_downloadOrder, &indices);
    (void)CallEngine<&EngineFunctionTable::set_bt_file_download_order>(
        engineTask, static_cast<uint32_t>(indices.size()),
        indices.empty() ? nullptr : indices.data());
}

void CBtTaskExtra::ApplyPlayDispatchOrder() {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t engineTask = EngineTaskId();
    if (engineTask == NoEngineTask || !m_btTask || PlayDispatchStatusAllowed()) return;
    std::vector<uint32_t> indices;
    m_btTask->FileTable().MapPositionsToPrimitiveIndices(m_playDispatchOrder, &indices);
    // Here an empty list is not sent, unlike in ApplyDownloadFileOrder.
    if (indices.empty()) return;
    (void)CallEngine<&EngineFunctionTable::set_dap_priority_list>(
        engineTask, static_cast<uint32_t>(indices.size()), indices.data());
}

// ITaskExtra internal operations.

HRESULT CBtTaskExtra::ApplySettingsToEngine() {
    ZK_ASSERT_THREAD(m_thread);
    const HRESULT hr = CTaskExtra::ApplySettingsToEngine();
    ApplySeedUrlInfo();
    ApplyDownloadFileOrder();
    return hr;
}

CTaskChannelInfo* CBtTaskExtra::CreateChannelInfo() {
    ZK_ASSERT_THREAD(m_thread);
    // Linked to the task, which GetTask hands out.
    if (!m_channelInfo)
        m_channelInfo = os::ComObject<CBtTaskChannelInfo>::Create(static_cast<ITask*>(m_btTask));
    // The object is made on the first call and kept in m_channelInfo, so later calls return the
    // same one. The pointer returned carries no extra reference.
    return m_channelInfo.Get();
}

// Sets the bit on the files that exist at this moment; one created later does not get it from
// here. IsPropertyVerify reads the same bits back.
HRESULT CBtTaskExtra::SetOptionBit(uint32_t bit, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    for (CBtFile* file : m_files)
        if (file) file->SetOptionBit(bit, on);
    return S_OK;
}

void CBtTaskExtra::OnEngineTaskStopped() {
    ZK_ASSERT_THREAD(m_thread);
    if (CTaskChannelInfo* info = ChannelInfo()) info->ResetSpeedSamplers(os::TickCount());
    for (CBtFile* file : m_files) {
        if (!file) break;
        file->ReleaseOperatorResources();
        file->SetInfoFinal(false);
        if (file->SetP2spTransfering(false) && Services())
            Services()->FireBtFileEvent(BtFileEvent::P2spTransferingChanged, file);
    }
}

// Passes the news to files that already have an operator. The others are skipped, and none is
// created for the purpose.
void CBtTaskExtra::OnEngineTaskDeleted() {
    ZK_ASSERT_THREAD(m_thread);
    for (CBtFile* file : m_files) {
        if (CTaskFileOperator* fileOperator = file ? file->GetFileOperatorObject() : nullptr)
            fileOperator->OnEngineTaskDeleted();
    }
}

// Puts the received figures back to zero while keeping files, orders and URLs.
void CBtTaskExtra::ResetForRedownload() {
    ZK_ASSERT_THREAD(m_thread);
    ResetStatistics();
    m_selectedReceived = 0;
    for (CBtFile* file : m_files) {
        if (!file) continue;
        // The change reported by the file is not used, because the total for the selected files
        // was already set to 0 above.
        uint64_t increase = 0;
        file->UpdateReceivedSize(0, true, &increase);
        file->UpdateStatus(0);
    }
}

// Copies the descriptive state only: URLs, info id, both orders, the tracked flag and each file's
// name, path, size and offset. Progress, totals, channel details and the task link stay behind, so
// the copy has no file table to consult until SetTask is called on it.
HRESULT CBtTaskExtra::CreateCopy(ITaskExtra** ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCopy) return E_INVALIDARG;
    os::ComPtr<CBtTaskExtra> copy = os::ComObject<CBtTaskExtra>::Create();
    if (!copy || FAILED(copy->CreateDataObject())) return E_FAIL;
    ZK_ASSERT_THREAD(copy->m_thread);  // made here, on this thread
    copy->m_record.seedUrl = m_record.seedUrl;
    copy->m_record.referenceUrl = m_record.referenceUrl;
    copy->m_record.statisticsReferenceUrl = m_record.statisticsReferenceUrl;
    copy->m_record.infoId = m_record.infoId;
    copy->m_downloadOrder = m_downloadOrder;
    copy->m_playDispatchOrder = m_playDispatchOrder;
    copy->m_tracked = m_tracked;
    copy->m_services = m_services;
    for (uint32_t i = 0; i < m_files.size(); ++i) {
        // Empty slots stay empty and the others keep their positions, so the copied orders still
        // point at the same files.
        if (!m_files[i]) continue;
        CBtFile* file = copy->GetFileObject(i, true);
        file->UpdateFileName(m_files[i]->GetName());
        file->UpdateFilePath(m_files[i]->GetPath());
        file->UpdateFileSize(m_files[i]->GetSize());
        file->UpdateOffset(m_files[i]->GetOffset());
    }
    *ppCopy = static_cast<ITaskExtra*>(static_cast<CTaskExtra*>(copy.Detach()));
    return S_OK;
}

HRESULT CBtTaskExtra::ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind,
                                                uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_btTask) return S_OK;
    for (uint32_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]) continue;
        // The engine's argument is the reverse of value: 0 is sent as 1, and everything else as 0.
        // Existing files are switched whether selected or not.
        const int32_t result = CallEngine<&EngineFunctionTable::switch_p2p_search_some_kind_of_res>(
            engineTaskId, m_btTask->FileTable().GetPrimitiveIndex(i), kind, value == 0 ? 1u : 0u);
        // The first failure ends the loop, so files before it have already been switched and those
        // after it have not.
        if (result != 0) return E_FAIL;
    }
    return S_OK;
}

// Merges the selected files' ranges with the channel blocks into one list. Both inputs are walked
// once from front to back, which relies on each being in ascending order. For a file 100-200 and a
// block 50-250 the output is 50-100, 100-200, 200-250: the file stays whole and the block is cut
// around it.
void CBtTaskExtra::OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<TaskByteRange> files;
    for (uint32_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i] && m_btTask && m_btTask->FileTable().IsSelected(i))
            files.push_back(
                {m_files[i]->GetOffset(), m_files[i]->GetOffset() + m_files[i]->GetSize()});
    }
    std::vector<TaskByteRange> blocks;
    if (m_channelInfo)
        for (const ChannelBlock& block : m_channelInfo->Blocks())
            blocks.push_back({block.begin, block.end});
    size_t f = 0;
    size_t b = 0;
    // A working copy of the current block, whose begin moves forward as parts are used up.
    // haveBlock tells whether some of it is left.
    TaskByteRange block{};
    bool haveBlock = false;
    while (f < files.size()) {
        if (!haveBlock) {
            if (b == blocks.size()) break;
            block = blocks[b++];
            haveBlock = true;
        }
        const TaskByteRange& file = files[f];
        // The block ends before the file starts, so it goes out whole and the file waits for the
        // next block.
        if (block.end < file.begin) {
            pRanges->push_back(block);
            haveBlock = false;
        } else if (block.begin > file.end) {
            pRanges->push_back(file);
            ++f;
        } else if (block.begin < file.begin) {
            // Only the part in front of the file goes out. The rest now starts at the file's begin
            // and is judged again on the next pass, where it is dropped or cut at the file's end.
            pRanges->push_back({block.begin, file.begin});
            block.begin = file.begin;
        } else if (block.end <= file.end) {
            // What is left of the block lies inside the file, so it is dropped; the file's own
            // range will cover it. The file is not output yet, as the next block may reach it too.
            haveBlock = false;
        } else {
            // The block runs past the file, so the file goes out and the remainder, from the
            // file's end onward, is compared with the next file.
            block.begin = file.end;
            pRanges->push_back(file);
            ++f;
        }
    }
    // One input has run out. The remaining files, the unfinished block and the remaining blocks
    // are added as they are; at most one of the two lists still has entries.
    for (; f < files.size(); ++f) pRanges->push_back(files[f]);
    if (haveBlock) pRanges->push_back(block);
    for (; b < blocks.size(); ++b) pRanges->push_back(blocks[b]);
}

// Works in two passes: the answer's records first update the files' operators, then each tracked
// detail receives the sum over the selected files. A null processor skips the first pass, and the
// sums come from what the operators already hold.
HRESULT CBtTaskExtra::RefreshChannelDetails(int full, CTaskResultInfoProcesser* processor) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_btTask) return S_OK;
    const CBtFileTable& table = m_btTask->FileTable();
    // The answer's per-resource-type byte counts into the files' operators;
    // a torrent whose files have none (the usual case) visits no file.
    const bool anyOperator = m_filesWithOperator != 0;
    if (processor && anyOperator) {
        // A BitTorrent extra is refreshed from BitTorrent answers only.
        auto* answer = static_cast<CBtTaskResultInfoProcesser*>(processor);
        uint32_t hint = 0;
        for (uint32_t i = 0; i < answer->GetFileRecordCount(); ++i) {
            uint32_t extent = 0;
            void* bytes = answer->GetFileRecord(i, &extent);
            // A record that is absent or of another layout version is passed over, and the rest of
            // the answer is still used.
            if (!bytes || !CheckRecordVersion(EngineRecordKind::BtFileInfo, bytes, extent, __FILE__,
                                              __func__, __LINE__))
                continue;
            CBtFileResultInfoProcesser record;
            record.Attach(bytes, extent);
            uint32_t primitive = 0;
            (void)record.GetPrimitiveIndex(&primitive);
            // The hint is where the search begins. It moves to just past the last file updated, so
            // records that arrive in file order are found without searching from the start each
            // time.
            const uint32_t position = table.FindByPrimitiveIndex(primitive, hint, hint);
            CBtFile* file = position == CBtFileTable::kNoIndex ? nullptr : m_files[position];
            CTaskFileOperator* fileOperator = file ? file->GetFileOperatorObject() : nullptr;
            if (fileOperator && table.IsSelected(position)) {
                fileOperator->UpdateOptionalChannelDataSize(record);
                hint = position + 1;
            }
            // The wrapper lets go of the answer's bytes before it is destroyed at the end of this
            // pass.
            record.Detach();
        }
    }
    CTaskChannelInfo* info = ChannelInfo();
    if (!info || !anyOperator) return S_OK;
    // Saving needs a full refresh, a live manager and the task's basic part; otherwise the counts
    // change in memory only.
    const bool store = full && GetTaskMgr() && TaskBasic();
    for (const auto& detail : info->GetTrackedDetails()) {
        uint32_t type = 0;
        (void)detail->GetResourceType(&type);
        bool counted = false;
        uint64_t sum = 0;
        for (uint32_t position = 0; position < m_files.size(); ++position) {
            CTaskFileOperator* fileOperator =
                m_files[position] ? m_files[position]->GetFileOperatorObject() : nullptr;
            if (!fileOperator || !table.IsSelected(position)) continue;
            const uint64_t bytes = fileOperator->GetResourceTypeBytes(type);
            // All bits set means the operator has no figure for this type, and adding it would
            // wrap the sum. Files with 300, no figure and 200 give 500.
            if (bytes == ~uint64_t{0}) continue;
            sum += bytes;
            counted = true;
        }
        // A sum of 0 from files that reported 0 is a real value and is stored. When no file had a
        // figure, the detail keeps its earlier size.
        if (counted) detail->UpdateDownloadSize(sum, os::TickCount());
    }
    // Done after all details are updated, and for each file with an operator, including unselected
    // ones.
    if (store) {
        for (CBtFile* file : m_files)
            if (CTaskFileOperator* fileOperator = file ? file->GetFileOperatorObject() : nullptr)
                fileOperator->SaveByteCounts();
    }
    return S_OK;
}

// Cuts the channel blocks down to the byte ranges of the selected files, and takes the bytes that
// fall away off each channel's size so that sizes and blocks still agree.
void CBtTaskExtra::RefreshFileChannels() {
    ZK_ASSERT_THREAD(m_thread);
    // The offsets are known once the last file's is not 0.
    if (!m_btTask || m_files.empty() || !m_files.back() || m_files.back()->GetOffset() == 0) return;
    CTaskChannelInfo* info = ChannelInfo();
    if (!info) return;
    std::vector<TaskByteRange> files;
    for (uint32_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i] && m_btTask->FileTable().IsSelected(i))
            files.push_back(
                {m_files[i]->GetOffset(), m_files[i]->GetOffset() + m_files[i]->GetSize()});
    }
    const std::vector<TaskByteRange> ranges = JoinSelectedRanges(files);
    // The new blocks are worked out from the current ones, so SetBlocks comes last.
    BtFileChannelsResult result = MapBlocksToSelectedFiles(info->Blocks(), ranges);
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        info->SubtractSize(channel, result.removed[channel]);
    info->SetBlocks(std::move(result.blocks));
}

// Side interfaces.

HRESULT CBtTaskExtra::GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppFiles || *ppFiles || !pCount) return E_INVALIDARG;
    // Until the task has created its files there is nothing to list, and the out parameters are
    // left untouched.
    if (!m_btTask || !(m_btTask->GetTaskRecord()->flags & kTaskRecordFileCreated)) return S_FALSE;
    // Both are relative building blocks: the listed names start with the task's folder and do not
    // include the save path, which is added only for the existence check.
    const std::u16string& savePath = m_btTask->GetTaskRecord()->savePath;
    const std::u16string folder = NormalizeTrailingBackslash(m_btTask->GetTaskRecord()->name, true);
    std::vector<std::u16string> listed;
    // Only a path that stays inside the save folder, through no link, is looked at.
    const auto exists = [&](const std::u16string& relative) {
        const auto path = PathInsideFolder(savePath, savePath + relative);
        return path && !os::IsSymbolicLink(*path) && os::FileExists(*path);
    };
    for (CBtFile* file : m_files) {
        if (!file) continue;
        const std::u16string relative =
            folder + NormalizeTrailingBackslash(file->GetPath(), true) + file->GetName();
        // The final name is preferred; the name with the added suffix is tried only when the first
        // does not exist. A file with neither on disk is left out, so each one adds at most one
        // entry.
        if (exists(relative))
            listed.push_back(relative);
        else if (exists(relative + u".bt.vd"))
            listed.push_back(relative + u".bt.vd");
    }
    const std::u16string torrent = folder + Hex(m_record.infoId) + u".torrent";
    if (exists(torrent)) listed.push_back(torrent);
    // ReleaseDownloadFileList frees the array with delete[].
    auto* array = new (std::nothrow) os::BSTR[m_files.size() + 1]();
    // The array has room for one name per slot plus the torrent, which is the most that can be
    // listed. The empty parentheses set the entries to null, so those past the count are null
    // rather than garbage.
    if (!array) return E_OUTOFMEMORY;
    for (size_t i = 0; i < listed.size(); ++i) array[i] = os::SysAllocString(listed[i]);
    *ppFiles = array;
    *pCount = static_cast<uint32_t>(listed.size());
    return S_OK;
}

// Answers S_OK or S_FALSE for one option bit of one file. Kind 2 is S_OK for a position in range,
// even an empty slot; kind 5 tests the bit with value 32.
HRESULT CBtTaskExtra::IsPropertyVerify(uint32_t position, uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    if (position >= m_files.size()) return kIndexOutOfRange;
    if (kind == 2) return S_OK;
    // Bits past the word's width are never set.
    if (kind >= 32 || !m_files[position]) return S_FALSE;
    return (m_files[position]->GetOptionBits() & (1u << kind)) ? S_OK : S_FALSE;
}

// IBtFileOwner.

IBtTask* CBtTaskExtra::GetOwnerTask() { return BtTaskInterface(); }

uint32_t CBtTaskExtra::GetFilePrimitiveIndex(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    // Without a task there is no table to ask, and kNoIndex is returned; the caller has to test
    // for it before using the index.
    return m_btTask ? m_btTask->FileTable().GetPrimitiveIndex(position) : CBtFileTable::kNoIndex;
}

bool CBtTaskExtra::IsFileSelected(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    return m_btTask && m_btTask->FileTable().IsSelected(position);
}

int64_t CBtTaskExtra::GetOwnerTaskId() {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = TaskBasic();
    // -1 stands for "no id" when the basic part is missing.
    return basic ? basic->GetTaskId() : -1;
}

uint32_t CBtTaskExtra::GetOwnerTaskStatus() {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = TaskBasic();
    return basic ? basic->GetStatusValue() : 0;
}

HRESULT CBtTaskExtra::CountVipResourceUse(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    (void)ChangeVipResourceUseCount(on);
    return S_OK;
}

// Refuses once the task link has been dropped, although this object still exists. On success the
// caller owns the added reference and must release it.
HRESULT CBtTaskExtra::GetOwnerExtra(ITaskExtra** ppExtra) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppExtra || *ppExtra) return E_INVALIDARG;
    if (!m_btTask) return E_FAIL;
    *ppExtra = static_cast<ITaskExtra*>(static_cast<CTaskExtra*>(this));
    (*ppExtra)->AddRef();
    return S_OK;
}

}  // namespace ZkTorvane
