// CBtTaskExtra: the extra of a BitTorrent task, the common extra layer plus the
// task's files (CBtFile by position), the torrent's info id, the seed URL
// information, the download-file and play-dispatch orders and the totals of the
// selected files, and the BitTorrent bodies of the extra's operations (the
// file-list refresh among them). Interface thread; the task holds it, and one
// more reference while the task has an engine task.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/BtTaskServices.h"
#include "family/bt/file/BtFile.h"
#include "platform/sync/ThreadChecker.h"
#include "task/extra/TaskExtraT.h"
#include "task/load/TaskLoadFamily.h"
#include "task/model/TaskInterfaceMaps.h"
#include "task/record/LiveRecordCounters.h"
#include "task/record/TaskExtraRecord.h"

namespace ZkTorvane {

class CBtTask;
class CBtTaskResultInfoProcesser;
class CTaskChannelInfo;

// The extra record's BitTorrent part.
struct CBtTaskExtraRecord : CTaskExtraRecord {
    std::u16string seedUrl;
    std::u16string referenceUrl;
    std::array<uint8_t, 20> infoId{};
    [[no_unique_address]] CLiveRecordMark<LiveRecordKind::BtTaskExtra> live;
};

class CBtTaskExtra : public CTaskExtraT<IBtTaskExtra, IBtTaskExtra2, IBtTaskExtra3>,
                     public IBtFileOwner {
public:
    using Interfaces = TaskExtraInterfaceMap<IBtTaskExtra, IBtTaskExtra2, IBtTaskExtra3>;

    // Seed-file copy states (set by the task insert).
    static constexpr uint32_t kSeedNotCopied = 0;
    static constexpr uint32_t kSeedCopying = 1;
    static constexpr uint32_t kSeedCopied = 2;
    static constexpr uint32_t kSeedCopyFailed = 3;
    // Received-size changes after which an ordinary refresh saves every file.
    static constexpr uint32_t kUnsavedSweep = 500;
    // CID and GCID saves per refresh.
    static constexpr uint32_t kIdSavesPerRefresh = 10;

    // A new extra linked to task both ways, with owner's task manager; *pExtra
    // holds one reference. E_FAIL when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT CreateForTask(CBtTask* task, const CBtTaskOwner& owner,
                                               os::ComPtr<CBtTaskExtra>* pExtra);

    // Files. Interface thread.
    // Beyond the array: null unless create (the array then grows); an empty
    // slot gets its file.
    CBtFile* GetFileObject(uint32_t position, bool create) {
        ZK_ASSERT_THREAD(m_thread);
        // The refresh asks for every file on every pass: a file that exists is answered here.
        if (position < m_files.size() && m_files[position]) return m_files[position];
        return MakeFileObject(position, create);
    }
    uint32_t GetFileEntryCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return static_cast<uint32_t>(m_files.size());
    }
    // 1 when every existing selected file is complete (also with none selected).
    bool AreSelectedFilesComplete() const;
    void AddSelectedReceivedSize(uint64_t delta) {
        ZK_ASSERT_THREAD(m_thread);
        m_selectedReceived += delta;
    }
    void AddSelectedFileSize(uint64_t delta) {
        ZK_ASSERT_THREAD(m_thread);
        m_selectedTotal += delta;
    }
    uint64_t GetSelectedReceivedSize() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_selectedReceived;
    }
    // Computed from the files while 0.
    uint64_t GetSelectedTotalSize();
    // The new count; the engine's member CDN resource goes when it drops to 0.
    uint32_t ChangeVipResourceUseCount(bool enable);
    void SetInfoId(const uint8_t* id);
    void SetMaxTemporaryFileSize(uint64_t size) {
        ZK_ASSERT_THREAD(m_thread);
        m_maxTemporaryFileSize = size;
    }
    void SetSeedFileCopyState(uint32_t state) {
        ZK_ASSERT_THREAD(m_thread);
        m_seedFileCopyState = state;
    }
    uint32_t GetSeedFileCopyState() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_seedFileCopyState;
    }
    CBtTaskExtraRecord& Record() {
        ZK_ASSERT_THREAD(m_thread);
        return m_record;
    }
    const std::vector<uint32_t>& DownloadFileOrder() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_downloadOrder;
    }
    bool IsFileTrackedFlag() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_tracked;
    }
    // The selected files' received sizes summed again from the files.
    void RecountSelectedReceivedSize();
    // The stored download-file order (primitive indices) until the file rows
    // are in; then FinishLoading maps it to positions. Interface thread.
    void SetLoadedDownloadFileOrder(std::vector<uint32_t> primitiveIndices);
    void FinishLoading();

    // One engine answer into the files (offsets, status, ids, sizes) and their
    // saves, inside one storage transaction. 0 without a task, else 1.
    int RefreshFileListInfo(int full, CBtTaskResultInfoProcesser* processor);

    // IBtTaskExtra. Interface thread.
    HRESULT GetFile(uint32_t position, IBtFile** ppFile) override;
    HRESULT GetFileCount(uint32_t* pCount) override;
    HRESULT GetInfoId(uint8_t* pId) override;
    HRESULT SetSeedUrlInfo(os::BSTR seedUrl, os::BSTR referenceUrl,
                           os::BSTR statisticsReferenceUrl) override;
    HRESULT GetSeedUrlInfo(os::BSTR* pSeedUrl, os::BSTR* pReferenceUrl,
                           os::BSTR* pStatisticsReferenceUrl) override;
    HRESULT SetDownloadFileOrder(const uint32_t* positions, uint32_t count) override;
    HRESULT GetDownloadFileOrder(uint32_t** ppPositions, uint32_t* pCount) override;
    HRESULT ReleaseDownloadFileOrder(uint32_t* positions) override;
    HRESULT SetPlayDispatchDownloadFileOrder(const uint32_t* positions, uint32_t count) override;
    HRESULT GetPlayDispatchDownloadFileOrder(uint32_t** ppPositions, uint32_t* pCount) override;
    HRESULT ReleasePlayDispatchDownloadFileOrder(uint32_t* positions) override;
    HRESULT TrackFile(bool on) override;
    HRESULT IsFileTracked() override;
    // IBtTaskExtra2, IBtTaskExtra3.
    HRESULT GetMaxTemporaryFileSize(uint64_t* pSize) override;
    HRESULT SwitchP2spSubTaskAsync(uint32_t first, uint32_t second, os::IUnknown* callback,
                                   uint32_t cookie) override;

    // ITaskExtra internal operations. Interface thread.
    HRESULT ApplySettingsToEngine() override;
    CTaskChannelInfo* CreateChannelInfo() override;
    using CTaskExtra::ChannelInfo;
    // Every file's option bit, in place of the extra's option word.
    HRESULT SetOptionBit(uint32_t bit, bool on) override;
    void RefreshFileChannels() override;
    void OnEngineTaskStopped() override;
    void OnEngineTaskDeleted() override;
    int NeedsGzipDecode() override { return 0; }
    HRESULT StartGzipDecode() override { return E_UNEXPECTED; }
    void ResetForRedownload() override;
    CTaskExtraRecord* GetExtraRecord() override {
        ZK_ASSERT_THREAD(m_thread);
        return &m_record;
    }
    HRESULT CreateCopy(ITaskExtra** ppCopy) override;
    HRESULT ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind, uint32_t value) override;
    void OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) override;
    HRESULT RefreshChannelDetails(int full, CTaskResultInfoProcesser* processor) override;
    void SetTask(ITask* task) override;
    // ITaskAdditionalFlag, ITaskResourceSearch. Interface thread.
    HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) override;
    HRESULT IsPropertyVerify(uint32_t position, uint32_t kind) override;

    // IBtFileOwner. Interface thread.
    IBtTask* GetOwnerTask() override;
    uint32_t GetFilePrimitiveIndex(uint32_t position) override;
    bool IsFileSelected(uint32_t position) override;
    int64_t GetOwnerTaskId() override;
    int32_t GetOwnerEngineTaskId() override { return EngineTaskId(); }
    uint32_t GetOwnerTaskStatus() override;
    bool IsOwnerPersistent() override { return IsPersistent() != 0; }
    ITaskManagerServices* GetOwnerTaskMgr() override { return GetTaskMgr(); }
    HRESULT CountVipResourceUse(bool on) override;
    HRESULT GetOwnerExtra(ITaskExtra** ppExtra) override;
    void OnFileOperatorCreated() override {
        ZK_ASSERT_THREAD(m_thread);
        ++m_filesWithOperator;
    }

    CBtTask* GetBtTask() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_btTask;
    }

protected:
    CBtTaskExtra() = default;
    ~CBtTaskExtra();

private:
    // The family services while the task manager lives; null once it shut
    // down (an extra may be held past the kernel).
    IBtTaskServices* Services() const;
    // The orders to the engine (positions as primitive indices).
    void ApplySeedUrlInfo();
    void ApplyDownloadFileOrder();
    void ApplyPlayDispatchOrder();
    bool PlayDispatchStatusAllowed() const;
    // The offsets from the engine while the last one is unknown (asked before the
    // file list's figures are read).
    void RefreshFileOffsets(CCommandProcessor* executor);
    HRESULT CopyOrder(const std::vector<uint32_t>& order, uint32_t** ppPositions, uint32_t* pCount);
    IBtTask* BtTaskInterface() const;
    // GetFileObject's body for a position without its file yet.
    CBtFile* MakeFileObject(uint32_t position, bool create);

    CBtTaskExtraRecord m_record GUARDED_BY(m_thread);
    CBtTask* m_btTask GUARDED_BY(m_thread) = nullptr;  // the task CTaskExtra holds
    IBtTaskServices* m_services GUARDED_BY(m_thread) = nullptr;
    // One reference each, null for an empty slot.
    std::vector<CBtFile*> m_files GUARDED_BY(m_thread);
    // The files that made an operator (a file that goes may leave it too high):
    // at 0, the refresh has no file operator to visit.
    uint32_t m_filesWithOperator GUARDED_BY(m_thread) = 0;
    uint32_t m_unsavedChanges GUARDED_BY(m_thread) = 0;
    std::vector<uint32_t> m_downloadOrder GUARDED_BY(m_thread);
    std::vector<uint32_t> m_loadedOrder GUARDED_BY(m_thread);  // primitive indices, while loading
    std::vector<uint32_t> m_playDispatchOrder GUARDED_BY(m_thread);
    bool m_tracked GUARDED_BY(m_thread) = false;
    uint32_t m_seedFileCopyState GUARDED_BY(m_thread) = kSeedNotCopied;
    uint32_t m_vipResourceUseCount GUARDED_BY(m_thread) = 0;
    uint64_t m_maxTemporaryFileSize GUARDED_BY(m_thread) = ~uint64_t{0};
    uint64_t m_selectedReceived GUARDED_BY(m_thread) = 0;
    uint64_t m_selectedTotal GUARDED_BY(m_thread) = 0;
    os::ComPtr<CTaskChannelInfo> m_channelInfo GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
