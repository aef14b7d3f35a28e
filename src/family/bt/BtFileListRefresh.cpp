// CBtTaskExtra::RefreshFileListInfo: one engine answer into the files of a
// BitTorrent task, with every save it causes queued inside one transaction.
#include <map>
#include <vector>

#include "engine/DownloadInterface.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/file/BtFile.h"
#include "storage/StorageTransaction.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskColumnWrite.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

namespace {

// The file status for the engine's file state.
uint32_t FileStatusOf(uint32_t engineState) { return engineState <= 2 ? engineState + 1 : 1; }

// The refresh touches every file's object, and the objects lie apart on the
// heap, where a torrent of many files waits on memory for each: the object a
// few records on (answers list the files in table order) is asked for early.
constexpr uint32_t kPrefetchDistance = 16;
// Positions past the end are accepted, so the caller can look ahead without checking how many
// files remain.
void PrefetchFile(const std::vector<CBtFile*>& files, size_t position) {
    if (position >= files.size() || !files[position]) return;
    const auto* bytes = reinterpret_cast<const char*>(files[position]);
    // One request for every 64 bytes covers the whole object, not just its start.
    for (size_t at = 0; at < sizeof(CBtFile); at += 64) __builtin_prefetch(bytes + at);
}

// Begins a transaction that commits when the refresh ends.
class CRefreshTransaction {
public:
    explicit CRefreshTransaction(IBtTaskServices* services) {
        if (services) m_transaction = services->CreateStorageTransaction();
        // If Begin fails the transaction is dropped, so the destructor does not commit something
        // that never began. The refresh then goes on without one.
        if (m_transaction && FAILED(m_transaction->Begin())) m_transaction = nullptr;
    }
    ~CRefreshTransaction() {
        if (m_transaction) (void)m_transaction->Commit();
    }
    CRefreshTransaction(const CRefreshTransaction&) = delete;
    CRefreshTransaction& operator=(const CRefreshTransaction&) = delete;

private:
    os::ComPtr<IStorageTransaction> m_transaction;
};

}  // namespace

// Works out where each file starts within the torrent by adding up the sizes of the files before
// it. A non-zero offset on the last file means the work is done, and the call returns at once.
void CBtTaskExtra::RefreshFileOffsets(CCommandProcessor* executor) {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t engineTask = EngineTaskId();
    if (m_files.empty() || !m_files.back() || m_files.back()->GetOffset() != 0 ||
        engineTask == NoEngineTask)
        return;
    const CBtFileTable& table = m_btTask->FileTable();
    // One cumulative pass: the torrent's sizes summed once, up to each file.
    uint64_t sum = 0;
    // Runs over the torrent's own indices, including those the table does not list, because their
    // bytes still shift later files. With sizes 100, 50 and 10 and a table of primitives 0 and 2,
    // the offsets are 0 and 150. Table entries must come in ascending primitive order, as next
    // never goes back.
    uint32_t next = 0;
    bool changedBefore = false;
    const bool store = executor && IsPersistent() && TaskBasic();
    for (uint32_t position = 0; position < m_files.size(); ++position) {
        CBtFile* file = m_files[position];
        const uint32_t primitive = table.GetPrimitiveIndex(position);
        if (!file || primitive == CBtFileTable::kNoIndex) continue;
        uint64_t size = 0;
        for (; next <= primitive; ++next) {
            uint64_t received = 0;
            uint32_t state = 0;
            uint64_t indexSize = 0;
            // Giving up here leaves the last file's offset at 0, so a later refresh starts the
            // pass again from the first file.
            if (CallEngine<&EngineFunctionTable::query_bt_file_info>(engineTask, next, &indexSize,
                                                                     &received, &state) != 0)
                return;
            if (next == primitive) {
                size = indexSize;
            } else {
                sum += indexSize;
            }
        }
        // Once one offset has changed this stays true, so each later file handled in the pass is
        // saved as well.
        changedBefore |= file->UpdateOffset(sum) != 0;
        sum += size;
        if (changedBefore && store) {
            const int64_t task = TaskBasic()->GetTaskId();
            (void)SubmitTaskUpdate(executor, [&](CTaskStorageCommand& c) {
                return c.UpdateBtFileSizeAndOffset(task, static_cast<int32_t>(primitive),
                                                   static_cast<int64_t>(size),
                                                   static_cast<int64_t>(file->GetOffset()));
            });
        }
    }
}

// Applies one engine answer in two stages: the records first update the file objects and collect
// what needs saving, then the saves are submitted. Returns 0 without a task or a processor,
// otherwise 1, even when nothing could be stored.
int CBtTaskExtra::RefreshFileListInfo(int full, CBtTaskResultInfoProcesser* processor) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_btTask || !processor) return 0;
    // Stays -1 if the engine state cannot be read. That value skips the channel details and does
    // not count as an ended task when sizes are saved below.
    int32_t state = -1;
    (void)processor->GetEngineTaskState(&state);
    if (state >= 0 && state <= 2) (void)RefreshChannelDetails(full, processor);
    const bool withManager = GetTaskMgr() != nullptr;
    IBtTaskServices* services = Services();
    // Must come before the first submit below, and commits at whichever return ends the function.
    const CRefreshTransaction transaction(services);
    CCommandProcessor* executor = GetCommandExecutor();
    RefreshFileOffsets(executor);
    const CBtFileTable& table = m_btTask->FileTable();
    const bool persistent = IsPersistent() && executor;
    // Primitive indices grouped by new status, so many files reaching the same status share one
    // update.
    std::map<uint32_t, std::vector<uint32_t>> statusSaves;
    std::vector<CBtFile*> sizeSaves;
    uint32_t hint = 0;
    // One view, attached to each record in turn.
    CBtFileResultInfoProcesser record;
    const uint32_t count = processor->GetFileRecordCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t extent = 0;
        void* bytes = processor->GetFileRecord(i, &extent);
        if (!bytes) continue;
        // Must pass before the record is attached, since the field reads below rely on its layout.
        if (!CheckRecordVersion(EngineRecordKind::BtFileInfo, bytes, extent, __FILE__, __func__,
                                __LINE__))
            continue;
        record.Attach(bytes, extent);
        uint32_t primitive = 0;
        (void)record.GetPrimitiveIndex(&primitive);
        // The search gets the place after the last match as its hint, which is the right one when
        // records follow table order. Records without a file or for an unselected file leave the
        // hint alone.
        const uint32_t position = table.FindByPrimitiveIndex(primitive, hint, hint);
        CBtFile* file =
            position == CBtFileTable::kNoIndex ? nullptr : GetFileObject(position, false);
        if (!file || !table.IsSelected(position)) continue;
        hint = position + 1;
        PrefetchFile(m_files, size_t(position) + kPrefetchDistance);
        // Only an operator someone asked for tracks what the record reports:
        // a torrent of many files needs no operator per file.
        CTaskFileOperator* fileOperator = file->GetFileOperatorObject();
        if (fileOperator) fileOperator->UpdateRemoteTaskStatus(record);
        uint32_t present = 0;
        uint8_t id[20] = {};
        if (record.GetCid(&present, id) == kRecordFieldValid && present) {
            // A hash the file already knows is never replaced. The option bit is set either way,
            // as it only needs the engine to have reported the hash.
            if (!file->GetCidIfKnown() && withManager) file->UpdateCid(id);
            file->SetOptionBit(0, true);
        }
        if (record.GetGcid(&present, id) == kRecordFieldValid && present) {
            if (!file->GetGcidIfKnown() && withManager) file->UpdateGcid(id);
            file->SetOptionBit(1, true);
        }
        // Fired for each record that gets this far, whether or not it brought a hash.
        if (services) services->FireBtFileEvent(BtFileEvent::CidGcidReceived, file);
        // A file at status 3 is left alone once its flag is set. The flag is set further down, so
        // a file that arrives here with status 3 and no flag still gets one full update.
        const bool final = file->GetStatusValue() == 3 && (file->GetFlags() & CBtFile::kInfoFinal);
        if (final || m_btTask->GetEngineTask() == NoEngineTask) continue;
        uint32_t engineState = 0;
        const uint32_t old = file->GetStatusValue();
        // Engine states 0, 1 and 2 become 1, 2 and 3, and higher ones become 1. An unreadable
        // state keeps the old status.
        const uint32_t status = record.GetEngineFileState(&engineState) == kRecordFieldValid
                                    ? FileStatusOf(engineState)
                                    : old;
        if (file->UpdateStatus(status) && persistent) {
            // A file entering status 2 is still receiving data, so its size is left to the
            // periodic sweep.
            if (status != 2) sizeSaves.push_back(file);
            // Moves between 1 and 2 are not stored: 1 to 2 writes nothing, while 2 to 3 adds the
            // file to the group for status 3.
            const bool bothRunning = (old == 1 || old == 2) && (status == 1 || status == 2);
            if (!bothRunning) statusSaves[status].push_back(primitive);
            if (m_tracked && services) services->FireBtFileEvent(BtFileEvent::StatusChanged, file);
        }
        file->SetInfoFinal(true);
        uint64_t received = 0;
        uint64_t increase = 0;
        if (record.GetValidReceivedBytes(&received) == kRecordFieldValid &&
            file->UpdateReceivedSize(received, false, &increase)) {
            // Only the increase is added, so the task's total never counts the same bytes twice.
            AddSelectedReceivedSize(increase);
            ++m_unsavedChanges;
        }
        if (status == 2 && fileOperator) {
            fileOperator->UpdateHeadFirstStatus(record);
            fileOperator->UpdateVipResourceInfo(record);
            fileOperator->RestartMemberResourceQueries();
        }
    }
    record.Detach();
    // The file objects are up to date by now; only the storage work is skipped.
    if (!persistent) return 1;
    const int64_t task = GetOwnerTaskId();
    for (const auto& saves : statusSaves) {
        (void)SubmitTaskUpdate(executor, [&](CTaskStorageCommand& c) {
            return c.UpdateBtFileStatus(task, saves.second, static_cast<int32_t>(saves.first));
        });
    }
    const auto offer = [&](CBtFile* file, bool force) {
        ZK_ASSERT_THREAD(m_thread);
        // The count drops only when the file reports a save, and the second test keeps it from
        // going below zero.
        if (file->SaveReceivedSize(executor, force) && m_unsavedChanges > 0) --m_unsavedChanges;
    };
    // A full refresh or an engine state above 2 forces every file's size out. Otherwise all files
    // are offered without force once enough changes have built up, and before that only files
    // whose status changed are saved.
    if (full || state > 2) {
        for (CBtFile* file : m_files)
            if (file) offer(file, true);
    } else if (m_unsavedChanges >= kUnsavedSweep) {
        for (CBtFile* file : m_files)
            if (file) offer(file, false);
    } else {
        for (CBtFile* file : sizeSaves) offer(file, true);
    }
    uint32_t posted = 0;
    for (CBtFile* file : m_files) {
        // Limits how many hash saves one refresh can queue. The test runs before each file, so the
        // last file handled may take the count past the limit.
        if (posted >= kIdSavesPerRefresh) break;
        if (file) posted += static_cast<uint32_t>(file->SaveCidGcid(executor));
    }
    return 1;
}

}  // namespace ZkTorvane
