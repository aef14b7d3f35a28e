// CBtTaskStartRequest: the start of a BitTorrent task. Besides the task's rows it
// reads the task's seed file path (kSelectBtSeedFile) and checks on the worker that
// the file is there; a task whose seed file or seed copy is lost fails
// (failure code 15, kSeedFileNotCopied), and a task whose selected files are all
// complete succeeds at once (kTaskAlreadyComplete) instead of starting. Prepared and
// completed on the interface thread; the serial processor owns it once submitted.
#pragma once

#include <string>

#include "foundation/KernelResults.h"
#include "task/request/TaskStartRequest.h"

namespace ZkTorvane {

constexpr os::GUID kBtTaskStartRequestId = os::MakeGuid("DC49A64C-91A2-4B8A-82A1-246500CB7777");
// FailureErrorCode of a task whose seed file is missing.
constexpr uint32_t kFailureSeedFileMissing = 15;

class CBtTaskStartRequest final : public CTaskStartRequestBase {
public:
    CBtTaskStartRequest(CTaskBasic* basic, const TaskCommandServices& services,
                        int32_t engineTaskId, bool force)
        : CTaskStartRequestBase(basic, services, engineTaskId, force) {}

    const os::GUID* GetTypeId() override { return &kBtTaskStartRequestId; }

    // kSelectBtSeedFile: the seed file checked on disk. Serial DB worker.
    int AfterStatement(size_t position) override;

private:
    void AddStartStatements() override;
    HRESULT StartLoadedTask(CTaskT* task) override;
    HRESULT ResultWhenNoLongerPending() const override { return E_FAIL; }

    // Written by the worker, read after completion.
    bool m_seedRead = false;
    bool m_seedFileExists = false;
    std::u16string m_seedFile;
};

}  // namespace ZkTorvane
