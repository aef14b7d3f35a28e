// CP2spTask: the task object of a P2SP download (TaskType 1), one file named by
// a URL. It is the common task layer over the P2SP record (URLs and their code
// pages, CID and GCID, naming rules, flags) and gives the P2SP bodies of the
// task's operations: engine-task creation and continuation, URL change,
// naming, moving and renaming the finished file, and the task's insert.
// Interface thread; the basic holds the object, the task keeper ends its life.
//
// Engine task: none -> CreateEngineTask (continued from the engine's temporary
// file, completed from the file on disk, or new) -> ... -> DestroyEngineTask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/DownloadInterfaceQueryClass.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/P2spTaskRecord.h"
#include "family/p2sp/P2spTaskServices.h"
#include "family/p2sp/ids/TaskCidGcidRequest.h"
#include "family/p2sp/import/P2spTaskImporterInterfaces.h"
#include "foundation/KernelResults.h"
#include "foundation/SpeedSampler.h"
#include "foundation/crypto/HashId20.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskInsertSource.h"
#include "task/core/TaskT.h"
#include "task/model/TaskInterfaceMaps.h"

namespace ZkTorvane {

class CP2spTaskExtra;
class CP2spTaskStatusDetail;

// The longest full file path (folder and name) a task works with.
constexpr size_t kMaxP2spFilePath = 1024;

// What the engine said about a temporary file for the task's file.
enum class TempFileAnswer { Exists, None, Unknown };

class CP2spTask
    : public CTaskInterfacesT<IP2spTask, IP2spTaskUrl, IP2spTaskInsertSource, ITaskIdsOwner> {
public:
    using Interfaces =
        TaskInterfaceMap<IP2spTask, IP2spTaskUrl, IP2spTaskInsertSource, ITaskIdsOwner>;

    // Request flags.
    static constexpr uint32_t kLocalHashPending = 0x1;
    static constexpr uint32_t kIdRequestPending = 0x2;

    // A new task object for basic: the basic's type becomes 1 and the two are
    // linked (the basic holds the task); manager may be null. E_FAIL when the
    // engine library is not loaded or memory runs out. Interface thread.
    [[nodiscard]] static HRESULT CreateForBasic(CTaskBasic* basic, IP2spTaskServices* manager,
                                                CP2spTask** ppTask);

    // ITaskScriptOperations with P2SP bodies. Interface thread.
    HRESULT GetStatusDetail(ITaskStatusDetail** ppDetail) override;
    HRESULT IsContinuable() override;

    // IP2spTask. Interface thread.
    HRESULT IsPreDownload() override;
    HRESULT StartPreDownload() override;
    HRESULT ConfirmPreDownload(const char16_t* folder, const char16_t* name,
                               const char16_t* description, bool proceed) override;
    HRESULT GetUrl(os::BSTR* pUrl) override { return GetUrl(pUrl, nullptr); }
    HRESULT GetReferenceUrl(os::BSTR* pUrl) override { return GetReferenceUrl(pUrl, nullptr); }
    HRESULT ChangeUrl(const char16_t* url, const char16_t* referenceUrl) override {
        return ChangeUrl(url, referenceUrl, kNoCodePage, kNoCodePage);
    }
    HRESULT GetCid(uint8_t* pCid) override;
    HRESULT GetGcid(uint8_t* pGcid) override;
    HRESULT SetFileNameFixed(bool fixed) override;
    HRESULT IsFileNameFixed() override;
    HRESULT SetFileName(const char16_t* name, bool complete, bool force) override;

    // IP2spTaskUrl. Interface thread.
    HRESULT GetUrl(os::BSTR* pUrl, uint32_t* pCodePage) override;
    HRESULT GetReferenceUrl(os::BSTR* pUrl, uint32_t* pCodePage) override;
    // Refuses a task without a full file path (E_FAIL): the engine's data file
    // is found by it.
    HRESULT ChangeUrl(const char16_t* url, const char16_t* referenceUrl, uint32_t urlCodePage,
                      uint32_t referenceCodePage) override;

    // ITask internal operations with P2SP bodies. Interface thread.
    int RefreshTaskDetailStatus(int full, uint32_t* pTick) override;
    HRESULT CreateEngineTask(int32_t* pEngineTaskId) override;
    HRESULT CreateExtra() override;
    HRESULT CreateSaveCommand() override;
    void ResetTransferSizes() override;
    void OnEngineTaskStarted() override {}
    void DeleteDataFiles() override;
    int SkipsBlockRefresh() override;
    void SyncStatusDetailFlags() override;
    HRESULT CreateCopy(ITask** ppCopy) override;
    HRESULT NotifyHubMoved(const std::u16string& oldPath, const std::u16string& newPath) override;
    void PollFileOperatorResources() override;
    uint32_t UsingResourceCount() const override;

    // IP2spTaskInsertSource: the values of the task's own rows. Interface thread.
    CConfigurationStore* GetConfigurationStore() override;
    void OnInsertCompleted(HRESULT result, bool rowsKept) override;
    void GetP2spValues(P2spTaskInsertValues* pValues) override;

    // ITaskIdsOwner: the ids as the CID/GCID request and the hash job read and
    // give them. Interface thread.
    using CTaskT::GetEngineTaskId;
    int32_t GetEngineTaskId() override { return GetEngineTask(); }
    bool IsIdRequestPending() override { return (m_requestFlags & kIdRequestPending) != 0; }
    void SetIdRequestPending(bool pending) override;
    bool BelongsToTaskManager() override { return GetTaskMgr() != nullptr; }
    std::optional<CHashId20> GetCid() override;
    std::optional<CHashId20> GetGcid() override;
    void SetCid(const std::optional<CHashId20>& cid, bool changed) override;
    void SetGcid(const std::optional<CHashId20>& gcid, bool changed) override;
    // Submits the hash job of the finished file, unless one runs or the CID is known.
    void StartLocalHash() override;
    std::u16string GetFilePath() override { return FullFilePath(); }
    void SetLocalHashPending(bool pending) override;
    // Fails the task with kFailureFileMissing and lets its engine task go.
    void OnFinishedFileMissing() override;
    // The file operator's resources start anew (the file's identity changed).
    void ResetResources() override;
    uint32_t GetRequestFlags() const { return m_requestFlags; }

    // The engine's answer why the task failed without a record
    // (P2spTaskRefresh.cpp). Interface thread.
    // True while the question about the current engine task is outstanding.
    bool IsFailureCodeAsked() const;
    // The question about engineTask went to the engine.
    void OnFailureCodeAsked(int32_t engineTask);
    // The question about engineTask ended, answered or not: an engine task
    // kept for it goes, unless the task runs again.
    void OnFailureCodeWaitEnded(int32_t engineTask);

    // The P2SP data. Interface thread.
    CP2spTaskRecord& GetP2spRecord() { return m_record; }
    CP2spTaskExtra* GetP2spExtra() const;
    CP2spTaskStatusDetail* GetP2spStatusDetail() const;
    // Creates, links and fills the status detail when there is none.
    [[nodiscard]] HRESULT EnsureStatusDetail();
    // The save folder joined with the name; empty when the folder is empty or
    // relative, the name is not one path component or the path is longer than
    // kMaxP2spFilePath: no file operation may then act relative to the working
    // directory.
    std::u16string FullFilePath() const;
    // The stored URL decoded (private links) and the code page that goes with it.
    std::u16string DecodedUrl(uint32_t* pCodePage) const;
    // The engine's answer for the full file path, cached while it is known.
    TempFileAnswer TestTempFile();

    // Set-if-changed record setters (memory only): 1 when the value changed.
    // A changed URL goes through OnUrlChanged.
    int UpdateUrl(const std::u16string& url);  // normalised first
    int UpdateUrlCodePage(uint32_t codePage);
    int UpdateReferenceUrl(const std::u16string& url);
    int UpdateReferenceUrlCodePage(uint32_t codePage);
    int UpdateNamingType(uint32_t type);
    // An id sets its valid flag, none clears it.
    int UpdateCid(const std::optional<CHashId20>& cid);
    int UpdateGcid(const std::optional<CHashId20>& gcid);
    int UpdateP2spFlag(uint32_t flag, bool on);

    // The common and the P2SP column writer of a task of a task manager whose
    // extra is absent or persistent; null otherwise.
    ITaskUpdateSink* PersistentSink() const;
    IP2spTaskUpdateSink* PersistentP2spSink() const;
    int64_t TaskId() const;
    // Tells the engine the name by the naming type; S_OK without engine task.
    HRESULT TellEngineName();

private:
    explicit CP2spTask(IP2spTaskServices* manager);
    ~CP2spTask() = default;
    friend class os::ComObject<CP2spTask>;

    // The family services while the task manager lives; null once it shut
    // down or the task left it (a task may be held past the kernel).
    IP2spTaskServices* Services() const;
    // Whether the column writes reach the database (see PersistentSink).
    bool KeepsColumns() const;

    // What the refresh reads of the URL on every pass, worked out from the URL
    // once after each change of it.
    struct UrlTraits {
        bool known = false;
        bool skipsBlockRefresh = false;  // UrlSkipsBlockRefresh
        bool rtsp = false;               // the decoded URL is an RTSP one
    };
    const UrlTraits& GetUrlTraits();
    // Every change of the URL ends here: what was worked out from it is dropped.
    void OnUrlChanged();

    // The pre-download engine task from the URLs alone: kNotPreDownload for a task
    // that is not a pre-download task, kEngineRefusedSeeding when the engine refuses it.
    HRESULT CreatePreDownloadEngineTask();
    // ConfirmPreDownload's two ends.
    void CancelPreDownload();
    HRESULT ProceedPreDownload(const std::u16string& chosenName, uint32_t threads);
    // A pre-download task starts its engine task again as a pre-download; any
    // other task as the common layer does it.
    void RestartAfterLostEngineTask() override;
    void OnSavePathChanged(const std::u16string& oldFolder) override;

    // The refresh's steps (P2spTaskRefresh.cpp, P2spTaskIds.cpp). Interface thread.
    // The ids of the task-information record (the set query).
    void ApplyRecordIds(int32_t engineState, CFamilyResultInfoProcesser& view);
    // The ids from the engine (the second query): one request at a time.
    void RequestIds(bool finished);
    // A refresh's sizes, file name and status-detail figures from the engine's
    // answer; each answers nothing and fires what changed.
    void RefreshSizes(const te_p2sp_task_info_ex& work);
    void RefreshName(const te_p2sp_task_info_ex& work);
    void RefreshStatusDetail(const te_p2sp_task_info_ex& work, uint32_t newStatus, uint32_t tick,
                             uint32_t* pDownloadSpeed);

    // The common layer sees only the task part; the P2SP part follows it.
    CP2spTaskRecord m_record;
    IP2spTaskServices* m_services;
    uint32_t m_requestFlags = 0;
    // The engine task whose failure code is asked, NoEngineTask when none is.
    int32_t m_failureCodeAskedFor = NoEngineTask;
    // The file name the engine reported at the previous refresh.
    std::u16string m_lastEngineName;
    // The task's name when RefreshName last found it to agree with the engine's.
    std::u16string m_settledName;
    bool m_nameSettled = false;
    UrlTraits m_urlTraits;
    CSpeedSampler m_receiveSampler;
    CSpeedSampler m_sendSampler;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

// What a new P2SP task is made of: the URL and reference URL with their code
// pages, the save folder, the name (null or empty: the engine names the file)
// and the description; null texts are left unset.
struct P2spTaskCreation {
    const char16_t* url = nullptr;
    uint32_t urlCodePage = kNoCodePage;
    const char16_t* referenceUrl = nullptr;
    uint32_t referenceCodePage = kNoCodePage;
    const char16_t* folder = nullptr;
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
};

// The P2SP creations of the task manager, in the shape and with the contract
// of every family's (task/core/TaskCreationCheck.h). Interface thread.

// A URL download into the creation's folder; a null URL is E_INVALIDARG.
[[nodiscard]] HRESULT CreateNewP2spTask(IP2spTaskServices* manager,
                                        const P2spTaskCreation& creation, ITask** ppTask);

// The download an importer found: URL, reference URL and data file from
// result, the code pages from its ICodePage (unknown without one); its name
// fixed, its file created. E_INVALIDARG for a null result, an empty URL or a
// data file path without an absolute folder and a name; the result's failure
// when it hands nothing out.
[[nodiscard]] HRESULT CreateImportedP2spTask(IP2spTaskServices* manager,
                                             IP2spTaskImporterResult* result, ITask** ppTask);

// The steps the creations share (the pre-download's too), with no check of
// the folder and name: basic, task, extra and status detail, the URL with the
// offline link's ids, the values given, the file-name-fixed flag, then the
// registration; E_INVALIDARG without a URL. Interface thread.
[[nodiscard]] HRESULT BuildP2spTask(IP2spTaskServices* manager, const P2spTaskCreation& values,
                                    bool fileNameFixed, os::ComPtr<CP2spTask>* ppTask);

// A pre-download task: no folder, name or description until ConfirmPreDownload.
[[nodiscard]] HRESULT CreatePreDownloadP2spTask(IP2spTaskServices* manager, const char16_t* url,
                                                uint32_t urlCodePage, const char16_t* referenceUrl,
                                                uint32_t referenceCodePage, ITask** ppTask);

}  // namespace ZkTorvane
