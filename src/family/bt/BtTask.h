// CBtTask: the task object of the BitTorrent family: the common task layer over
// the torrent file, the display name, the tracker list and the per-file
// selection table, with the BitTorrent bodies of the task's operations:
// creation (BuildBtTask and its two callers), the engine task (created,
// continued or seeding), the refresh from the engine's answers, file selection
// and seeding. Its extra is a CBtTaskExtra, which holds the files. Interface
// thread; the basic holds it, the keeper ends its life.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/BtTaskServices.h"
#include "family/bt/file/BtFileTable.h"
#include "foundation/KernelResults.h"
#include "foundation/SpeedSampler.h"
#include "platform/com/Com.h"
#include "task/core/TaskT.h"
#include "task/model/TaskInterfaceMaps.h"
#include "task/record/LiveRecordCounters.h"
#include "task/record/TaskRecord.h"
#include "task/request/BtTaskStartTarget.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CBtTaskExtra;
class CBtTaskResultInfoProcesser;
class CBtTaskStatusDetail;
class CTaskBasic;
struct IBtSeedFileInfo;
struct IBtTaskImporterResult;

// The task record's BitTorrent part.
struct CBtTaskRecord : CTaskRecord {
    std::u16string seedFile;
    std::u16string displayName;
    [[no_unique_address]] CLiveRecordMark<LiveRecordKind::BtTask> live;
};

// Failure code of a task whose engine kept finishing with incomplete files.
constexpr uint32_t kFailureFinishedIncomplete = 18;

// What a new BitTorrent task is made of: the torrent file and its parsed
// information, the save folder and name, the selected file positions and the
// trackers.
struct BtTaskCreation {
    std::u16string seedFile;
    IBtSeedFileInfo* info = nullptr;
    std::u16string saveFolder;
    std::u16string name;
    std::span<const uint32_t> selected;  // positions
    std::span<const std::u16string> trackers;
};

class CBtTask : public CTaskInterfacesT<IBtTask>, public IBtTaskStartTarget {
public:
    using Interfaces = TaskInterfaceMap<IBtTask>;

    // Restarts in a row after the engine finished with incomplete files before
    // the task fails instead.
    static constexpr uint32_t kMaxEarlyFinishRestarts = 3;
    static constexpr uint32_t kNoRequest = 0x8831AADC;

    // Creation. Interface thread.
    // The task object for basic (type 2, linked both ways, owner stored);
    // kEngineNotLoaded without the engine library.
    [[nodiscard]] static HRESULT CreateForBasic(CTaskBasic* basic, const CBtTaskOwner& owner,
                                                os::ComPtr<CBtTask>* pTask);
    // A new task of owner with basic, extra, files and status detail,
    // registered StandBy; nothing is written until it is committed.
    // The name is made one path component first; E_INVALIDARG for a save
    // folder that CheckCreationFolderAndName refuses.
    [[nodiscard]] static HRESULT BuildBtTask(const CBtTaskOwner& owner,
                                             const BtTaskCreation& source, int32_t engineTaskId,
                                             os::ComPtr<CBtTask>* pTask);

    // The per-file table. Interface thread.
    CBtFileTable& FileTable() { return m_files; }
    uint32_t FindFileByPrimitiveIndex(uint32_t key, uint32_t lowHint, uint32_t highHint) const {
        return m_files.FindByPrimitiveIndex(key, lowHint, highHint);
    }
    // The primitive index of every selected position that has its file.
    std::vector<uint32_t> SelectedPrimitiveIndices() const;
    CBtTaskRecord& Record() { return m_record; }
    const std::vector<std::u16string>& Trackers() const { return m_trackers; }
    void SetTrackers(std::vector<std::u16string> trackers) { m_trackers = std::move(trackers); }
    CBtTaskExtra* GetBtExtra() const;
    CBtTaskStatusDetail* EnsureStatusDetail();
    // The family services while the task manager lives; null once it shut
    // down or the task left it (a task may be held past the kernel).
    IBtTaskServices* GetBtServices() const { return GetTaskMgr() ? m_services : nullptr; }
    // Save path, plus the name and a separator when there is a name.
    std::u16string DataFolder() const;
    uint32_t GetSeedingStartTick() const { return m_seedingStartTick; }
    // The torrent's files: the refresh pass skips a task of many files.
    uint32_t GetFileEntryCount() const override { return m_files.Size(); }

    // IBtTaskStartTarget: what the start request found out. Interface thread.
    // The engine's answer about the temporary file becomes IsContinuable's.
    void SetTemporaryFileState(uint32_t state) override { SetContinuability(state); }
    uint32_t GetSeedFileCopyState() override;
    bool AreSelectedFilesComplete() override;

    // ITaskScriptOperations with a BitTorrent body. Interface thread.
    HRESULT GetStatusDetail(ITaskStatusDetail** ppDetail) override;
    HRESULT IsContinuable() override;

    // IBtTask. Interface thread.
    HRESULT IsSeedFileCopied() override;
    HRESULT GetSeedFileFullPath(os::BSTR* pPath) override;
    HRESULT SetDownloadFile(const uint32_t* positions, uint32_t count) override;
    HRESULT GetDownloadFile(uint32_t** ppPositions, uint32_t* pCount) override;
    HRESULT ReleaseDownloadFile(uint32_t* positions) override;
    HRESULT SetTrackerUrl(const os::BSTR* urls, uint32_t count) override;
    HRESULT GetTrackerUrl(os::BSTR** ppUrls, uint32_t* pCount) override;
    HRESULT ReleaseTrackerUrl(os::BSTR* urls, uint32_t count) override;
    HRESULT StartSeeding() override;
    HRESULT SetDisplayName(os::BSTR name) override;
    HRESULT GetDisplayName(os::BSTR* pName) override;

    // ITask internal operations. Interface thread.
    int RefreshTaskDetailStatus(int full, uint32_t* pTick) override;
    HRESULT CreateEngineTask(int32_t* pEngineTaskId) override;
    HRESULT CreateExtra() override;
    HRESULT CreateSaveCommand() override;
    void OnEngineTaskStarted() override {}
    void RecoverEngineTask() override;
    void DeleteDataFiles() override {}
    int SkipsBlockRefresh() override { return 1; }
    void SyncStatusDetailFlags() override { SyncStatusDetailFromRecord(); }
    HRESULT CreateCopy(ITask** ppCopy) override;
    void OnEngineTaskDeleted() override;
    HRESULT NotifyHubMoved(const std::u16string& oldPath, const std::u16string& newPath) override;
    void PollFileOperatorResources() override {}

protected:
    CBtTask();
    ~CBtTask();

private:
    void OnSavePathChanged(const std::u16string& oldFolder) override;
    // The data file or folder's paths, each inside the save folder and not
    // through a link (kFileNotFound otherwise); E_INVALIDARG for a name longer
    // than a path may be.
    HRESULT PrepareRename(const std::u16string& newName, std::u16string* pFrom,
                          std::u16string* pTo) override;
    // The refresh's steps after an answer came (BtTaskRefresh.cpp).
    int ProcessAnswer(const te_bt_task_info& info, CBtTaskResultInfoProcesser* processor,
                      uint32_t* pTick);
    // The engine finished with selected files incomplete: stop and start
    // again, up to kMaxEarlyFinishRestarts times in a row; then Failed.
    int RestartAfterEarlyFinish();
    void ApplySeedingPeriod(uint32_t status, uint32_t* pStatus);
    void RefreshP2spTransferFlags(CBtTaskResultInfoProcesser* processor);
    void UpdateDetailFromAnswer(CBtTaskStatusDetail* detail, const te_bt_task_info& info,
                                uint32_t n, uint32_t s, const uint32_t (&counters)[6]);
    static uint64_t GetReceivedSeen(CBtTaskStatusDetail* detail);
    static uint64_t GetSentSeen(CBtTaskStatusDetail* detail);

    // Selects exactly the sorted positions (SetDownloadFile checked them): the
    // selected sizes, the engine's download set, the stored selection, the valid
    // and resource sizes, the channels, the status (complete or not any more),
    // the events, and the counted bytes of the files that changed.
    HRESULT ApplySelection(std::vector<uint32_t> positions);
    // Replaces any engine task by an upload-only one, starts it and sets the
    // status Seeding (StartSeeding checked the status and the seed file).
    HRESULT CreateSeedingEngineTask();
    IBtTask* Self() { return static_cast<IBtTask*>(this); }

    CBtTaskRecord m_record;
    CBtFileTable m_files;
    std::vector<std::u16string> m_trackers;
    IBtTaskServices* m_services = nullptr;
    // 0 never seeded automatically; the tick it did; 0xFFFFFFFF after a manual
    // start of seeding or a seeding failure.
    uint32_t m_seedingStartTick = 0;
    uint32_t m_earlyFinishRestarts = 0;
    CSpeedSampler m_downloadSampler;
    CSpeedSampler m_uploadSampler;
    // The pipelined info request, and the block the last one was built in
    // (kept, so that a pass of a running task allocates nothing).
    uint32_t m_request = kNoRequest;
    std::vector<uint8_t> m_requestBlock;
    uint32_t m_fullRefresh = 0;
    uint32_t m_echo = 0;
};

// The BitTorrent creations of the task manager, in the shape and with the
// contract of every family's (task/core/TaskCreationCheck.h). A null torrent
// information is E_INVALIDARG. Interface thread.

// The save folder made to end in a separator, then BuildBtTask.
[[nodiscard]] HRESULT CreateNewBtTask(const CBtTaskOwner& owner, const BtTaskCreation& creation,
                                      ITask** ppTask);
// From an import: the seed file and save folder are the importer result's torrent
// and root path (E_INVALIDARG without a result or with either text empty), the
// name none, whatever creation holds for them; the task's files exist already.
[[nodiscard]] HRESULT CreateImportedBtTask(const CBtTaskOwner& owner, IBtTaskImporterResult* result,
                                           const BtTaskCreation& creation, ITask** ppTask);

}  // namespace ZkTorvane
