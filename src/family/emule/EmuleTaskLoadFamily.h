// CEmuleTaskLoadFamily: the eD2k family as the task loader sees it. It makes
// CEmuleTask objects and their extras for loaded basics and reads the eD2k
// columns of the load statements (base: Url, Cid, Gcid, ReferenceUrl,
// ConfigureFilePath, FileHash; detail: StatisticsReferenceUrl,
// OptionalChannelDataSize, VideoHeadFirstTime, VideoHeadFirstStatus). Stateless;
// interface thread.
#pragma once

#include "task/load/TaskLoadFamily.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CEmuleTaskLoadFamily final : public ITaskLoadFamily {
public:
    // manager: the task manager the loaded tasks belong to (outlives the family).
    explicit CEmuleTaskLoadFamily(ITaskManagerServices* manager) : m_manager(manager) {}

    HRESULT CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) override;
    HRESULT CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) override;
    ILoadedExtra* FindExtra(CTaskT* task) override;
    void ReadBaseColumns(CTaskT* task, CTaskRowReader& row) override;
    void ReadDetailColumns(CTaskT* task, ILoadedExtra* extra, CTaskRowReader& row,
                           CSecretSealer& sealer) override;
    // eD2k tasks have no file rows.
    void ReadFileDownload(CTaskT*, uint32_t, bool, bool) override {}
    void ReadFileDetails(ILoadedExtra*, uint32_t, CTaskRowReader&) override {}
    void FinishFileDetails(CTaskT*, ILoadedExtra*) override {}

private:
    ITaskManagerServices* m_manager;
};

}  // namespace ZkTorvane
