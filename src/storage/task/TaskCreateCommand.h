// The insert of a committed task: its TaskBase row, its family rows and, when the
// task's counter rose above the stored one, "MaxTaskId", in one storage command
// and so in one savepoint. Built on the interface thread from the task's
// filled TaskBase values and its ITaskInsertSource, run on the serial DB
// worker, finished on the interface thread; the executor deletes it, and it
// holds the source until then. An insert that did not keep its rows says so to
// the source, so the task can be committed again.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KernelResults.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"
#include "storage/task/TaskBaseInsertStatement.h"
#include "storage/task/TaskInsertSource.h"

namespace ZkTorvane {

inline constexpr os::GUID P2spTaskSaveCommandKind =
    os::MakeGuid("B3C729E2-A0F7-4EAE-B3AF-0100BFB45701");
inline constexpr os::GUID BtTaskSaveCommandKind =
    os::MakeGuid("D6B98D30-AEDA-45BB-B51B-B9B344FDBD09");
inline constexpr os::GUID EmuleTaskSaveCommandKind =
    os::MakeGuid("DB5CC936-293E-4942-84DF-6A092A6B0D48");

// The failure code the task takes then.
inline constexpr int32_t kSeedCopyFailureCode = 15;

class CTaskCreateCommand : public CStorageCommand {
public:
    ~CTaskCreateCommand() override;

    uint32_t GetFlags() override { return 84; }
    int TryAbsorb(CCommand*) override { return 0; }
    // The task id. A create absorbs nothing, and only its own task's commands
    // would look at it: keyed, it asks and is asked about that task alone, so a
    // queue of many creates costs each submission a lookup, not a walk.
    int GetAbsorptionKey(uint64_t* pKey) override;
    int32_t GetPriority() override { return 0; }
    // Inserts of a burst of new tasks commit together.
    bool SharesWriteGroup() const override { return true; }
    // Tells the source the result and whether the rows were kept. Interface thread.
    void OnCompleted(HRESULT result) override;

protected:
    CTaskCreateCommand() = default;

    // Appends kInsertTaskBase (the values and FillFamilyColumns, which the
    // statement holds) and the "MaxTaskId" statement when the counter rose;
    // holds the source. Answers the task id. Interface thread.
    int64_t BuildTaskBaseInsert(ITaskInsertSource* source, TaskBaseInsertValues&& values);
    // The family's columns of the TaskBase row, moving the family's texts and
    // blobs there (each read once).
    virtual void FillFamilyColumns(TaskBaseFamilyColumns* pColumns) = 0;
    ITaskInsertSource* GetSource() const { return m_source.Get(); }

    os::ThreadChecker m_interfaceThread;

private:
    os::ComPtr<ITaskInsertSource> m_source;
    int64_t m_taskId = -1;
};

class CP2spTaskSaveCommand final : public CTaskCreateCommand {
public:
    const os::GUID* GetTypeId() override { return &P2spTaskSaveCommandKind; }
    // The TaskBase row, the counter, the P2spTask row. Answers 0. Interface thread.
    HRESULT BuildP2spTaskInsert(IP2spTaskInsertSource* source, TaskBaseInsertValues&& base);

private:
    void FillFamilyColumns(TaskBaseFamilyColumns* pColumns) override;
    P2spTaskInsertValues m_values;
};

// Copies the torrent into the task manager's BitTorrent configuration folder on
// the worker before its statements run (PlaceSeedFileCopy: a whole copy already
// there is kept, anything else replaced); the copy's outcome does not stop the
// inserts, it is the command's result (kSeedFileNotCopied) and the task's
// failure code.
class CBtTaskSaveCommand final : public CTaskCreateCommand {
public:
    const os::GUID* GetTypeId() override { return &BtTaskSaveCommandKind; }
    // The TaskBase row, the counter, the BtTask row, one BtFile row per file; sets the
    // seed destination and the copy state 1. Answers 0. Interface thread.
    HRESULT BuildBtTaskInsert(IBtTaskInsertSource* source, TaskBaseInsertValues&& base);
    // The seed copy, then the statements. Serial DB worker.
    HRESULT Execute() override;
    // Reports the copy to the source. Interface thread.
    int Finish(HRESULT* pResult) override;

private:
    void FillFamilyColumns(TaskBaseFamilyColumns* pColumns) override;
    // True when the destination holds the torrent afterwards. Serial DB worker.
    bool CopySeedFile() const;

    BtTaskInsertValues m_values;
    std::u16string m_seedSource;
    std::u16string m_seedDestination;
    // Written on the worker, read on the interface thread after the hand-back.
    bool m_seedCopied = false;
};

class CEmuleTaskSaveCommand final : public CTaskCreateCommand {
public:
    const os::GUID* GetTypeId() override { return &EmuleTaskSaveCommandKind; }
    // The TaskBase row, the counter, the EmuleTask row. Answers 0. Interface thread.
    HRESULT BuildEmuleTaskInsert(IEmuleTaskInsertSource* source, TaskBaseInsertValues&& base);

private:
    void FillFamilyColumns(TaskBaseFamilyColumns* pColumns) override;
    EmuleTaskInsertValues m_values;
};

}  // namespace ZkTorvane
