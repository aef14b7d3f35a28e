// CTaskLoader: the task side of a task-load command. It reads each load
// statement's rows into task objects and extras (through the families' seam),
// registers and reports each loaded task, and passes the command's other
// reports on. BitTorrent tasks wait for their file rows: they are reported when
// the file statement of their level is done. Interface thread; the command
// holds it with a reference.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/Com.h"
#include "platform/ThreadChecker.h"
#include "storage/SecretSealer.h"
#include "storage/TaskLoadCommand.h"
#include "task/load/TaskLoadFamily.h"

namespace ZkTorvane {

// The common base columns after TaskId (statements 16/17, 20-23, 26/27,
// 34/35, 38/39), then the record's committed flag.
void ReadTaskBaseColumns(CTaskT* task, CTaskRowReader& row);
// The common detail columns after TaskId into extra; Proxy opens through sealer.
void ReadTaskDetailColumns(ILoadedExtra* extra, CTaskRowReader& row, CSecretSealer& sealer);
// Tells the debug output that the row's sealed column did not open.
void ReportUnopenedColumn(CTaskRowReader& row, std::string_view column);

class CTaskLoader : public ITaskLoadOwner {
public:
    using Interfaces = os::InterfaceMap<ITaskLoadOwner>;

    // Both outlive the loader.
    CTaskLoader(ITaskLoadReport* report, CSecretSealer* sealer);

    bool ReadTaskRows(CTaskLoadStatement* statement) override;
    void OnNothingToLoad(HRESULT result) override;
    void OnTaskLoaded(ILoadingTask* task) override;
    void OnTaskLoadFailed(ILoadingTask* task, HRESULT result) override;
    void OnLoadCompleted(HRESULT result) override;

protected:
    ~CTaskLoader() = default;

private:
    struct LoadedBtTask {
        CTaskBasic* basic = nullptr;
        CTaskT* task = nullptr;
        ILoadedExtra* extra = nullptr;  // created by this command, else null
    };

    // One row of a task statement (groups 1, 2, 4).
    void ReadTaskRow(CTaskBasic* basic, int32_t group, int32_t level, const CSqlRow& row);
    // One row of a BitTorrent file statement.
    void ReadFileRow(CTaskBasic* basic, int32_t level, const CSqlRow& row);
    // After a file statement: the BitTorrent tasks of its level are complete.
    void FinishBtTasks(int32_t level);
    void Report(CTaskBasic* basic);

    ITaskLoadReport* m_report;
    CSecretSealer* m_sealer;
    // Per column level, the BitTorrent tasks this command's task rows loaded,
    // by id, until the file rows of the same level are in. Kept apart per level
    // so that the file statement of one list reports none of another list's
    // tasks before their own file rows. The basics are held by the statements.
    std::map<int64_t, LoadedBtTask> m_btTasks[kAllColumns + 1];
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
