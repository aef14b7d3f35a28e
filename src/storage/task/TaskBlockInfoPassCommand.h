// The block-information writes of one refresh pass, of every task that stored
// its blocks in it, as one storage command: one savepoint, and so one durable
// transaction, in place of one command and one transaction per task. Built on
// the interface thread while the pass runs, run on the serial DB worker; the
// executor owns it once submitted. It absorbs nothing and is absorbed by
// nothing, so the serial queue keeps it where it was submitted: no write
// submitted after it runs before it, and no earlier blocks it holds overwrite
// later ones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/command/Command.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"

namespace ZkTorvane {

inline constexpr os::GUID TaskBlockInfoPassCommandKind =
    os::MakeGuid("6C1B0E4A-53D2-4F7B-9A1E-2D8C5B7F3A90");

class CTaskBlockInfoPassCommand final : public CStorageCommand {
public:
    // Runs while the executor stops: the last pass of a shut-down stores its blocks.
    uint32_t GetFlags() override { return kCommandRunsWhileStopping; }
    const os::GUID* GetTypeId() override { return &TaskBlockInfoPassCommandKind; }
    bool SharesWriteGroup() const override { return true; }

    // Appends the task's block records (24 bytes each) and its five channel
    // receive sizes. Interface thread, before submission.
    void AddTask(int64_t task, std::span<const uint8_t> blockRecords,
                 std::span<const int64_t, 5> receiveSizes);
    bool IsEmpty() const { return m_tasks.empty(); }
    // A write the file did not keep leaves each task's lost-write trace.
    // Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    std::vector<int64_t> m_tasks;
    [[no_unique_address]] os::ThreadChecker m_interfaceThread;
};

}  // namespace ZkTorvane
