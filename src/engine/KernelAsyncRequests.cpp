/*
 * Carries out the kernel's asynchronous engine requests: each one starts an engine operation in
 * Submit and reads its outcome in Query, which is repeated while it returns E_PENDING. Most keep
 * the operation's handle in m_handle, let the mapping functions turn engine answers into an
 * HRESULT, and pass values to the kernel target only after S_OK. A request without a kernel target
 * still completes, and its values are dropped. The quota request reports just success or failure.
 * The proxy check has no handle: it is polled and cancelled through calls that name no operation,
 * so its ending paths cancel explicitly.
 */
#include "engine/KernelAsyncRequests.h"

#include <algorithm>
#include <vector>

#include "engine/ProtectRecordQuery.h"

namespace ZkTorvane {
namespace {

// Zeroes memory that held a secret so that the stores are not optimised away.
void WipeBytes(void* data, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size--) *p++ = 0;
}

// A flow record's name, read only within its field: the engine's terminating
// zero is not trusted to be there.
std::u16string FlowName(const te_protect_flow_record& record) {
    const te_char* begin = record.name;
    // Without a zero in the field, end is the field's end and the whole field becomes the name.
    const te_char* end = std::find(begin, begin + std::size(record.name), te_char(0));
    return std::u16string(begin, end);
}

}  // namespace

int32_t CKernelAsyncRequest::GetPriority() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return 1;
}

HRESULT CKernelAsyncRequest::SetKernel(IKernelRequestTarget* kernel) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A null kernel is refused and the one set before stays in place.
    if (!kernel) return E_INVALIDARG;
    m_kernel = os::ComPtr<IKernelRequestTarget>(kernel);
    return S_OK;
}

HRESULT CDataBytesOperation::SetKernel(IKernelRequestTarget* kernel, uint32_t flag) {
    // The flag is stored only once the kernel was accepted, so a refused call changes neither.
    HRESULT hr = CKernelAsyncRequest::SetKernel(kernel);
    if (FAILED(hr)) return hr;
    m_flag = flag;
    return S_OK;
}

HRESULT CDataBytesOperation::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The engine takes one byte, so only the low eight bits count: 0x101 is sent as 1.
    const uint8_t flag = static_cast<uint8_t>(m_flag & 0xFF);
    return MapEngineSubmitResult(
        m_upload ? CallEngine<&EngineFunctionTable::submit_get_upload_data_bytes_opt>(
                       flag, m_handle.Put())
                 : CallEngine<&EngineFunctionTable::submit_get_download_data_bytes_opt>(
                       flag, m_handle.Put()));
}

HRESULT CDataBytesOperation::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint64_t bytes = 0;
    // m_upload must pick the same side here as in Submit, because the handle belongs to the
    // operation started there.
    const HRESULT hr = MapEngineQueryResult(
        m_upload ? CallEngine<&EngineFunctionTable::query_get_upload_data_bytes_result>(
                       m_handle.Get(), &bytes)
                 : CallEngine<&EngineFunctionTable::query_get_download_data_bytes_result>(
                       m_handle.Get(), &bytes),
        &m_handle);
    // Pending and failure both leave here, so bytes is used only when the engine has filled it.
    if (hr != S_OK) return hr;
    if (m_kernel) {
        if (m_upload)
            m_kernel->UpdateUploadDataBytes(bytes);
        else
            m_kernel->UpdateDownloadDataBytes(bytes);
    }
    return S_OK;
}

HRESULT CDefaultListenPortRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_default_listen_port_opt>(m_handle.Put()));
}

HRESULT CDefaultListenPortRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint32_t first = 0;
    uint32_t second = 0;
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_default_listen_port_result>(
                                 m_handle.Get(), &first, &second),
                             &m_handle);
    if (hr != S_OK) return hr;
    // The engine answers in 32 bits and the kernel takes 16-bit ports; the casts drop the upper
    // half.
    if (m_kernel)
        m_kernel->SetDefaultListenPorts(static_cast<uint16_t>(first),
                                        static_cast<uint16_t>(second));
    return S_OK;
}

HRESULT CScoreAndLevelRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_score_and_level_opt>(m_handle.Put()));
}

HRESULT CScoreAndLevelRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    const int32_t answer =
        CallEngine<&EngineFunctionTable::query_score_and_level_result>(m_handle.Get(), &a, &b, &c);
    // The engine wants the question asked again, which is neither pending nor failure, so it is
    // handled before the mapping. The old handle is released first because Submit writes the new
    // one into the same m_handle. Submit's result becomes the result of this poll: polling goes on
    // with the new handle, or a refusal ends the request.
    if (answer == kEngineResubmit) {
        m_handle.Release();
        return Submit();
    }
    const HRESULT hr = MapEngineQueryResult(answer, &m_handle);
    if (hr != S_OK) return hr;
    if (m_kernel) m_kernel->SetScoreAndLevel(a, b, c);
    return S_OK;
}

HRESULT CProcessProtectStatusRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_protect_process_flow_info_opt>(m_handle.Put()));
}

HRESULT CProcessProtectStatusRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<te_protect_flow_record> records;
    // The helper supplies the count and the buffer, and the lambda adds the handle. The raw engine
    // answer comes back, so the mapping below works as for the other requests.
    const int32_t answer = QueryProtectRecords<te_protect_flow_record>(
        [this](uint32_t* count, te_protect_flow_record* buffer) {
            return CallEngine<&EngineFunctionTable::query_get_protect_process_flow_info_result>(
                m_handle.Get(), count, buffer);
        },
        &records);
    const HRESULT hr = MapEngineQueryResult(answer, &m_handle);
    if (hr != S_OK) return hr;
    // The fixed-size names become strings of their own, and the finished list is moved to the
    // kernel. An answer without records hands over an empty list.
    std::vector<CProcessProtectFlowEntry> entries;
    entries.reserve(records.size());
    for (const te_protect_flow_record& record : records)
        entries.push_back({FlowName(record), record.value});
    if (m_kernel) m_kernel->StoreProcessProtectFlowInfo(std::move(entries));
    return S_OK;
}

HRESULT CProcessProtectRecordRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_protect_record_list_opt>(m_handle.Put()));
}

HRESULT CProcessProtectRecordRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<te_protect_record> records;
    const int32_t answer = QueryProtectRecords<te_protect_record>(
        [this](uint32_t* count, te_protect_record* buffer) {
            return CallEngine<&EngineFunctionTable::query_get_protect_record_list_result>(
                m_handle.Get(), count, buffer);
        },
        &records);
    const HRESULT hr = MapEngineQueryResult(answer, &m_handle);
    if (hr != S_OK) return hr;
    // These records go to the kernel in the engine's own form, without conversion.
    if (m_kernel) m_kernel->StoreProcessProtectRecords(std::move(records));
    return S_OK;
}

HRESULT C3rdSpeedLimitStatusRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_limit_speed_firewall_info_opt>(m_handle.Put()));
}

HRESULT C3rdSpeedLimitStatusRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_get_limit_speed_firewall_info_result>(m_handle.Get(),
                                                                                     &a, &b, &c),
        &m_handle);
    // The three values are passed on together and only after S_OK, so the kernel gets no partial
    // status.
    if (hr != S_OK) return hr;
    if (m_kernel) m_kernel->Set3rdSpeedLimitStatus(a, b, c);
    return S_OK;
}

HRESULT CLocalPeerInfoRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_local_peer_property_opt>(m_handle.Put()));
}

HRESULT CLocalPeerInfoRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    te_local_peer_property record{};
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_get_local_peer_property_result>(
                                 m_handle.Get(), &record),
                             &m_handle);
    if (hr != S_OK) return hr;
    CLocalPeerInfo info;
    // The length comes from the record's field and the copy does not check its target: peerId must
    // hold at least as many elements as peer_id.
    std::copy(std::begin(record.peer_id), std::end(record.peer_id), info.peerId.begin());
    info.ipv4 = record.ipv4;
    info.firstPort = record.port1;
    info.secondPort = record.port2;
    info.value = record.value;
    info.firstFlag = record.flag1;
    info.secondFlag = record.flag2;
    if (m_kernel) m_kernel->SetLocalPeerInfo(info);
    return S_OK;
}

void CSetDcdnQuotaRequest::SetQuota(const char16_t* text, const uint64_t* quota, uint32_t value) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Kept apart from m_text because a null text and an empty one give the same string. Null makes
    // Submit fail, while an empty text is sent with length 0.
    m_hasText = text != nullptr;
    m_text = text ? std::u16string(text) : std::u16string();
    // A null quota is sent as 0. Text and quota are copied, so the caller's pointers need not
    // outlive this call.
    m_quota = quota ? *quota : 0;
    m_value = value;
}

HRESULT CSetDcdnQuotaRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A missing function counts as refused, as a null text does.
    auto submit = CDownloadInterface::Functions().submit_set_dcdn_quota_opt;
    if (!submit || !m_hasText) return E_FAIL;
    // The length counts UTF-16 units without the terminating zero: u"abc" gives 3.
    return MapEngineSubmitResult(submit(m_text.c_str(), static_cast<uint32_t>(m_text.size()),
                                        m_quota, m_value, m_handle.Put()));
}

HRESULT CSetDcdnQuotaRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    auto query = CDownloadInterface::Functions().query_set_dcdn_quota_result;
    if (!query) return E_FAIL;
    uint32_t answer = 0;
    // A handle the engine no longer knows is not given back; every other failure
    // keeps it for the destructor.
    const HRESULT hr = MapEngineQueryResult(query(m_handle.Get(), &answer), &m_handle);
    if (hr != S_OK) return hr;
    // Two results are checked in turn: hr says whether the engine has answered, and answer says
    // whether it accepted the quota. A non-zero answer therefore fails a query that itself
    // succeeded.
    return answer == 0 ? S_OK : E_FAIL;
}

HRESULT CVerifyProxyRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_verifier) return E_FAIL;
    te_proxy_record record{};
    // A failure is kept in hr and not returned at once, because the wipe below must also run when
    // only some fields were filled.
    HRESULT hr = m_verifier->BuildEngineProxy(&record);
    if (SUCCEEDED(hr))
        hr = MapEngineSubmitResult(CallEngine<&EngineFunctionTable::asyn_verify_proxy_u>(&record));
    // The record holds the user and the password.
    WipeBytes(&record, sizeof(record));
    return hr;
}

HRESULT CVerifyProxyRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Cancellation is looked at before the engine is asked, so it wins over a result that is
    // already there.
    if (m_verifier && m_verifier->IsCheckCancelled()) {
        CallEngine<&EngineFunctionTable::cancel_verify_proxy>();
        return E_ABORT;
    }
    uint32_t state = 0;
    const int32_t answer = CallEngine<&EngineFunctionTable::query_verify_proxy_result>(&state);
    // There is no handle to look after, so the answer is mapped here: pending keeps polling, any
    // other non-zero answer fails.
    if (answer != 0) return answer == EngineResultPending ? E_PENDING : E_FAIL;
    if (state == 4) return E_PENDING;  // still checking
    // Any state but 4 ends the check, so the engine's side is ended here before the state is
    // translated.
    CallEngine<&EngineFunctionTable::cancel_verify_proxy>();
    switch (state) {
        case 0:
            return S_OK;
        case 1:
            return kProxyCheckRefused;
        case 2:
            return kProxyCheckUnreachable;
        case 3:
            // The same code as for a cancellation seen at the top of Query.
            return E_ABORT;
        default:
            return E_FAIL;
    }
}

HRESULT CVerifyProxyRequest::GetTimeoutResult() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A time-out does not query again, so the running check has to be cancelled here. This call
    // therefore acts on the engine and is more than a getter.
    CallEngine<&EngineFunctionTable::cancel_verify_proxy>();
    return kEngineRequestTimedOut;
}

}  // namespace ZkTorvane
