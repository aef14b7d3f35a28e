// CTaskLoader: the task side of a task-load command. It reads each load
// statement's rows into task objects and extras (through the families' seam),
// registers and reports each loaded task (a listed task that its statement
// brought no row of its type for as failed, and in a load that failed or was
// dropped each listed task not read, with that failure), and passes the
// command's other reports on. A stored name that is not one file name loads, unsaved, as a
// failed task. A BitTorrent task statement's rows wait for the file statement
// of their level: both are read then, so that a file statement that fails
// leaves no task object without its files. Interface thread; the command holds
// it with a reference.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/crypto/SecretSealer.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskLoadCommand.h"
#include "task/load/TaskBasicIndex.h"
#include "task/load/TaskLoadFamily.h"
#include "task/model/Task.h"
#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {

// The common base columns after TaskId (the base and all-column loads of the
// P2SP, BitTorrent and eD2k tasks, and the BitTorrent detail load), then the
// record's committed flag.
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
    void ReadStreamedRow(CTaskLoadStatement* statement, const CSqlRow& row) override;
    void EndStreamedRows(CTaskLoadStatement* statement) override;
    // The tasks of the statement not read fail with result; for a
    // BitTorrent file statement, the tasks whose rows wait for it.
    void EndUnreadStatement(CTaskLoadStatement* statement, HRESULT result) override;
    // The rows of a load statement of group and level (1 to 4, 1 to 3) whose
    // tasks are among basics (by id, not counted; rows of other tasks are
    // skipped), as ReadTaskRows reads them. BitTorrent task rows are kept (by
    // reference: REQUIRES they outlive the file rows of their level) and read
    // with those file rows. Interface thread.
    void ReadRows(const CStorageStatement& rows, int32_t group, int32_t level,
                  const std::unordered_map<int64_t, CTaskBasic*>& basics);
    void OnNothingToLoad(HRESULT result) override;
    void OnTaskLoaded(ILoadingTask* task) override;
    void OnTaskLoadFailed(ILoadingTask* task, HRESULT result) override;
    void OnLoadCompleted(HRESULT result) override;

protected:
    ~CTaskLoader() = default;

private:
    // A BitTorrent task statement's rows until the file rows of their level.
    struct HeldBtRows {
        const CStorageStatement* rows = nullptr;
        std::unordered_map<int64_t, CTaskBasic*> basics;
        // The load statement whose tasks hear that they failed; null in a search.
        const CTaskLoadStatement* listed = nullptr;
    };
    // What reading one task statement's rows keeps from row to row.
    struct StatementRead {
        const CTaskLoadStatement* statement = nullptr;
        int32_t group = 0;
        int32_t level = 0;
        // The load statement whose tasks hear that they failed; null in a search.
        const CTaskLoadStatement* listed = nullptr;
        // The ids of the listed tasks that had a row, in row order (ascending
        // in a scan, so that the end's lookups need no sort). Kept only with
        // a listed statement.
        std::vector<int64_t> read;
    };
    struct LoadedBtTask {
        CTaskBasic* basic = nullptr;
        CTaskT* task = nullptr;
        ILoadedExtra* extra = nullptr;  // created by this command, else null
        // Held until the task is reported: a trim on the way (at another
        // task's registration) finds them in use and unloads neither.
        os::ComPtr<ITask> heldTask;
        os::ComPtr<ITaskExtraCore> heldExtra;
    };

    // ReadRows; listed, when not null, hears of its tasks without a row.
    void Read(const CStorageStatement& rows, int32_t group, int32_t level,
              const std::unordered_map<int64_t, CTaskBasic*>& basics,
              const CTaskLoadStatement* listed);
    // The rows of a task statement (groups 1, 2, 4).
    void ReadTaskStatement(const CStorageStatement& rows, int32_t group, int32_t level,
                           const std::unordered_map<int64_t, CTaskBasic*>& basics,
                           const CTaskLoadStatement* listed);
    // The statement's tasks by id, as its rows find them.
    static std::unordered_map<int64_t, CTaskBasic*> BasicsOf(const CTaskLoadStatement& statement);
    // One row of a task statement, of task id with basic (null when the task
    // is not the statement's): a row of one of its tasks becomes (or fails to
    // become) that task's object; any other is skipped.
    void ReadFoundRow(StatementRead& read, int64_t id, CTaskBasic* basic, const CSqlRow& row);
    // After the rows: a listed task without its family row (missing, or of
    // another type than the task) hears that it failed, with failure when it
    // is one, else what the level lacks.
    void EndTaskStatement(StatementRead& read, HRESULT failure = S_OK);
    // One row of a task statement (groups 1, 2, 4). Fails when the task's
    // family, task object or extra is missing or cannot be made.
    HRESULT ReadTaskRow(CTaskBasic* basic, int32_t group, int32_t level, const CSqlRow& row);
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
    HeldBtRows m_heldBtRows[kAllColumns + 1];
    // The statement whose rows stream in, between its first row and its end.
    StatementRead m_streamed;
    CTaskBasicIndex m_streamedBasics;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
