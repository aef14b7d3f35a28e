// CTaskLoadOperation: the command behind CTaskBasic::LoadAsync. It loads the
// task at the level asked for, hands the loaded task to the task manager and
// then tells the caller's ITaskLoadCallback. Interface thread but for the
// statements; the serial processor owns it once submitted.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "task/request/TaskLoadingCommand.h"
#include "task/request/TaskRequestInterfaces.h"

namespace ZkTorvane {

constexpr os::GUID kTaskLoadOperationId = os::MakeGuid("D160D1D7-A01E-42CF-9538-D2B6B624607E");

class CTaskLoadOperation final : public CTaskLoadingCommand {
public:
    // level: 0 the task object, any other with its extra. Interface thread.
    CTaskLoadOperation(CTaskBasic* basic, uint32_t level, const TaskCommandServices& services);
    // Deleted before its completion (refused at submission, dropped at a
    // stop), it tells the callback E_ABORT.
    ~CTaskLoadOperation() override;

    const os::GUID* GetTypeId() override { return &kTaskLoadOperationId; }

    // 0 to submit; S_FALSE when the task is loaded already (the callback was
    // told S_OK); E_INVALIDARG without a basic. Interface thread.
    [[nodiscard]] HRESULT Prepare();

private:
    void OnLoadFinished(HRESULT result) override;

    const uint32_t m_level;
};

}  // namespace ZkTorvane
