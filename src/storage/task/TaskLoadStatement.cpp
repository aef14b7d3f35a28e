#include "storage/task/TaskLoadStatement.h"

namespace ZkTorvane {
namespace {

// The first statement id of each group; per level two ids (one task, list).
constexpr int32_t kGroupFirstIds[] = {16, 22, 28, 34};
constexpr int32_t kIdsPerGroup = 6;
// The scans, per group at the base and both levels; 0 for none.
constexpr int32_t kScanIds[4][2] = {{157, 158}, {0, 0}, {0, 0}, {159, 160}};

// The group and level of a scan id; false for any other id.
bool FindScan(int32_t statementId, int32_t* pGroup, int32_t* pLevel) {
    for (int32_t g = 0; g < 4; ++g) {
        for (int32_t l = 0; l < 2; ++l) {
            if (kScanIds[g][l] != 0 && kScanIds[g][l] == statementId) {
                *pGroup = g + 1;
                *pLevel = l == 0 ? kBaseColumns : kAllColumns;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int32_t StatementTableGroup(int32_t statementId) {
    int32_t group = 0, level = 0;
    if (FindScan(statementId, &group, &level)) return group;
    for (int32_t g = 0; g < 4; ++g) {
        const int32_t first = kGroupFirstIds[g];
        if (statementId >= first && statementId < first + kIdsPerGroup) return g + 1;
    }
    return kNoTableGroup;
}

int32_t StatementColumnLevel(int32_t statementId) {
    int32_t scanGroup = 0, scanLevel = 0;
    if (FindScan(statementId, &scanGroup, &scanLevel)) return scanLevel;
    const int32_t group = StatementTableGroup(statementId);
    if (group == kNoTableGroup) return kNoColumnLevel;
    return (statementId - kGroupFirstIds[group - 1]) / 2 + 1;
}

int32_t TaskLoadStatementId(int32_t group, int32_t level) {
    if (group < kP2spTableGroup || group > kEmuleTableGroup || level < kBaseColumns ||
        level > kAllColumns)
        return -1;
    return kGroupFirstIds[group - 1] + (level - 1) * 2;
}

int32_t TaskLoadScanStatementId(int32_t group, int32_t level) {
    if (group < kP2spTableGroup || group > kEmuleTableGroup ||
        (level != kBaseColumns && level != kAllColumns))
        return -1;
    const int32_t id = kScanIds[group - 1][level == kBaseColumns ? 0 : 1];
    return id != 0 ? id : -1;
}

CTaskLoadStatement::CTaskLoadStatement(int32_t group, int32_t level)
    : CKeyListStatement(TaskLoadStatementId(group, level), TaskLoadStatementId(group, level) + 1),
      m_group(group),
      m_level(level) {}

CTaskLoadStatement::~CTaskLoadStatement() {
    ZK_ASSERT_THREAD(m_threadChecker);
    for (const auto& task : m_tasks) {
        if (m_marks) task->ClearLoadingMarks(m_marks);
    }
}

void CTaskLoadStatement::SetTasks(std::span<ILoadingTask* const> tasks, bool everyStored) {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<uint64_t> ids;
    // The file rows of a BitTorrent task load with its task rows, which carry the marks.
    const uint16_t marks =
        m_group == kBtFileTableGroup ? 0 : static_cast<uint16_t>(m_level & kAllColumns);
    for (ILoadingTask* task : tasks) {
        if (!task) continue;
        ids.push_back(task->GetLoadTaskId());
        if (marks) task->SetLoadingMarks(marks);
        m_tasks.emplace_back(task);
    }
    m_marks = marks;
    const int32_t scan = everyStored ? TaskLoadScanStatementId(m_group, m_level) : -1;
    if (scan != -1)
        SetId(scan);
    else
        SetTaskIds(ids);
}

void CTaskLoadStatement::SetTaskIds(std::span<const uint64_t> ids) {
    ZK_ASSERT_THREAD(m_threadChecker);
    BindKeys(1, 1, ids);
}

void CTaskLoadStatement::BindKey(size_t index, std::span<const uint64_t> keys) {
    SetInt64Param(index, static_cast<int64_t>(keys[0]));
}

bool CTaskLoadStatement::AppendKey(size_t position, std::span<const uint64_t> keys,
                                   CSqlFragment* pItem) {
    pItem->AppendIdList(keys.subspan(position, 1));
    return true;
}

}  // namespace ZkTorvane
