// Asks the engine how many bytes a P2SP task received from its origin resource,
// for the P2SP extra's RequestReceiveOriginResourceSizeAsync, and hands the
// count to the extra. Created and run on the interface thread; the executor
// deletes it.
#pragma once

#include <cstdint>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"

namespace ZkTorvane {

inline constexpr os::GUID ReceiveOriginResourceSizeRequestKind =
    os::MakeGuid("4CB10958-30BE-4EB3-A312-BA3A5F1B15C6");

// What the request reads of the P2SP extra and tells it. Interface thread.
struct IOriginResourceSizeOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6D2E8A13-4F7B-4C09-B15E-9A3C7D0F2B48");
    virtual uint64_t GetReceiveOriginResourceSize() = 0;
    // The task's engine task id, -1 when the extra has no task.
    virtual int32_t GetEngineTaskId() = 0;
    // Takes the count; the extra stores it when it changed and it is persistent.
    virtual void SetReceiveOriginResourceSize(uint64_t size) = 0;

protected:
    ~IOriginResourceSizeOwner() = default;
};

class CReceiveOriginResourceSizeRequest final : public CEngineRequest {
public:
    const os::GUID* GetTypeId() override { return &ReceiveOriginResourceSizeRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // 0: kept, to be submitted; 1: the extra knows its count already, the request
    // completed with S_OK. Interface thread.
    HRESULT SetExtra(IOriginResourceSizeOwner* extra);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    os::ComPtr<IOriginResourceSizeOwner> m_extra;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
