// The kernel object's engine requests: the upload and download byte counters,
// the default listen ports, the score and level, the protected-process status
// and records, the firewall speed-limit status, the local peer's properties, the
// dcdn quota and the proxy verifier's check. Each submits one engine request,
// polls its query, stores the answer in its target and then completes through
// its callback's Complete. The kernel's Async methods create one, call
// SetCallback, hand it the target through its setter and submit it; the
// executor owns and deletes it. Interface thread throughout.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "engine/KernelRequestTarget.h"
#include "engine/ProxyCheckTarget.h"
#include "foundation/KernelResults.h"

namespace ZkTorvane {

// The callback interfaces of the requests: Complete (source, result, cookie).
#define ZK_KERNEL_REQUEST_CALLBACK(name, iid)              \
    struct name : IEngineRequestCallback {                 \
        static constexpr os::IID kIid = os::MakeGuid(iid); \
                                                           \
    protected:                                             \
        ~name() = default;                                 \
    };
ZK_KERNEL_REQUEST_CALLBACK(IUploadDataBytesCallback, "EE7B31E8-59F2-4AE2-9D25-CD2EC9E12A62")
ZK_KERNEL_REQUEST_CALLBACK(IDownloadDataBytesCallback, "8E2C96E1-4150-467F-852D-F999300C4009")
ZK_KERNEL_REQUEST_CALLBACK(IDefaultListenPortCallback, "A222BC9A-91C4-4F83-B9CB-5AA0EFFC9ECD")
ZK_KERNEL_REQUEST_CALLBACK(IScoreAndLevelCallback, "FAE17BB9-EBAF-4884-B273-0F8D6E3FB22A")
ZK_KERNEL_REQUEST_CALLBACK(IProcessProtectStatusCallback, "712DDDEF-1E96-4EB2-BD82-2C19A200DB55")
ZK_KERNEL_REQUEST_CALLBACK(IProcessProtectRecordCallback, "77A65514-605A-42B8-B17A-ECFFC5107B9B")
ZK_KERNEL_REQUEST_CALLBACK(I3rdSpeedLimitStatusCallback, "9E2C50F3-6EFC-46F3-A06D-FBDBDDE43589")
ZK_KERNEL_REQUEST_CALLBACK(ISetDcdnQuotaCallback, "08A41068-4628-477A-A60C-1FCE1FF9D4B0")
ZK_KERNEL_REQUEST_CALLBACK(IVerifyProxyCallback, "BB5C71DE-B778-4ED5-BE18-6C2D890AA350")
#undef ZK_KERNEL_REQUEST_CALLBACK
// The local peer request's callback answers the firewall status's interface:
// the status sink has three interfaces for its four requests.
using ILocalPeerInfoCallback = I3rdSpeedLimitStatusCallback;

// The common part: priority 1 and the kernel target every request but the dcdn
// quota and the proxy check stores its answer in.
class CKernelAsyncRequest : public CEngineRequest {
public:
    int32_t GetPriority() override;
    // Keeps the target with a reference. E_INVALIDARG for null.
    [[nodiscard]] HRESULT SetKernel(IKernelRequestTarget* kernel);

protected:
    os::ComPtr<IKernelRequestTarget> m_kernel;
    CEngineHandle m_handle;
};

// Upload and download byte counters: only the flag's low byte reaches the engine.
class CDataBytesOperation : public CKernelAsyncRequest {
public:
    // Keeps the kernel and the flag. E_INVALIDARG for a null kernel.
    [[nodiscard]] HRESULT SetKernel(IKernelRequestTarget* kernel, uint32_t flag);

protected:
    explicit CDataBytesOperation(bool upload) : m_upload(upload) {}
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    const bool m_upload;
    uint32_t m_flag = 0xFFFFFFFF;
};
using CUploadDataBytesOperation = CDataBytesOperation;
using CDownloadDataBytesOperation = CDataBytesOperation;

class CUploadDataBytesRequest final : public CDataBytesOperation {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("26F65DAB-F231-43AC-A59C-F788A8579AFB");
    CUploadDataBytesRequest() : CDataBytesOperation(true) {}
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return IUploadDataBytesCallback::kIid; }
};

class CDownloadDataBytesRequest final : public CDataBytesOperation {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("4725D051-A093-4F2E-96BD-ACF041220E4E");
    CDownloadDataBytesRequest() : CDataBytesOperation(false) {}
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return IDownloadDataBytesCallback::kIid; }
};

class CDefaultListenPortRequest final : public CKernelAsyncRequest {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("EF658FAF-7582-4942-AFF4-2DD71D400438");
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return IDefaultListenPortCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
};
using CDefaultListenPortOperation = CDefaultListenPortRequest;

// An answer of -1006 gives the handle back and submits anew; the request keeps
// polling on the new handle.
class CScoreAndLevelRequest final : public CKernelAsyncRequest {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("C9660B36-81AF-4EBB-91EB-7F1748160FC5");
    static constexpr int32_t kEngineResubmit = -1006;
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return IScoreAndLevelCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
};
using CScoreAndLevelOperation = CScoreAndLevelRequest;

// The four requests that hold only the kernel and one handle.
class CEngineHandleOperation : public CKernelAsyncRequest {};

class CProcessProtectStatusRequest final : public CEngineHandleOperation {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("9CE404BD-84A1-428A-A360-AF308A3A565E");
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return IProcessProtectStatusCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
};

class CProcessProtectRecordRequest final : public CEngineHandleOperation {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("FD256823-9C15-445A-82EB-5F24BA25DFCE");
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return IProcessProtectRecordCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
};

class C3rdSpeedLimitStatusRequest final : public CEngineHandleOperation {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("BE0EA9F6-74C6-4924-91AE-D4A588E48C46");
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return I3rdSpeedLimitStatusCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
};

class CLocalPeerInfoRequest final : public CEngineHandleOperation {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("79B072C6-DC8F-4656-BEC5-ABADF80E9C3C");
    const os::GUID* GetTypeId() override { return &kTypeId; }

protected:
    const os::IID& GetCallbackIid() const override { return ILocalPeerInfoCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
};

class CSetDcdnQuotaRequest final : public CEngineRequest {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("7941AF02-2F82-4455-9C64-D79E0CA993B4");
    const os::GUID* GetTypeId() override { return &kTypeId; }
    int32_t GetPriority() override { return 1; }
    // Keeps the quota's text (null: the submit is refused), the quota and the value.
    void SetQuota(const char16_t* text, const uint64_t* quota, uint32_t value);

protected:
    const os::IID& GetCallbackIid() const override { return ISetDcdnQuotaCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    std::u16string m_text;
    bool m_hasText = false;
    uint64_t m_quota = 0;
    uint32_t m_value = 0;
    CEngineHandle m_handle;
};
using CSetDcdnQuotaOperation = CSetDcdnQuotaRequest;

// Checks the verifier's proxy: the engine checks one proxy at a time and answers
// a state; every state but "still checking" ends the engine's check. The record
// carries the proxy's user and password, so it is wiped as soon as the engine
// has taken it and never logged.
class CVerifyProxyRequest final : public CEngineRequest {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("86E25626-1553-4D5E-BA31-29418B6C6D43");
    // The verifier is the request's owner and is held with a reference.
    explicit CVerifyProxyRequest(IProxyCheckTarget* verifier) : m_verifier(verifier) {}
    const os::GUID* GetTypeId() override { return &kTypeId; }
    int32_t GetPriority() override { return 1; }

protected:
    const os::IID& GetCallbackIid() const override { return IVerifyProxyCallback::kIid; }
    HRESULT Submit() override;
    HRESULT Query() override;
    HRESULT GetTimeoutResult() override;

private:
    os::ComPtr<IProxyCheckTarget> m_verifier;
};
using CVerifyProxyOperation = CVerifyProxyRequest;

}  // namespace ZkTorvane
