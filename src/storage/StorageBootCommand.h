// The first storage command of the kernel's asynchronous initialisation. On the
// serial worker it loads the Configuration table into the configuration store,
// lets the statement set check the schema and reads the highest stored task,
// category and view ids; on the interface thread it raises the id counters
// above both the stored high-water marks and those ids, then calls the caller's
// Complete with S_OK (kStorageBusy, raising nothing, when another connection
// held the file's lock past the busy time-out: the processor stays up and a
// later boot checks the file again). A second boot command submitted before the first has
// completed is absorbed: it never runs, and completes after the first with S_OK.
// Owned by the executor from submission.
#pragma once

#include <cstdint>

#include "foundation/command/AsyncCallbackHolder.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageBootTargets.h"
#include "storage/StorageCommand.h"
#include "storage/StorageInterfaces.h"

namespace ZkTorvane {

class CConfigurationStore;

class CStorageBootCommand final : public CStorageCommand {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("D3661A24-122B-42AD-A12D-40BCB22B7EE9");

    CStorageBootCommand() = default;
    ~CStorageBootCommand() override;

    // Keeps the store and the managers (not owned: they outlive the executor; a
    // reference would keep the kernel whose counts they share alive while this is
    // queued) and queues the reads of the highest stored ids. 0. Interface thread.
    HRESULT Init(CConfigurationStore* store, ITaskIdCounterOwner* taskMgr,
                 ICategoryIdCounterOwner* categoryMgr);

    const os::GUID* GetTypeId() override { return &kTypeId; }
    uint32_t GetFlags() override { return kCommandAbsorbsAny | kCommandSearchesRunningAndFinished; }
    // Takes over another boot command (only that kind: a storage command of any
    // other kind is never taken, or its writes would be lost). Interface thread.
    int TryAbsorb(CCommand* command) override;
    int IsCancelled() override;
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // Loads the store, then runs the id reads (verifying the schema first) and
    // makes the key file of a checked file that has none. 1, or 0 when the
    // schema check failed. Serial DB worker.
    HRESULT Execute() override;
    // Raises the counters and calls the caller back with S_OK, whatever the
    // processor passed in (an absorbed command is answered E_ABORT); a file
    // another connection held locked is answered kStorageBusy. S_OK or that
    // code. Interface thread.
    HRESULT OnResult(HRESULT result) override;

private:
    // The larger of the stored high-water mark under key and the first column of
    // statement id's single row; false when neither is there.
    bool HighWaterMark(const char16_t* key, StatementId statementId, int shift,
                       int64_t* pValue) const;

    CAsyncCallbackHolder<IKernelInitializeCallback> m_callback;
    CConfigurationStore* m_store = nullptr;
    ITaskIdCounterOwner* m_taskMgr = nullptr;
    ICategoryIdCounterOwner* m_categoryMgr = nullptr;
    // Set on the interface thread while the command is queued; the worker reads it
    // only after taking the command from the queue.
    bool m_absorbed = false;
    os::ThreadChecker m_threadChecker;
};

}  // namespace ZkTorvane
