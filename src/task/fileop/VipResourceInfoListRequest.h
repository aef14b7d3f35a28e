// CVipResourceInfoListRequest: asks the engine for the accelerating servers of
// the operator's file, as many as the operator's VIP resource count, and gives
// the operator the status and the list built from them. The engine's count is
// outside data: an answer claiming more entries than the room fails the request
// and changes nothing. Interface thread; the free processor owns it once submitted.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/fileop/FileOperatorRequestTarget.h"
#include "transfer_engine.h"

namespace ZkTorvane {

constexpr os::GUID kVipResourceInfoListRequestId =
    os::MakeGuid("63A43A90-AA96-44BD-A229-2687D79C297F");

struct IVipResourceInfoListCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("710CFA5E-1191-4BDA-B106-BD6CEF43685F");

protected:
    ~IVipResourceInfoListCallback() = default;
};

class CVipResourceInfoListRequest final : public CEngineRequest {
public:
    // target is held. Interface thread.
    explicit CVipResourceInfoListRequest(IVipResourceTarget* target);

    const os::GUID* GetTypeId() override { return &kVipResourceInfoListRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // Completes at once, answering S_FALSE, when the operator holds a list or its
    // task skips block refresh (the callback told S_OK) or the count is 0 (told
    // S_FALSE); kNoAnswerBuffer (told so) when no room can be made; else S_OK to
    // submit. Interface thread.
    [[nodiscard]] HRESULT Prepare();

protected:
    const os::IID& GetCallbackIid() const override { return IVipResourceInfoListCallback::kIid; }
    // E_FAIL when the status guard refuses or the engine does.
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    os::ComPtr<IVipResourceTarget> m_target;
    CEngineHandle m_handle;
    std::vector<te_vip_resource_entry> m_entries;  // the room: one per resource asked for
};

}  // namespace ZkTorvane
