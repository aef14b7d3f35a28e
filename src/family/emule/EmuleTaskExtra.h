// CEmuleTaskExtra: the eD2k task's extra: the common extra (which keeps the
// statistics reference URL and the option bits the refresh sets once the CID
// and GCID are known) with the task-level file operator (made on first use) and
// the part-hash check. It is the file operator's owner. Interface thread; the
// task object holds it, the task keeper ends its life.
#pragma once

#include <cstdint>
#include <string>

#include "family/emule/EmuleTaskExtraInterfaces.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskInsertSource.h"
#include "task/extra/ExtraFileOperatorOwner.h"
#include "task/extra/TaskExtraT.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/load/TaskLoadFamily.h"
#include "task/model/TaskInterfaceMaps.h"
#include "task/record/LiveRecordCounters.h"
#include "task/record/TaskExtraRecord.h"

namespace ZkTorvane {

class CEmuleTask;
class CFamilyResultInfoProcesser;

// The extra record of an eD2k task: the common part alone.
struct CEmuleTaskExtraRecord : CTaskExtraRecord {
    [[no_unique_address]] CLiveRecordMark<LiveRecordKind::EmuleTaskExtra> live;
};

// Option bits.
constexpr uint32_t kEmuleOptionCidReported = 0;
constexpr uint32_t kEmuleOptionGcidReported = 1;
// ExtraPropertyChanged id of the EmuleTask list.
constexpr uint32_t kEmuleExtraPropertyStatisticsReferenceUrl = 0;

class CEmuleTaskExtra : public CTaskExtraT<IEmuleTaskExtra, IEmulePartHashCheck> {
public:
    using Interfaces = TaskExtraInterfaceMap<IEmuleTaskExtra, IEmulePartHashCheck>;

    // A new extra linked both ways with task (the task holds it), keeping manager.
    // S_OK and *pExtra with a reference, or E_FAIL. Interface thread.
    [[nodiscard]] static HRESULT CreateForTask(CEmuleTask* task, ITaskManagerServices* manager,
                                               os::ComPtr<CEmuleTaskExtra>* pExtra);

    // IEmuleTaskExtra. Interface thread.
    HRESULT SetStatisticsReferenceUrl(os::BSTR url) override {
        return ChangeStatisticsReferenceUrl(url, kNoCodePage);
    }
    HRESULT GetStatisticsReferenceUrl(os::BSTR* pUrl) override;
    HRESULT GetFileOperator(ITaskFileOperator** ppOperator) override;

    // IEmulePartHashCheck. Interface thread.
    HRESULT CheckPartHashAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT IsPartHashValid() override;

    // Side interfaces: the eD2k answers. Interface thread.
    // One entry: the name when Succeeded, else the engine's "<name>.emule.vd";
    // S_FALSE and nothing while the file was never created.
    HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) override;
    // S_OK when option bit (index mod 32) is set, and always for index 2.
    HRESULT IsPropertyVerify(uint32_t unused, uint32_t index) override;

    // ITaskExtra family operations. Interface thread.
    // The common settings, then the statistics parameters of the engine task.
    HRESULT ApplySettingsToEngine() override;
    CTaskChannelInfo* CreateChannelInfo() override;
    using CTaskExtra::ChannelInfo;
    void RefreshFileChannels() override {}
    void OnEngineTaskStopped() override;
    void OnEngineTaskDeleted() override;
    int NeedsGzipDecode() override { return 0; }
    HRESULT StartGzipDecode() override;
    void ResetForRedownload() override;
    CTaskExtraRecord* GetExtraRecord() override {
        ZK_ASSERT_THREAD(m_thread);
        return &m_record;
    }
    HRESULT CreateCopy(ITaskExtra** ppCopy) override;
    HRESULT ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind, uint32_t value) override;
    void OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) override;
    // Without the family view there are no byte counts to read: the tracked
    // details and the save only.
    HRESULT RefreshChannelDetails(int full, CTaskResultInfoProcesser* processor) override;
    // The refresh's body: byte counts from the view, the tracked channel
    // details' sizes, and the save when full. Interface thread.
    void RefreshChannelDetailsFromView(int full, CFamilyResultInfoProcesser* view);

    // The file operator, made on first use; null when it cannot be made.
    CTaskFileOperator* EnsureFileOperator();
    CTaskFileOperator* GetFileOperatorObject() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_fileOperator;
    }
    // The task's engine task, NoEngineTask without one.
    int32_t GetEngineTask() const { return EngineTaskId(); }
    // The part-hash check's answer.
    void SetPartHashValid(uint32_t valid) {
        ZK_ASSERT_THREAD(m_thread);
        m_partHashValid = valid;
    }
    // The extra's part of the insert: the statistics URL and head-first values.
    void GetInsertValues(EmuleTaskInsertValues* pValues);
    // The loaded statistics URL (the loader's detail columns).
    void LoadStatisticsReferenceUrl(std::u16string url) {
        ZK_ASSERT_THREAD(m_thread);
        m_record.statisticsReferenceUrl = std::move(url);
    }

protected:
    CEmuleTaskExtra() = default;
    ~CEmuleTaskExtra();

private:
    // The task-level file operator's owner: this extra (a member object, since
    // its persistence test and the extra's have the same name).
    class CFileOperatorOwner final : public CExtraFileOperatorOwner {
    public:
        explicit CFileOperatorOwner(CEmuleTaskExtra* extra)
            : CExtraFileOperatorOwner(extra, 3), m_extra(extra) {}
        std::u16string GetFileName() override;
        bool SkipsBlockRefresh() override;
        // The engine's GCID of the VIP resources, as the task's GCID; option bit 1.
        void SetGcid(const uint8_t* gcid) override;

    private:
        CEmuleTaskExtra* m_extra;
    };

    // Fires ExtraPropertyChanged (0) of the EmuleTask list; the engine hears
    // the URL with the task's next settings.
    void OnStatisticsReferenceUrlChanged() override;
    CEmuleTask* EmuleTask() const;

    CEmuleTaskExtraRecord m_record GUARDED_BY(m_thread);
    CFileOperatorOwner m_fileOperatorOwner{this};
    // The operator's first reference (it has no single IUnknown for a ComPtr).
    CTaskFileOperator* m_fileOperator GUARDED_BY(m_thread) = nullptr;
    os::ComPtr<CTaskChannelInfo> m_channelInfo GUARDED_BY(m_thread);
    uint32_t m_partHashValid GUARDED_BY(m_thread) = 1;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
