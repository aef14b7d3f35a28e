/*
 * Translates between a table group with a column level and the ids of the statements that load
 * them, and ties one such statement to its tasks. A single table serves both directions, so the
 * planner and the reader of the rows cannot disagree about an id. SetTasks puts loading marks on
 * the tasks and the destructor takes them off, so a load planned while the statement exists finds
 * the marks and waits.
 */
#include "storage/task/TaskLoadStatement.h"

namespace ZkTorvane {
namespace {

// The forms differ in how the rows are selected, not in group or level, so looking up an id gives
// the same answer whichever form ran.
struct LoadForms {
    StatementId oneTask;
    StatementId list;
    // The scan of every row of the group, kNone where the group and level have none.
    StatementId scan;
};

// By group, then level: base, detail, all columns.
constexpr LoadForms kLoadStatements[4][3] = {
    {{StatementId::kLoadP2spBase, StatementId::kLoadP2spBaseList, StatementId::kScanP2spBase},
     {StatementId::kLoadP2spDetail, StatementId::kLoadP2spDetailList, StatementId::kNone},
     {StatementId::kLoadP2spAll, StatementId::kLoadP2spAllList, StatementId::kScanP2spAll}},
    {{StatementId::kLoadBtBase, StatementId::kLoadBtBaseList, StatementId::kNone},
     {StatementId::kLoadBtDetail, StatementId::kLoadBtDetailList, StatementId::kNone},
     {StatementId::kLoadBtAll, StatementId::kLoadBtAllList, StatementId::kNone}},
    {{StatementId::kLoadBtFileBase, StatementId::kLoadBtFileBaseList, StatementId::kNone},
     {StatementId::kLoadBtFileDetail, StatementId::kLoadBtFileDetailList, StatementId::kNone},
     {StatementId::kLoadBtFileAll, StatementId::kLoadBtFileAllList, StatementId::kNone}},
    {{StatementId::kLoadEmuleBase, StatementId::kLoadEmuleBaseList, StatementId::kScanEmuleBase},
     {StatementId::kLoadEmuleDetail, StatementId::kLoadEmuleDetailList, StatementId::kNone},
     {StatementId::kLoadEmuleAll, StatementId::kLoadEmuleAllList, StatementId::kScanEmuleAll}},
};

// Groups run from 1 to 4 and levels from 1 to 3, hence the index shift by one. Outside these
// ranges the result is null, which the three id lookups turn into kNone.
const LoadForms* FormsOf(int32_t group, int32_t level) {
    if (group < kP2spTableGroup || group > kEmuleTableGroup || level < kBaseColumns ||
        level > kAllColumns)
        return nullptr;
    return &kLoadStatements[group - 1][level - 1];
}

// kNone must be ruled out first: it fills the empty scan places, so it would otherwise match the
// P2SP detail entry and pass for a load statement of group 1, level 2.
bool IsFormOf(const LoadForms& forms, StatementId statementId) {
    return statementId != StatementId::kNone &&
           (statementId == forms.oneTask || statementId == forms.list || statementId == forms.scan);
}

}  // namespace

// The command casts a statement to CTaskLoadStatement when this returns a group, so the ids in the
// table must belong to statements of that class only.
int32_t StatementTableGroup(StatementId statementId) {
    for (int32_t g = 0; g < 4; ++g) {
        for (const LoadForms& forms : kLoadStatements[g]) {
            if (IsFormOf(forms, statementId)) return g + 1;
        }
    }
    return kNoTableGroup;
}

int32_t StatementColumnLevel(StatementId statementId) {
    for (const auto& group : kLoadStatements) {
        for (int32_t l = 0; l < 3; ++l) {
            // For example, kScanEmuleAll is found at index 2 of the last group and gives level 3,
            // all columns.
            if (IsFormOf(group[l], statementId)) return l + 1;
        }
    }
    return kNoColumnLevel;
}

StatementId TaskLoadStatementId(int32_t group, int32_t level) {
    const LoadForms* forms = FormsOf(group, level);
    return forms ? forms->oneTask : StatementId::kNone;
}

StatementId TaskLoadListStatementId(int32_t group, int32_t level) {
    const LoadForms* forms = FormsOf(group, level);
    return forms ? forms->list : StatementId::kNone;
}

StatementId TaskLoadScanStatementId(int32_t group, int32_t level) {
    const LoadForms* forms = FormsOf(group, level);
    return forms ? forms->scan : StatementId::kNone;
}

CTaskLoadStatement::CTaskLoadStatement(int32_t group, int32_t level)
    : CKeyListStatement(TaskLoadStatementId(group, level), TaskLoadListStatementId(group, level)),
      m_group(group),
      m_level(level) {}

CTaskLoadStatement::~CTaskLoadStatement() {
    ZK_ASSERT_THREAD(m_threadChecker);
    for (const auto& task : m_tasks) {
        // A BitTorrent file statement set no marks and clears none; those of its tasks belong to
        // the task statement of the same load.
        if (m_marks) task->ClearLoadingMarks(m_marks);
    }
}

void CTaskLoadStatement::SetTasks(std::span<ILoadingTask* const> tasks, bool everyStored) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A scan of every stored row needs no id list.
    const StatementId scan =
        everyStored ? TaskLoadScanStatementId(m_group, m_level) : StatementId::kNone;
    std::vector<uint64_t> ids;
    // Even with everyStored the ids are needed where the table has no scan: P2SP at level 3 is
    // scanned, while P2SP detail and every BitTorrent level go by id.
    if (scan == StatementId::kNone) ids.reserve(tasks.size());
    m_tasks.reserve(m_tasks.size() + tasks.size());
    // The file rows of a BitTorrent task load with its task rows, which carry the marks.
    const uint16_t marks =
        m_group == kBtFileTableGroup ? 0 : static_cast<uint16_t>(m_level & kAllColumns);
    for (ILoadingTask* task : tasks) {
        if (!task) continue;
        if (scan == StatementId::kNone) ids.push_back(task->GetLoadTaskId());
        // Tasks are marked and kept for a scan too, as other loads must wait for them just the
        // same. Level 3 sets the base and the detail mark together.
        if (marks) task->SetLoadingMarks(marks);
        m_tasks.emplace_back(task);
    }
    m_marks = marks;
    // Replaces the id chosen at construction; no keys are bound, since a scan takes none.
    if (scan != StatementId::kNone)
        SetId(scan);
    else
        SetTaskIds(ids);
}

void CTaskLoadStatement::SetTaskIds(std::span<const uint64_t> ids) {
    ZK_ASSERT_THREAD(m_threadChecker);
    BindKeys(1, 1, ids);
}

// Reads the first key, so keys must not be empty. The parameter is signed: an id above the int64_t
// maximum is bound as the negative number with the same bits.
void CTaskLoadStatement::BindKey(size_t index, std::span<const uint64_t> keys) {
    SetInt64Param(index, static_cast<int64_t>(keys[0]));
}

// Adds the single id at position, which must lie within keys, and never refuses one.
bool CTaskLoadStatement::AppendKey(size_t position, std::span<const uint64_t> keys,
                                   CSqlFragment* pItem) {
    pItem->AppendIdList(keys.subspan(position, 1));
    return true;
}

}  // namespace ZkTorvane
