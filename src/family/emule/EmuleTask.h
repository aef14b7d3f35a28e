// CEmuleTask: the eD2k task object on the common task layer. It keeps the eD2k
// link, the reference URL, the eD2k file hash, the CID and GCID and the folder
// of the engine's eD2k configuration; it creates or continues the engine's eD2k
// task, refreshes itself from the engine's eD2k record, renames and moves the
// downloaded file and writes its rows on commit. Interface thread; the task
// basic holds it, the task keeper ends its life.
//
// Engine task: CreateEngineTask continues the engine's temporary data when the
// engine still holds it, takes a finished file on disk as the completed
// download, and otherwise deletes the temporary data (only once the engine said
// it holds none) and starts anew. Rename destroys the engine task.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "family/emule/EmuleTaskInterfaces.h"
#include "foundation/SpeedSampler.h"
#include "foundation/crypto/HashId20.h"
#include "storage/task/TaskInsertSource.h"
#include "task/core/TaskT.h"
#include "task/model/TaskInterfaceMaps.h"
#include "task/record/LiveRecordCounters.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {

class CEmuleTaskExtra;
struct IEmuleTaskImporterResult;
class CEmuleTaskStatusDetail;
class CEmuleTaskResultInfoProcesser;
class CFamilyResultInfoProcesser;
class CTaskBasic;

// The task record with the eD2k part.
struct CEmuleTaskRecord : CTaskRecord {
    static constexpr uint32_t kCidValid = 0x1;
    static constexpr uint32_t kGcidValid = 0x2;

    CHashId20 cid;
    CHashId20 gcid;
    uint32_t idFlags = 0;
    // Ends in one separator when set.
    std::u16string configurationFilePath;
    // As given (may be a private link).
    std::u16string link;
    std::u16string referenceUrl;
    std::array<uint8_t, 16> fileHash{};
    [[no_unique_address]] CLiveRecordMark<LiveRecordKind::EmuleTask> live;
};

// What a new eD2k task is made of: its texts; null means "not given".
struct EmuleTaskCreation {
    const char16_t* link = nullptr;
    const char16_t* referenceUrl = nullptr;
    const char16_t* description = nullptr;
    const char16_t* savePath = nullptr;
    const char16_t* configurationPath = nullptr;
    const char16_t* name = nullptr;
};

class CEmuleTask : public CTaskInterfacesT<IEmuleTask, IEmuleTaskConfig>,
                   public IEmuleTaskInsertSource {
public:
    using Interfaces = TaskInterfaceMap<IEmuleTask, IEmuleTaskConfig>;

    // A new task for basic: type 3, linked both ways (the basic holds it), the
    // task manager stored. S_OK and *ppTask (not counted), or E_FAIL. Interface thread.
    [[nodiscard]] static HRESULT CreateForBasic(CTaskBasic* basic, ITaskManagerServices* manager,
                                                CEmuleTask** ppTask);

    // ITaskScriptOperations: the eD2k bodies. Interface thread.
    HRESULT GetStatusDetail(ITaskStatusDetail** ppDetail) override;
    // S_OK when the engine still holds the task's temporary data (asked once).
    HRESULT IsContinuable() override;

    // IEmuleTask, IEmuleTaskConfig. Interface thread.
    HRESULT GetEd2kUrl(os::BSTR* pUrl) override;
    HRESULT GetEd2kUrlInfo(IEd2kUrlInfo** ppInfo) override;
    HRESULT GetReferenceUrl(os::BSTR* pUrl) override;
    HRESULT GetCid(uint8_t* pId) override;
    HRESULT GetGcid(uint8_t* pId) override;
    // E_INVALIDARG for null or a path that is not absolute (nothing changes);
    // made to end in one separator and, when it changed, written to the row of
    // a stored task (kUpdateEmuleTaskConfigureFilePath) before memory takes it: a write that cannot
    // be submitted is answered and the path stays as it was.
    HRESULT SetConfigurationFilePath(os::BSTR path) override;
    HRESULT GetConfigurationFilePath(os::BSTR* pPath) override;

    // ITask family operations. Interface thread.
    int RefreshTaskDetailStatus(int full, uint32_t* pTick) override;
    HRESULT CreateEngineTask(int32_t* pEngineTaskId) override;
    HRESULT CreateExtra() override;
    // Submits the insert (CEmuleTaskSaveCommand); E_FAIL without a task manager
    // or its executor, else the submission's failure.
    HRESULT CreateSaveCommand() override;
    void OnEngineTaskStarted() override {}
    // The eD2k data file goes with the engine task's temporary files.
    void DeleteDataFiles() override {}
    int SkipsBlockRefresh() override { return 0; }
    void SyncStatusDetailFlags() override;
    HRESULT CreateCopy(ITask** ppCopy) override;
    HRESULT NotifyHubMoved(const std::u16string& oldPath, const std::u16string& newPath) override;
    void PollFileOperatorResources() override;

    // IEmuleTaskInsertSource. Interface thread.
    CConfigurationStore* GetConfigurationStore() override;
    void OnInsertCompleted(HRESULT result, bool rowsKept) override;
    void GetEmuleValues(EmuleTaskInsertValues* pValues) override;

    // The id steps of the refresh: a valid, non-zero id that is not twenty '0'
    // characters is stored (its TaskBase column and the status detail's bit when it
    // changed) and sets the extra's option bit 0 / 1. Interface thread.
    void RefreshCid(CFamilyResultInfoProcesser& view);
    void RefreshGcid(CFamilyResultInfoProcesser& view);
    // A GCID from outside the refresh (the file operator's VIP answer), stored
    // as the refresh stores one. False for an id that is not really received.
    bool TakeGcid(const uint8_t* gcid);

    // The folder for the engine's eD2k configuration: the task's own (2
    // characters or more), the download helper's, or the save path.
    std::u16string ConfigurationPathForEngine() const;
    // The link as the engine takes it: a private link decoded, else as given.
    std::u16string DecodedLink() const;

    CEmuleTaskRecord& Record() { return m_emuleRecord; }
    const CEmuleTaskRecord& Record() const { return m_emuleRecord; }
    // 1 for a task made from an importer's result: the samplers stay at rest
    // until the first new bytes.
    void SetImported(bool imported) { m_imported = imported; }
    bool IsImported() const { return m_imported; }
    CEmuleTaskExtra* EmuleExtra() const;
    CEmuleTaskStatusDetail* EmuleDetail() const;
    // Creates the status detail when there is none, links it and syncs its flags.
    void EnsureStatusDetail();

protected:
    CEmuleTask();
    ~CEmuleTask() = default;

private:
    void OnSavePathChanged(const std::u16string& oldFolder) override;
    // The engine task goes first (a renamed task has none until it starts
    // again), then the common paths.
    HRESULT PrepareRename(const std::u16string& newName, std::u16string* pFrom,
                          std::u16string* pTo) override;
    // The refresh's status-detail step (received and sent differences, samplers,
    // speeds, periods, counts) and its events.
    // Answers the download speed.
    uint32_t RefreshStatusDetail(uint32_t newStatus, const te_emule_task_info& info);
    // The folder and file name of the engine's path, when the folder is absolute
    // without "." or ".." and the name is one path component.
    void TakeEnginePath(const std::u16string& path);
    // Stores a new id (its valid bit set) and writes it; 1 when it changed.
    int StoreId(CHashId20* field, uint32_t validBit, const uint8_t* id, bool gcid);
    int64_t TaskId() const;

    CEmuleTaskRecord m_emuleRecord;
    CSpeedSampler m_downloadSampler;
    CSpeedSampler m_uploadSampler;
    bool m_imported = false;
};

// Creates, fills and registers a new eD2k task of manager (the link parsed by
// the eD2k download helper; everything made released on failure). S_OK and
// *ppTask with one reference, or the failure and null. Its callers check the
// save path and name. Interface thread.
[[nodiscard]] HRESULT CreateEmuleTask(ITaskManagerServices* manager, const EmuleTaskCreation& args,
                                      int32_t engineTaskId, ITask** ppTask);

// The eD2k creations of the task manager, in the shape and with the contract
// of every family's (task/core/TaskCreationCheck.h). Interface thread.

// CreateEmuleTask with a save path ending in a separator and no engine task; a
// null link is E_INVALIDARG.
[[nodiscard]] HRESULT CreateNewEmuleTask(ITaskManagerServices* manager,
                                         const EmuleTaskCreation& creation, ITask** ppTask);
// A task over an importer's result: its link, the data file's folder and name,
// the helper's configuration folder (or the module's), FileCreated and the
// imported flag set. E_INVALIDARG for a null result, or a data file that is
// not a file name in an absolute folder; E_FAIL when the result cannot be read
// or the task cannot be made.
[[nodiscard]] HRESULT CreateImportedEmuleTask(ITaskManagerServices* manager,
                                              IEmuleTaskImporterResult* result, ITask** ppTask);

// Undoes the links of a task the keeper would unload: extra and task, then
// basic and task. Interface thread.
void UnlinkEmuleTask(CTaskBasic* basic);

}  // namespace ZkTorvane
