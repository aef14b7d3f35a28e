// Switches the P2SP sub-task of a BitTorrent task's engine task, for the BT task
// extra's SwitchP2spSubTaskAsync. The two values are the engine's and pass
// through unchanged. Created and run on the interface thread; the executor
// deletes it.
#pragma once

#include <cstdint>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"

namespace ZkTorvane {

inline constexpr os::GUID SwitchP2spSubTaskRequestKind =
    os::MakeGuid("31D9EE9D-DEAA-4884-9524-72152581E1E7");

class CSwitchP2spSubTaskRequest final : public CEngineRequest {
public:
    const os::GUID* GetTypeId() override { return &SwitchP2spSubTaskRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Keeps the three; 0. Interface thread.
    HRESULT SetParameters(int32_t engineTask, uint32_t a, uint32_t b);

    // The request's result for the engine's switch state. Any thread.
    static HRESULT MapSwitchState(uint32_t state);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    int32_t m_engineTask = NoEngineTask;
    uint32_t m_a = 0xFFFFFFFF;
    uint32_t m_b = 0xFFFFFFFF;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
