// The command behind every change of a stored task after its insert: one
// property group of one task, built on the interface thread by one of the
// builders below, run on the serial DB worker, where the commands queued behind
// a running one share its durable transaction (a write group, see
// StorageCommand.h) and complete once it has committed. A queued command of a task takes
// over (absorbs) the later commands of the same task, which then run inside it,
// in one outer savepoint, and are deleted with it; of several absorbed commands
// of a replacing kind and the same target only the last runs. The executor owns
// a submitted command; a command owns the commands it absorbed.
//
// Outcomes: each command, own or absorbed, keeps its own statements' results
// and its own WasRolledBack; only the absorber is completed on the interface
// thread, where the statements of every absorbed command that kept its writes
// are told they succeeded, and each command that was given a write observer
// (SetOnWritten) is told whether the file kept its writes. The absorber's own
// completion (OnCompleted) hears its own statements; what it answers, which the
// executor's listener hears, is also the first failure of an absorbed command
// that ran.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"

namespace ZkTorvane {

inline constexpr os::GUID TaskStorageCommandKind =
    os::MakeGuid("D873565B-0ACD-46E2-8560-E55C38552DCA");

// One serialised proxy of a task and the kind bit (1, 2, 4 ... 512) it serves.
struct TaskProxyEntry {
    uint32_t kindBit;
    std::span<const uint8_t> serialized;
};

// The Proxy column: for each entry in rising kind order whose serialised form is
// not empty, u32 length (serialised length + 8), u32 kind bit, the bytes, all
// little-endian. No entries give an empty blob.
std::vector<uint8_t> BuildProxyBlob(std::span<const TaskProxyEntry> proxies);
// The debug trace of a task's write that the file did not keep (a commit or an
// update): "<command> : the write of task <id> was not kept : 0x<result>", the
// storage code in hexadecimal. Interface thread.
void TraceLostWrite(const char* command, int64_t taskId, HRESULT result);
// The DownloadFileOrderData column: each file index as a little-endian u32.
std::vector<uint8_t> BuildFileOrderBlob(std::span<const uint32_t> order);
// The HttpRequestHeader column: the header's UTF-8 bytes, no terminator.
std::vector<uint8_t> BuildHttpRequestHeaderBlob(std::u16string_view header);
// Appends to command the two statements of a task's block information: the
// block records (24 bytes each, concatenated) and the five channel receive
// sizes (origin, P2P, P2S, offline, VIP). Interface thread, before submission.
void AppendBlockInfoStatements(CStorageCommand* command, int64_t task,
                               std::span<const uint8_t> blockRecords,
                               std::span<const int64_t, 5> receiveSizes);

class CTaskStorageCommand : public CStorageCommand {
public:
    CTaskStorageCommand(uint32_t kind, uint32_t replacesSameKind);
    ~CTaskStorageCommand() override;

    uint32_t GetFlags() override { return 84; }
    const os::GUID* GetTypeId() override { return &TaskStorageCommandKind; }
    // Takes a later command of the same task over (see the top of the file).
    // Called by the serial queue under its lock: it only records. Interface thread.
    int TryAbsorb(CCommand* command) override;
    // The task id: the queue asks only the same task's commands to absorb.
    int GetAbsorptionKey(uint64_t* pKey) override;
    int IsCancelled() override { return m_absorbed ? 1 : 0; }
    int IsKindOf(const os::GUID& kind) override;
    // Its own list, then each absorbed command's that is not superseded (while
    // the executor stops, only those whose GetAbsorbedRunFlags has 64), inside
    // one outer savepoint when it absorbed any. 0 when the schema check failed.
    // Serial DB worker.
    HRESULT Execute() override;
    // Interface thread.
    HRESULT OnResult(HRESULT result) override;
    // A task's writes commit with the storage commands queued beside them.
    bool SharesWriteGroup() const override { return true; }
    // Its own statements and those of every command it absorbed lost their
    // work with the group's `failure`. Serial DB worker.
    void OnWriteGroupLost(int failure) override;

    // Told once, when this command or the one that absorbed it completes on the
    // interface thread, whether the file kept this command's writes: false when
    // it did not run (superseded, skipped while stopping) or a statement, its
    // savepoint or the commit failed. A command deleted without completion
    // tells nothing. Interface thread, before submission.
    void SetOnWritten(std::function<void(bool kept)> onWritten) {
        m_onWritten = std::move(onWritten);
    }

    // Whether `other` writes what this one writes (same kind, or same file).
    virtual int IsSameTarget(const CTaskStorageCommand& other) const {
        return other.m_kind == m_kind ? 1 : 0;
    }
    // 64 when the command still runs, absorbed, while the executor stops.
    virtual uint32_t GetAbsorbedRunFlags() const = 0;

    int64_t GetTaskId() const { return m_taskId; }
    int32_t GetFileIndex() const { return m_fileIndex; }
    bool IsSuperseded() const { return m_superseded; }
    bool IsAbsorbed() const { return m_absorbed; }

    // The builders: each sets the task id and appends the statements of one
    // property group. Texts given as pointers bind NULL for null unless noted;
    // ids are 20-byte blobs or NULL. They answer 0 except where noted.
    // Interface thread, before submission.
    HRESULT UpdateTaskBaseUrl(int64_t task, const char16_t* url, const char16_t* referenceUrl,
                              uint32_t urlCodePage, uint32_t referenceCodePage);  // null → ""
    HRESULT UpdateP2spTaskOriginResourceRetryTimes(int64_t task, int32_t times, int32_t interval);
    HRESULT UpdateP2spTaskResourceUsageStrategy(int64_t task, int32_t value);
    HRESULT UpdateP2spTaskResourceReportStrategy(int64_t task, int32_t value);
    // TaskBase.ResourceQueryCid and P2spTask.ResourceQuerySize, together or not at all.
    HRESULT UpdateTaskBaseResourceQueryCid(int64_t task, const uint8_t* cid, int64_t size);
    HRESULT UpdateTaskBaseStatisticsReferenceUrl(int64_t task, const char16_t* url,
                                                 uint32_t codePage);
    HRESULT UpdateP2spTaskOriginResourceThreadCount(int64_t task, int32_t count);
    HRESULT UpdateP2spTaskDownloadSpeedLimit(int64_t task, int32_t limit);
    // Sealed before it is written.
    HRESULT UpdateP2spTaskCookie(int64_t task, const char16_t* cookie);
    HRESULT UpdateTaskBaseSavePath(int64_t task, const char16_t* path);
    HRESULT UpdateTaskBaseName(int64_t task, const char16_t* name);
    HRESULT UpdateTaskBaseNamingType(int64_t task, int32_t value);
    HRESULT UpdateP2spTaskFileNameFixed(int64_t task, int32_t flag);
    // The header as UTF-8 without a terminator, sealed before it is written.
    HRESULT UpdateP2spTaskHttpRequestHeader(int64_t task, std::u16string_view header);
    HRESULT UpdateTaskBaseDescription(int64_t task, const char16_t* description);
    HRESULT UpdateTaskBaseCid(int64_t task, const uint8_t* cid);
    HRESULT UpdateTaskBaseGcid(int64_t task, const uint8_t* gcid);
    HRESULT UpdateTaskBaseStatus(int64_t task, int32_t status, int64_t changeTime);
    HRESULT UpdateTaskBaseFileCreated(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseResourceSize(int64_t task, int64_t size);
    HRESULT UpdateP2spTaskOriginResourceSupportRange(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseTotalReceiveSize(int64_t task, int64_t receive, int64_t valid,
                                           int64_t send, int64_t period);
    HRESULT UpdateP2spTaskReceiveOriginResourceSize(int64_t task, int64_t size);
    HRESULT UpdateTaskBaseCompletionTime(int64_t task, int64_t time);
    HRESULT UpdateTaskBaseRemovingToRecycleTime(int64_t task, int64_t time, int64_t changeTime);
    HRESULT UpdateTaskBaseUserRead(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseFileSafetyFlag(int64_t task, int32_t value);
    HRESULT UpdateTaskBasePlayable(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseFailureErrorCode(int64_t task, int32_t code);
    // AppendBlockInfoStatements for the task.
    HRESULT UpdateTaskBaseBlockInfo(int64_t task, std::span<const uint8_t> blockRecords,
                                    std::span<const int64_t, 5> receiveSizes);
    HRESULT UpdateTaskBaseOpenOnComplete(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseSpecialType(int64_t task, int32_t value);
    // BuildProxyBlob of the task's proxies, sealed before it is written.
    HRESULT UpdateTaskBaseProxy(int64_t task, std::span<const TaskProxyEntry> proxies);
    HRESULT UpdateTaskBaseVipResourceEnableNecessary(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseForbidden(int64_t task, int32_t flag);
    HRESULT UpdateTaskBaseOptionalChannelDataSize(int64_t task, std::vector<uint8_t> data);
    // (id & 0x7FFFFFFF), with bit 31 set for a background owner.
    HRESULT UpdateTaskBaseOwnerProductId(int64_t task, uint32_t id, int backgroundOwner);
    // Exactly the saved bytes, which may hold zero bytes; nothing is appended.
    HRESULT UpdateTaskBaseUserData(int64_t task, std::string_view data);
    HRESULT UpdateTaskBaseCreationRequestType(int64_t task, int32_t value);
    HRESULT UpdateTaskBaseConsumedVipSize(int64_t task, int64_t size);
    HRESULT UpdateEmuleTaskConfigureFilePath(int64_t task, const char16_t* path);
    // 0 and nothing appended for no index; 1 after appending kUpdateBtFileDownload
    // (one) or kUpdateBtFileDownloadList (several).
    HRESULT UpdateBtFileDownload(int64_t task, std::span<const uint32_t> fileIndexes, int download);
    // 1 when both lists are empty; else the selected then the deselected update, 0.
    HRESULT UpdateBtFileDownloadSelection(int64_t task, std::span<const uint32_t> selected,
                                          std::span<const uint32_t> deselected);
    HRESULT UpdateBtTaskTracker(int64_t task, std::span<const std::u16string> trackers);
    HRESULT UpdateBtTaskDisplayName(int64_t task, std::u16string_view name);
    HRESULT UpdateBtFileSizeAndOffset(int64_t task, int32_t fileIndex, int64_t size,
                                      int64_t offset);
    HRESULT UpdateBtFileStatus(int64_t task, std::span<const uint32_t> fileIndexes, int32_t status);
    // Also makes fileIndex the command's target.
    HRESULT UpdateBtFileReceivedSize(int64_t task, int32_t fileIndex, int64_t size);
    HRESULT UpdateBtFileCid(int64_t task, int32_t fileIndex, const uint8_t* cid,
                            const uint8_t* gcid);
    HRESULT UpdateBtFileOptionalChannelDataSize(int64_t task, int32_t fileIndex,
                                                std::vector<uint8_t> data);
    HRESULT UpdateTaskBaseUrls(int64_t task, const char16_t* url, const char16_t* referenceUrl,
                               const char16_t* statisticsReferenceUrl);
    HRESULT UpdateBtTaskDownloadFileOrderData(int64_t task, std::span<const uint32_t> order);
    // Task types 1 (P2spTask), 2 (BtFile of fileIndex, which becomes the command's
    // target) and 3 (EmuleTask, target 0); E_FAIL for any other.
    HRESULT UpdateVideoHeadFirstTime(int64_t task, int32_t fileIndex, int32_t value,
                                     uint32_t taskType);
    HRESULT UpdateVideoHeadFirstStatus(int64_t task, int32_t fileIndex, int32_t value,
                                       uint32_t taskType);

protected:
    // Same-file classes: this file index is set and equals the other's.
    int IsSameFile(const CTaskStorageCommand& other) const {
        return m_fileIndex != -1 && m_fileIndex == other.m_fileIndex ? 1 : 0;
    }

private:
    // A new statement of `id` at the end of the list, for the task.
    CStorageStatement* Append(StatementId id, int64_t task);
    // The same holding the numbers it binds to ?1, ?2, ... itself.
    template <class... Numbers>
    void AppendNumbers(StatementId id, int64_t task, Numbers... numbers);
    // The update of one head-first column, per task type 1 to 3.
    struct HeadFirstStatements {
        StatementId p2sp;
        StatementId btFile;
        StatementId emule;
    };
    HRESULT UpdateVideoHeadFirst(int64_t task, int32_t fileIndex, int32_t value, uint32_t taskType,
                                 const HeadFirstStatements& statements);
    // Runs the list and notes that it ran. Serial DB worker.
    HRESULT RunOwnStatements(CStatementSet* set);
    // Tells the write observer, if any, whether the writes were kept. Interface thread.
    void ReportWritten();
    // For an absorbed command: S_OK when it did not run or kept its writes;
    // otherwise the failure its own completion would have answered (E_FAIL,
    // kStorageFileCorrupt, E_UNEXPECTED for a null statement). Interface thread.
    HRESULT RunFailure() const;

    int64_t m_taskId = -1;
    const uint32_t m_kind;
    const uint32_t m_replacesSameKind;
    bool m_superseded = false;
    bool m_absorbed = false;
    // Written on the worker, read on the interface thread after the hand-back.
    bool m_ran = false;
    int32_t m_fileIndex = -1;
    std::vector<std::unique_ptr<CTaskStorageCommand>> m_absorbedCommands;
    std::function<void(bool kept)> m_onWritten;
    os::ThreadChecker m_interfaceThread;
};

// Kinds 0 (the other task setters), 1 (status, replacing) and 2 (transfer sizes,
// replacing); still runs absorbed while stopping.
class CTaskUpdateCommand final : public CTaskStorageCommand {
public:
    explicit CTaskUpdateCommand(uint32_t kind) : CTaskStorageCommand(kind, kind != 0) {}
    uint32_t GetAbsorbedRunFlags() const override { return 64; }
};

// Kinds 0 (plain properties) and 3 (block information, replacing); skipped
// absorbed while stopping.
class CTaskPropertyUpdateCommand final : public CTaskStorageCommand {
public:
    explicit CTaskPropertyUpdateCommand(uint32_t kind) : CTaskStorageCommand(kind, kind != 0) {}
    uint32_t GetAbsorbedRunFlags() const override { return 0; }
};

// Video-head-first time and status of one file; skipped absorbed while stopping.
class CTaskHeadFirstUpdateCommand final : public CTaskStorageCommand {
public:
    CTaskHeadFirstUpdateCommand() : CTaskStorageCommand(0, 0) {}
    int IsSameTarget(const CTaskStorageCommand& other) const override { return IsSameFile(other); }
    uint32_t GetAbsorbedRunFlags() const override { return 0; }
};

// A BitTorrent file's received size (kind 5, replacing per file); still runs
// absorbed while stopping.
class CBtFileSaveCommand final : public CTaskStorageCommand {
public:
    CBtFileSaveCommand() : CTaskStorageCommand(5, 1) {}
    int IsSameTarget(const CTaskStorageCommand& other) const override { return IsSameFile(other); }
    uint32_t GetAbsorbedRunFlags() const override { return 64; }
};

}  // namespace ZkTorvane
