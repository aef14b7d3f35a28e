/*
 * Serves the kernel's questions to the engine in two halves. The asynchronous half builds a
 * request, ties it to the caller's callback and cookie, and hands it to the executor through
 * Submit. The other half is a cache: the setters store values, and the getters copy them out
 * without asking the engine, so a getter is only as fresh as the last store. Nothing here takes a
 * lock; the members are guarded by the thread check that opens the methods.
 */
#include "kernel/requests/KernelRequests.h"

#include <algorithm>
#include <optional>

#include "engine/DownloadInterface.h"
#include "engine/KernelAsyncRequests.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/NetworkAddress.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {
namespace {

// With this address stored, GetLocalPeerInfo fails and does not report a peer.
constexpr uint32_t kNoLocalAddress = 0xFFFFFFFF;

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined. Low
// 5 and high 1 give 4294967301.
uint64_t Words64(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }

}  // namespace

CKernelRequests::CKernelRequests(ITorvane2* source, CCommandProcessor* executor,
                                 KeepDcdnQuota keepDcdnQuota)
    : m_source(source), m_executor(executor), m_keepDcdnQuota(std::move(keepDcdnQuota)) {}

// Common start for requests that need only this object as their target. The two byte-count
// requests also pass a flag, which can be refused, so they are built by hand and check the result.
template <class Request>
std::unique_ptr<Request> CKernelRequests::NewRequest() {
    ZK_ASSERT_THREAD(m_thread);
    auto request = std::make_unique<Request>();
    // Only a null target is refused.
    (void)request->SetKernel(this);
    return request;
}

// Takes ownership of the request, and each asynchronous call ends here. The source interface and
// the callback are set before the executor gets the request, because after the move it can no
// longer be touched.
HRESULT CKernelRequests::Submit(std::unique_ptr<CEngineRequest> request, os::IUnknown* callback,
                                uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // The callback hears the kernel as its ITorvane2, not as its identity.
    request->SetSourceIid(ITorvane2::kIid);
    // On failure the caller gets this code unchanged, and the request is destroyed without having
    // reached the executor.
    HRESULT hr = request->SetCallback(callback, m_source, cookie);
    if (FAILED(hr)) return hr;
    // A refused request is deleted unrun and calls nobody back, so its caller
    // must hear of it here.
    hr = m_executor->Submit(std::move(request));
    // Failure codes of the executor are folded into E_FAIL, and success codes into S_OK.
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT CKernelRequests::RequestDefaultListenPortAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return Submit(NewRequest<CDefaultListenPortRequest>(), callback, cookie);
}

HRESULT CKernelRequests::RequestCommonP2pChannelCreditAsync(os::IUnknown* callback,
                                                            uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return Submit(NewRequest<CScoreAndLevelRequest>(), callback, cookie);
}

HRESULT CKernelRequests::RequestUploadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                                     uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    auto request = std::make_unique<CUploadDataBytesRequest>();
    HRESULT hr = request->SetKernel(this, flag);
    // A refused flag ends the call here, so the callback is not used and nothing is queued.
    if (FAILED(hr)) return hr;
    return Submit(std::move(request), callback, cookie);
}

HRESULT CKernelRequests::RequestDownloadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                                       uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    auto request = std::make_unique<CDownloadDataBytesRequest>();
    HRESULT hr = request->SetKernel(this, flag);
    if (FAILED(hr)) return hr;
    return Submit(std::move(request), callback, cookie);
}

HRESULT CKernelRequests::RequestProcessProtectStatusAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return Submit(NewRequest<CProcessProtectStatusRequest>(), callback, cookie);
}

HRESULT CKernelRequests::RequestProcessProtectRecordAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return Submit(NewRequest<CProcessProtectRecordRequest>(), callback, cookie);
}

HRESULT CKernelRequests::Request3rdSpeedLimitStatusAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return Submit(NewRequest<C3rdSpeedLimitStatusRequest>(), callback, cookie);
}

HRESULT CKernelRequests::RequestLocalPeerInfoAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return Submit(NewRequest<CLocalPeerInfoRequest>(), callback, cookie);
}

HRESULT CKernelRequests::SetDcdnQuotaAsync(const char16_t* text, uint64_t quota, uint32_t value,
                                           os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Tested first, so a null text cannot replace the quota already kept. Past this point the
    // quota is kept even when Submit fails.
    if (!text) return E_INVALIDARG;
    // Kept before the request runs: a restarted engine gets it whatever this
    // engine answers.
    if (m_keepDcdnQuota) m_keepDcdnQuota(text, quota, value);
    auto request = std::make_unique<CSetDcdnQuotaRequest>();
    request->SetQuota(text, &quota, value);
    return Submit(std::move(request), callback, cookie);
}

HRESULT CKernelRequests::GetDefaultListenPort(uint16_t* pFirst, uint16_t* pSecond) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pFirst || !pSecond) return E_INVALIDARG;
    // One port of 0 is enough to count as not known: 6000 and 0 give S_FALSE with both outputs
    // untouched. S_FALSE passes SUCCEEDED, so callers must compare with S_OK before reading the
    // ports.
    if (m_listenPorts[0] == 0 || m_listenPorts[1] == 0) return S_FALSE;
    *pFirst = m_listenPorts[0];
    *pSecond = m_listenPorts[1];
    return S_OK;
}

HRESULT CKernelRequests::GetCommonP2pChannelCredit(uint32_t* pFirst, uint32_t* pSecond,
                                                   uint32_t* pThird) {
    ZK_ASSERT_THREAD(m_thread);
    // Null gives E_POINTER here, where the other getters answer E_INVALIDARG.
    if (!pFirst || !pSecond || !pThird) return E_POINTER;
    *pFirst = m_credit[0];
    *pSecond = m_credit[1];
    *pThird = m_credit[2];
    return S_OK;
}

HRESULT CKernelRequests::GetUploadDataBytes(uint64_t* pBytes) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pBytes) return E_INVALIDARG;
    *pBytes = m_uploadBytes.Total();
    return S_OK;
}

HRESULT CKernelRequests::GetDownloadDataBytes(uint64_t* pBytes) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pBytes) return E_INVALIDARG;
    *pBytes = m_downloadBytes.Total();
    return S_OK;
}

HRESULT CKernelRequests::GetProtectedProcessCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_flows.size());
    // The count doubles as the result: three entries return 3, a success code, and one entry
    // returns 1, which equals S_FALSE. Callers should test with SUCCEEDED or read *pCount, not
    // compare with S_OK.
    return static_cast<HRESULT>(*pCount);
}

HRESULT CKernelRequests::GetProtectedProcessStatus(uint32_t index, os::BSTR* pName,
                                                   uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    // *pName must come in null, since the new string would overwrite a held one and leak it. The
    // caller frees the string it gets.
    if (!pName || *pName || !pValue) return E_INVALIDARG;
    if (index >= m_flows.size()) return kIndexOutOfRange;
    const CProcessProtectFlowEntry& entry = m_flows[index];
    *pName = os::SysAllocString(entry.name);
    // *pValue is written only after this test, so it keeps its old content when the allocation
    // fails.
    if (!*pName) return E_OUTOFMEMORY;
    *pValue = entry.value;
    return S_OK;
}

HRESULT CKernelRequests::GetProtectProcessRecordCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_protectRecords.size());
    // Returns the count as a success code, as GetProtectedProcessCount does.
    return static_cast<HRESULT>(*pCount);
}

HRESULT CKernelRequests::GetProtectProcessRecord(uint32_t index, uint64_t* pFirst,
                                                 uint64_t* pSecond, uint32_t* pThird,
                                                 uint64_t* pFourth) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pFirst || !pSecond || !pThird || !pFourth) return E_INVALIDARG;
    // The index is unsigned, so this one test covers the whole range, and with no records even
    // index 0 is refused.
    if (index >= m_protectRecords.size()) return kIndexOutOfRange;
    const ProtectRecord& record = m_protectRecords[index];
    *pFirst = record.first;
    *pSecond = record.second;
    *pThird = record.third;
    *pFourth = record.fourth;
    return S_OK;
}

HRESULT CKernelRequests::Get3rdSpeedLimitStatus(uint32_t* pFirst, uint32_t* pSecond,
                                                uint32_t* pThird) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pFirst || !pSecond || !pThird) return E_INVALIDARG;
    *pFirst = m_speedLimitStatus[0];
    *pSecond = m_speedLimitStatus[1];
    *pThird = m_speedLimitStatus[2];
    return S_OK;
}

HRESULT CKernelRequests::GetLocalPeerInfo(uint8_t* pPeerId, os::BSTR* pAddress,
                                          uint16_t* pFirstPort, uint16_t* pSecondPort,
                                          uint32_t* pValue, uint32_t* pFirstFlag,
                                          uint32_t* pSecondFlag) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPeerId || !pAddress || *pAddress || !pFirstPort || !pSecondPort || !pValue ||
        !pFirstFlag || !pSecondFlag)
        return E_INVALIDARG;
    if (m_localPeer.ipv4 == kNoLocalAddress) return E_FAIL;
    // *pAddress can be null beside S_OK, when the address has no text form, so callers must check
    // it before use.
    const std::optional<std::u16string> address = os::Ipv4AddressToText(m_localPeer.ipv4);
    *pAddress = address ? os::SysAllocString(*address) : nullptr;
    // No length is passed in, so the caller's buffer must have room for the whole peer id.
    std::copy(m_localPeer.peerId.begin(), m_localPeer.peerId.end(), pPeerId);
    *pFirstPort = m_localPeer.firstPort;
    *pSecondPort = m_localPeer.secondPort;
    *pValue = m_localPeer.value;
    *pFirstFlag = m_localPeer.firstFlag;
    *pSecondFlag = m_localPeer.secondFlag;
    return S_OK;
}

HRESULT CKernelRequests::ClearUploadDataBytes() {
    ZK_ASSERT_THREAD(m_thread);
    // The engine reports success as 0. This method does not itself touch m_uploadBytes, which goes
    // on holding its total.
    return CallEngine<&EngineFunctionTable::clear_upload_data_bytes>() == 0 ? S_OK : E_FAIL;
}

// Must run between the last reading of the old engine and the first of the new one. Readings 100
// and 150 count 50; after the fold a reading of 30 makes the total 80. Without the fold, 30 would
// lie below the baseline of 100 and be ignored.
void CKernelRequests::FoldDataByteCounters() {
    ZK_ASSERT_THREAD(m_thread);
    m_uploadBytes.Fold();
    m_downloadBytes.Fold();
}

void CKernelRequests::UpdateUploadDataBytes(uint64_t bytes) {
    ZK_ASSERT_THREAD(m_thread);
    m_uploadBytes.Update(bytes);
}

void CKernelRequests::UpdateDownloadDataBytes(uint64_t bytes) {
    ZK_ASSERT_THREAD(m_thread);
    m_downloadBytes.Update(bytes);
}

// Stored unchecked; a 0 in either place makes GetDefaultListenPort answer S_FALSE.
void CKernelRequests::SetDefaultListenPorts(uint16_t first, uint16_t second) {
    ZK_ASSERT_THREAD(m_thread);
    m_listenPorts[0] = first;
    m_listenPorts[1] = second;
}

void CKernelRequests::SetScoreAndLevel(uint32_t a, uint32_t b, uint32_t c) {
    ZK_ASSERT_THREAD(m_thread);
    m_credit[0] = a;
    m_credit[1] = b;
    m_credit[2] = c;
}

void CKernelRequests::StoreProcessProtectFlowInfo(std::vector<CProcessProtectFlowEntry> entries) {
    ZK_ASSERT_THREAD(m_thread);
    // The new list replaces the old one whole, so a count or index read earlier may no longer fit.
    m_flows = std::move(entries);
}

void CKernelRequests::StoreProcessProtectRecords(std::vector<te_protect_record> records) {
    ZK_ASSERT_THREAD(m_thread);
    // The 28 bytes are u64 at 0, u64 at 8, u32 at 16 and u64 at 20, little-endian:
    // seven words, low word first.
    m_protectRecords.clear();
    m_protectRecords.reserve(records.size());
    // Assembled word by word because an ordinary struct would usually align the last u64 to offset
    // 24, not 20. Words 1, 0, 2, 0, 7, 0, 1 give 1, 2, 7 and 4294967296.
    for (const te_protect_record& r : records)
        m_protectRecords.push_back({Words64(r.words[0], r.words[1]),
                                    Words64(r.words[2], r.words[3]), r.words[4],
                                    Words64(r.words[5], r.words[6])});
}

void CKernelRequests::Set3rdSpeedLimitStatus(uint32_t a, uint32_t b, uint32_t c) {
    ZK_ASSERT_THREAD(m_thread);
    m_speedLimitStatus[0] = a;
    m_speedLimitStatus[1] = b;
    m_speedLimitStatus[2] = c;
}

void CKernelRequests::SetLocalPeerInfo(const CLocalPeerInfo& info) {
    ZK_ASSERT_THREAD(m_thread);
    // All fields change together, so a getter cannot mix the address of one report with the ports
    // of another.
    m_localPeer = info;
}

}  // namespace ZkTorvane
