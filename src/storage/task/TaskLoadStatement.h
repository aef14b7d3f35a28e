// The task-load statements: one per table and column level, each a pair {one
// task "?1", IN list as fragment 1}, and for the P2SP and eD2k tables at the
// base and both levels a scan of every row. A statement that loads task rows marks its
// tasks as being loaded at its level for as long as it lives, so that a second
// load command asks for those columns no more and reports the tasks after this
// one. Built on the interface thread, destroyed there with its command.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/sql/KeyListStatement.h"

namespace ZkTorvane {

// The tables of the task-load statements.
enum StatementTableGroupId : int32_t {
    kNoTableGroup = 0,
    kP2spTableGroup = 1,
    kBtTaskTableGroup = 2,
    kBtFileTableGroup = 3,
    kEmuleTableGroup = 4,
};
// Column levels: base columns, detail columns, both.
enum StatementColumnLevelId : int32_t {
    kNoColumnLevel = 0,
    kBaseColumns = 1,
    kDetailColumns = 2,
    kAllColumns = 3,
};
// The loading marks of a task basic: its base / detail columns are being loaded.
inline constexpr uint16_t kLoadingBaseMark = 1;
inline constexpr uint16_t kLoadingDetailMark = 2;

// The group of a task-load statement id, kNoTableGroup for any other id.
int32_t StatementTableGroup(StatementId statementId);
// The column level of a task-load statement id, kNoColumnLevel for any other id.
int32_t StatementColumnLevel(StatementId statementId);
// The one-task id of group and level (kLoadP2spBase ... kLoadEmuleAll); the list
// form is TaskLoadListStatementId. kNone for a group or level outside the tables.
StatementId TaskLoadStatementId(int32_t group, int32_t level);
StatementId TaskLoadListStatementId(int32_t group, int32_t level);
// The scan of every row of group and level (kScanP2spBase ... kScanEmuleAll),
// kNone when the group and level have none.
StatementId TaskLoadScanStatementId(int32_t group, int32_t level);

// A task basic as the task-load command sees it: its id, family, load level and
// loading marks. The task side implements it on the basic. Interface thread.
struct ILoadingTask : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E27A0B94-5C1D-4F63-A8B9-07D4E6F1C325");
    virtual uint64_t GetLoadTaskId() = 0;
    // 1 P2SP, 2 BitTorrent, 3 eD2k.
    virtual int32_t GetLoadTaskType() = 0;
    // 0 only the basic, 1 with the task object, 2 with task object and extra.
    virtual int32_t GetLoadLevel() = 0;
    virtual uint16_t GetLoadingMarks() = 0;
    virtual void SetLoadingMarks(uint16_t marks) = 0;
    virtual void ClearLoadingMarks(uint16_t marks) = 0;

protected:
    ~ILoadingTask() = default;
};

class CTaskLoadStatement final : public CKeyListStatement<uint64_t> {
public:
    // The statement of group and level (both valid).
    CTaskLoadStatement(int32_t group, int32_t level);
    // Clears the marks it set and releases its tasks. Interface thread.
    ~CTaskLoadStatement() override;

    int32_t GetGroup() const { return m_group; }
    int32_t GetLevel() const { return m_level; }
    // Keeps the tasks (a reference each), binds their ids and marks each with the
    // statement's level (none for the BitTorrent file rows). With everyStored
    // the tasks are every stored task of the table: a group and level that
    // has a scan reads every row instead, binding nothing. Interface thread.
    void SetTasks(std::span<ILoadingTask* const> tasks, bool everyStored = false);
    // Binds plain ids, without marks. Interface thread.
    void SetTaskIds(std::span<const uint64_t> ids);
    const std::vector<os::ComPtr<ILoadingTask>>& GetTasks() const { return m_tasks; }

protected:
    void BindKey(size_t index, std::span<const uint64_t> keys) override;
    bool AppendKey(size_t position, std::span<const uint64_t> keys, CSqlFragment* pItem) override;

private:
    const int32_t m_group;
    const int32_t m_level;
    uint16_t m_marks = 0;
    std::vector<os::ComPtr<ILoadingTask>> m_tasks;
    os::ThreadChecker m_threadChecker;
};

}  // namespace ZkTorvane
