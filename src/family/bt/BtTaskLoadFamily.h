// CBtTaskLoadFamily: how the task loader fills BitTorrent tasks: the task
// object and extra for a basic, the BtTask columns of the base and detail
// rows, and the BtFile rows (the selection at the base level, the file's
// figures at the detail level), then the stored download-file order mapped to
// positions. The task manager owns it beside its owner interfaces. Interface
// thread.
#pragma once

#include "family/bt/BtTaskServices.h"
#include "task/load/TaskLoadFamily.h"

namespace ZkTorvane {

class CBtTaskLoadFamily final : public ITaskLoadFamily {
public:
    explicit CBtTaskLoadFamily(const CBtTaskOwner& owner) : m_owner(owner) {}

    HRESULT CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) override;
    HRESULT CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) override;
    ILoadedExtra* FindExtra(CTaskT* task) override;
    // SeedFile, Tracker ("\n"-joined), DisplayName.
    void ReadBaseColumns(CTaskT* task, CTaskRowReader& row) override;
    // Url, ReferenceUrl, StatisticsReferenceUrl, InfoId, DownloadFileOrderData.
    void ReadDetailColumns(CTaskT* task, ILoadedExtra* extra, CTaskRowReader& row,
                           CSecretSealer& sealer) override;
    void ReadFileDownload(CTaskT* task, uint32_t index, bool download, bool baseOnly) override;
    // FileSize, FileOffset, ReceivedSize, Status, FilePath, FileName, Cid, Gcid,
    // OptionalChannelDataSize, VideoHeadFirstTime, VideoHeadFirstStatus.
    void ReadFileDetails(ILoadedExtra* extra, uint32_t index, CTaskRowReader& row) override;
    void FinishFileDetails(CTaskT* task, ILoadedExtra* extra) override;

private:
    CBtTaskOwner m_owner;
};

}  // namespace ZkTorvane
