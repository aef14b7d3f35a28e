// CEmulePartHashCheckRequest: asks the engine whether the parts of an eD2k
// task's data match their hashes and stores the answer in the extra. Polls every
// 200 ms and gives up after 30 s (kEngineRequestTimedOut, the stored value unchanged); a
// task without engine task completes with E_FAIL. Interface thread; the free
// processor owns it once submitted, its handle is released with it.
#pragma once

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

class CEmuleTaskExtra;

constexpr os::GUID kEmulePartHashCheckRequestId =
    os::MakeGuid("1C0AF48B-8C35-45EB-845F-B8ADF9C03C60");

class CEmulePartHashCheckRequest final : public CEngineRequest {
public:
    const os::GUID* GetTypeId() override { return &kEmulePartHashCheckRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // Holds extra; E_FAIL for null. Interface thread.
    [[nodiscard]] HRESULT Bind(CEmuleTaskExtra* extra);

protected:
    const os::IID& GetCallbackIid() const override;
    const os::IID* GetSourceIid() const override;
    // submit_is_part_hash_valid_opt; without extra, task or engine task the
    // first poll fails the request (E_FAIL).
    HRESULT Submit() override;
    // The answer becomes the extra's part-hash value.
    HRESULT Query() override;

private:
    os::ComPtr<CEmuleTaskExtra> m_extra;
    bool m_failAtFirstPoll = false;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
