// CKernelRequests: the kernel's asynchronous engine requests (the Request...Async
// methods and SetDcdnQuotaAsync) and the results they leave for the getters.
// Each method queues one request on the kernel's executor and returns; the
// request stores its result here (this is the requests' IKernelRequestTarget)
// and then calls its caller back with the kernel as source. Stored results stay
// until the next result of their kind; only an engine restart folds the byte
// counters. The kernel object holds it as a contained object, so a request
// holds the kernel while it runs. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/KernelRequestTarget.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/requests/DataByteCounter.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;
class CEngineRequest;

class CKernelRequests : public IKernelRequestTarget {
public:
    using Interfaces = os::InterfaceMap<IKernelRequestTarget>;
    // Keeps the DCDN quota where a restarted engine gets it again.
    using KeepDcdnQuota = std::function<void(const std::u16string&, uint64_t, uint32_t)>;

    // REQUIRES: source (the callbacks' source) and executor outlive the object.
    // Interface thread.
    CKernelRequests(ITorvane2* source, CCommandProcessor* executor, KeepDcdnQuota keepDcdnQuota);
    CKernelRequests(const CKernelRequests&) = delete;
    CKernelRequests& operator=(const CKernelRequests&) = delete;

    // The requests. S_OK when queued: the callback (may be null) then hears
    // Complete(kernel, result, cookie) once, S_OK after the result was stored,
    // E_FAIL for an engine refusal, kEngineRequestTimedOut after 30 s.
    // E_NOINTERFACE for a callback without the request's interface; E_FAIL when
    // the executor or the engine refuses the request (after Uninitialize too):
    // nobody is called back then. Interface thread.
    HRESULT RequestDefaultListenPortAsync(os::IUnknown* callback, uint32_t cookie);
    HRESULT RequestCommonP2pChannelCreditAsync(os::IUnknown* callback, uint32_t cookie);
    // Only the flag's byte reaches the engine.
    HRESULT RequestUploadDataBytesAsync(uint8_t flag, os::IUnknown* callback, uint32_t cookie);
    HRESULT RequestDownloadDataBytesAsync(uint8_t flag, os::IUnknown* callback, uint32_t cookie);
    HRESULT RequestProcessProtectStatusAsync(os::IUnknown* callback, uint32_t cookie);
    HRESULT RequestProcessProtectRecordAsync(os::IUnknown* callback, uint32_t cookie);
    HRESULT Request3rdSpeedLimitStatusAsync(os::IUnknown* callback, uint32_t cookie);
    HRESULT RequestLocalPeerInfoAsync(os::IUnknown* callback, uint32_t cookie);
    // Keeps text, quota and value for a restarted engine first, whatever the
    // request's end; E_INVALIDARG (nothing kept) for a null text. Its result
    // is S_OK only when the engine answered 0. Interface thread.
    HRESULT SetDcdnQuotaAsync(const char16_t* text, uint64_t quota, uint32_t value,
                              os::IUnknown* callback, uint32_t cookie);

    // Getters of the stored results: E_INVALIDARG for a null out, unless said
    // otherwise; a string out must point to null. Interface thread.
    // S_FALSE, nothing written, while either port is 0.
    HRESULT GetDefaultListenPort(uint16_t* pFirst, uint16_t* pSecond);
    // E_POINTER for a null out.
    HRESULT GetCommonP2pChannelCredit(uint32_t* pFirst, uint32_t* pSecond, uint32_t* pThird);
    // The total across engine runs.
    HRESULT GetUploadDataBytes(uint64_t* pBytes);
    HRESULT GetDownloadDataBytes(uint64_t* pBytes);
    // Writes the count and answers it as the result (0: S_OK).
    HRESULT GetProtectedProcessCount(uint32_t* pCount);
    // kIndexOutOfRange for an index not below the count.
    HRESULT GetProtectedProcessStatus(uint32_t index, os::BSTR* pName, uint32_t* pValue);
    // Writes the count and answers it as the result (0: S_OK).
    HRESULT GetProtectProcessRecordCount(uint32_t* pCount);
    // kIndexOutOfRange for an index not below the count.
    HRESULT GetProtectProcessRecord(uint32_t index, uint64_t* pFirst, uint64_t* pSecond,
                                    uint32_t* pThird, uint64_t* pFourth);
    HRESULT Get3rdSpeedLimitStatus(uint32_t* pFirst, uint32_t* pSecond, uint32_t* pThird);
    // pPeerId: 16 bytes. E_FAIL while no address was received; *pAddress is the
    // address in dotted-decimal form, or null when it cannot be converted.
    HRESULT GetLocalPeerInfo(uint8_t* pPeerId, os::BSTR* pAddress, uint16_t* pFirstPort,
                             uint16_t* pSecondPort, uint32_t* pValue, uint32_t* pFirstFlag,
                             uint32_t* pSecondFlag);

    // The engine's clear_upload_data_bytes: E_FAIL when it refuses. The stored
    // counters stay. Interface thread.
    HRESULT ClearUploadDataBytes();
    // A restarted engine counts from zero: both counters keep their totals.
    // Interface thread.
    void FoldDataByteCounters();

    // IKernelRequestTarget.
    void UpdateUploadDataBytes(uint64_t bytes) override;
    void UpdateDownloadDataBytes(uint64_t bytes) override;
    void SetDefaultListenPorts(uint16_t first, uint16_t second) override;
    void SetScoreAndLevel(uint32_t a, uint32_t b, uint32_t c) override;
    void StoreProcessProtectFlowInfo(std::vector<CProcessProtectFlowEntry> entries) override;
    void StoreProcessProtectRecords(std::vector<te_protect_record> records) override;
    void Set3rdSpeedLimitStatus(uint32_t a, uint32_t b, uint32_t c) override;
    void SetLocalPeerInfo(const CLocalPeerInfo& info) override;

protected:
    ~CKernelRequests() = default;

private:
    // A protect record as the getter hands it out.
    struct ProtectRecord {
        uint64_t first = 0;
        uint64_t second = 0;
        uint32_t third = 0;
        uint64_t fourth = 0;
    };
    // A new request of the kind, with this object as its target.
    template <class Request>
    std::unique_ptr<Request> NewRequest();
    // Binds callback and cookie and queues the request; see the requests' answers.
    HRESULT Submit(std::unique_ptr<CEngineRequest> request, os::IUnknown* callback,
                   uint32_t cookie);

    ITorvane2* const m_source;
    CCommandProcessor* const m_executor;
    const KeepDcdnQuota m_keepDcdnQuota;

    uint16_t m_listenPorts[2] GUARDED_BY(m_thread) = {0, 0};
    uint32_t m_credit[3] GUARDED_BY(m_thread) = {0, 0, 0};
    CDataByteCounter m_uploadBytes GUARDED_BY(m_thread);
    CDataByteCounter m_downloadBytes GUARDED_BY(m_thread);
    std::vector<CProcessProtectFlowEntry> m_flows GUARDED_BY(m_thread);
    std::vector<ProtectRecord> m_protectRecords GUARDED_BY(m_thread);
    uint32_t m_speedLimitStatus[3] GUARDED_BY(m_thread) = {0, 0, 0};
    // An address of all ones: no result yet.
    CLocalPeerInfo m_localPeer GUARDED_BY(m_thread){.ipv4 = 0xFFFFFFFF};
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
