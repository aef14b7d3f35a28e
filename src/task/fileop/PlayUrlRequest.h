// CPlayUrlRequest: asks the engine for the port of its local play server (once
// per process) and for the play id of the operator's engine task, from which the
// operator builds its play URL. Interface thread; the free processor owns it
// once submitted.
#pragma once

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/fileop/FileOperatorRequestTarget.h"

namespace ZkTorvane {

constexpr os::GUID kPlayUrlRequestId = os::MakeGuid("000BB245-50FF-4400-9134-ABA6AB5CF392");

struct IPlayUrlCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("75213E3F-E78E-4EE5-AA54-00C2A503D4BC");

protected:
    ~IPlayUrlCallback() = default;
};

class CPlayUrlRequest final : public CEngineRequest {
public:
    // target is held. Interface thread.
    explicit CPlayUrlRequest(IPlayUrlTarget* target);

    const os::GUID* GetTypeId() override { return &kPlayUrlRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // S_FALSE, the callback told S_OK, when the play id and the play port are both
    // known; else S_OK to submit. Interface thread.
    [[nodiscard]] HRESULT Prepare();

protected:
    const os::IID& GetCallbackIid() const override { return IPlayUrlCallback::kIid; }
    // E_FAIL without an engine task or when the engine refuses; asks for the port
    // only while it is unknown.
    HRESULT Submit() override;
    // Stores the play id once the engine answered both questions.
    HRESULT Query() override;

private:
    os::ComPtr<IPlayUrlTarget> m_target;
    CEngineHandle m_portHandle;
    CEngineHandle m_idHandle;
};

}  // namespace ZkTorvane
