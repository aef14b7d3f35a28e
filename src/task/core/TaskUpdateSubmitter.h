// CTaskUpdateSubmitter: the column writes of the task basic and the common task
// layer as task storage commands: each builds one command of the class and kind
// its statement belongs to and submits it to the command executor, where a
// queued command of the same task absorbs it. While a refresh pass is open
// the block-info writes gather in one command instead, submitted when the pass
// ends. The task manager owns it beside the executor. Interface thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sync/ThreadChecker.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CCommandProcessor;
class CTaskBlockInfoPassCommand;
class CTaskStorageCommand;

class CTaskUpdateSubmitter final : public ITaskUpdateSink {
public:
    explicit CTaskUpdateSubmitter(CCommandProcessor* executor);
    ~CTaskUpdateSubmitter();
    CTaskUpdateSubmitter(const CTaskUpdateSubmitter&) = delete;
    CTaskUpdateSubmitter& operator=(const CTaskUpdateSubmitter&) = delete;

    // Holds a refresh pass open for its lifetime: the block-info writes made
    // meanwhile reach the file as one command, submitted when a pass ends. A
    // pass that ends inside another (a listener shutting the kernel down runs
    // its last pass) submits what both gathered, before the shut-down stops the
    // executor. Interface thread.
    class CRefreshPass {
    public:
        explicit CRefreshPass(CTaskUpdateSubmitter& submitter);
        ~CRefreshPass();
        CRefreshPass(const CRefreshPass&) = delete;
        CRefreshPass& operator=(const CRefreshPass&) = delete;

    private:
        CTaskUpdateSubmitter& m_submitter;
    };

    // ITaskUpdateSink: S_OK when the command was accepted or absorbed, else the
    // builder's or the executor's failure (nothing queued). Interface thread.
    HRESULT UpdateTaskBaseStatus(int64_t task, int32_t status, int64_t changeTime) override;
    HRESULT UpdateTaskBaseRemovingToRecycleTime(int64_t task, int64_t time,
                                                int64_t changeTime) override;
    HRESULT UpdateTaskBaseUserRead(int64_t task, int32_t flag) override;
    HRESULT UpdateTaskBasePlayable(int64_t task, int32_t flag) override;
    HRESULT UpdateTaskBaseName(int64_t task, const char16_t* name, TaskWriteDone done) override;
    HRESULT UpdateTaskBaseFileCreated(int64_t task, int32_t flag) override;
    HRESULT UpdateTaskBaseResourceSize(int64_t task, int64_t size) override;
    HRESULT UpdateTaskBaseTotalReceiveSize(int64_t task, int64_t receive, int64_t valid,
                                           int64_t send, int64_t period) override;
    HRESULT UpdateTaskBaseCompletionTime(int64_t task, int64_t time) override;
    HRESULT UpdateTaskBaseBlockInfo(int64_t task, std::span<const uint8_t> blockRecords,
                                    std::span<const int64_t, 5> receiveSizes) override;
    HRESULT UpdateTaskBaseFailureErrorCode(int64_t task, int32_t code) override;
    HRESULT UpdateTaskBaseOpenOnComplete(int64_t task, int32_t flag) override;
    HRESULT UpdateTaskBaseSpecialType(int64_t task, int32_t type) override;
    HRESULT UpdateTaskBaseProxy(int64_t task, const CProtocolProxyList& proxies) override;
    HRESULT UpdateTaskBaseVipResourceEnableNecessary(int64_t task, int32_t flag) override;
    HRESULT UpdateTaskBaseForbidden(int64_t task, int32_t flag) override;
    HRESULT UpdateTaskBaseCreationRequestType(int64_t task, int32_t type) override;
    HRESULT UpdateTaskBaseConsumedVipSize(int64_t task, int64_t size) override;
    HRESULT UpdateTaskBaseUserData(int64_t task, std::string_view data) override;
    HRESULT UpdateTaskBaseSavePath(int64_t task, const char16_t* path) override;
    HRESULT UpdateTaskBaseDescription(int64_t task, const char16_t* description,
                                      TaskWriteDone done) override;
    HRESULT UpdateTaskBaseFileSafetyFlag(int64_t task, int32_t flag, TaskWriteDone done) override;
    HRESULT UpdateTaskBaseCid(int64_t task, const uint8_t* cid) override;
    HRESULT UpdateTaskBaseGcid(int64_t task, const uint8_t* gcid) override;
    HRESULT UpdateTaskBaseStatisticsReferenceUrl(int64_t task, const char16_t* url,
                                                 uint32_t codePage) override;
    HRESULT UpdateTaskBaseOwnerProductId(int64_t task, uint32_t id, bool background,
                                         TaskWriteDone done) override;

private:
    // Builds a Command of kind with build(command) and submits it; done, when
    // given, hears whether the file kept it.
    template <class Command, class Build>
    HRESULT Submit(uint32_t kind, Build build, TaskWriteDone done = nullptr);
    // A task update command of kind whose build calls one setter with args.
    template <class... Params, class... Args>
    HRESULT SubmitUpdate(uint32_t kind, HRESULT (CTaskStorageCommand::*setter)(Params...),
                         const Args&... args);
    // A property update command of the plain properties whose build calls one setter.
    template <class... Params, class... Args>
    HRESULT SubmitProperty(HRESULT (CTaskStorageCommand::*setter)(Params...), const Args&... args);

    // Submits the gathered block-info writes, if any.
    void SubmitBlockInfoPass();

    CCommandProcessor* m_executor;
    int m_openPasses = 0;
    std::unique_ptr<CTaskBlockInfoPassCommand> m_blockInfoPass;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
