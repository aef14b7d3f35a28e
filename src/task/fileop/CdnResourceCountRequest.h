// CCdnResourceCountRequest: asks the engine how many resources of each CDN kind
// the task's file has and hands the counts to the file operator. The engine's
// count is outside data: an answer claiming more entries than the room it was
// given fails the request and stores nothing. Interface thread; the free
// processor owns it once submitted.
#pragma once

#include <cstdint>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/fileop/CdnResourceCountTarget.h"

namespace ZkTorvane {

constexpr os::GUID kCdnResourceCountRequestId =
    os::MakeGuid("8D419605-A9E8-4424-ABD4-F3E8AA3029EA");

struct ICdnResourceCountCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("481CDBAC-8E67-4A18-8F20-96B9DEDEB342");

protected:
    ~ICdnResourceCountCallback() = default;
};

class CCdnResourceCountRequest final : public CEngineRequest {
public:
    // The room of the first query when no preparation set one.
    static constexpr uint32_t kDefaultRoom = 4;

    // target is held. Interface thread.
    explicit CCdnResourceCountRequest(ICdnResourceCountTarget* target);

    const os::GUID* GetTypeId() override { return &kCdnResourceCountRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // S_FALSE, the callback told S_OK, when the counts are valid already; else
    // keeps room (the entries the query may fill) and answers 0. Interface thread.
    [[nodiscard]] HRESULT Prepare(uint32_t room);

protected:
    const os::IID& GetCallbackIid() const override { return ICdnResourceCountCallback::kIid; }
    // E_FAIL when the status guard refuses; else submit_get_count_of_resource.
    HRESULT Submit() override;
    // State 2: the counts are stored (E_FAIL for a count above the room); another
    // state submits again at once when the guard passes.
    HRESULT Query() override;

private:
    os::ComPtr<ICdnResourceCountTarget> m_target;
    uint32_t m_room = kDefaultRoom;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
