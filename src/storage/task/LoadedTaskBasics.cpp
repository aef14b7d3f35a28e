/*
 * Turns the result rows of a task list query into checked basic values and hands them to the load
 * target. Each row is read and normalised first; a malformed row or a task the target already
 * knows is skipped, and the callback runs only for an object the target really delivered.
 */
#include "storage/task/LoadedTaskBasics.h"

namespace ZkTorvane {
namespace {

// These are result column positions, so their order must match the select list of the query.
enum Column { kTaskId, kCategoryId, kType, kStatus, kRemovingToRecycleTime, kUserRead, kPlayable };

constexpr int32_t kStatusSucceeded = 8;
constexpr int32_t kStatusSeeding = 10;
constexpr int32_t kStatusStopped = 7;

// A stored status as it loads: seeding is over once the kernel restarts, and a
// status that was on its way anywhere is stopped.
int32_t LoadedStatus(int32_t stored) {
    // Stored 10 loads as 8, while 0, 1, 8 and 9 stay; a stored 5 becomes 7.
    switch (stored) {
        case 0:
        case 1:
        case kStatusSucceeded:
        case 9:
            return stored;
        case kStatusSeeding:
            return kStatusSucceeded;
        default:
            return kStatusStopped;
    }
}

int64_t Int64Or(const CSqlRow& row, int column, int64_t fallback) {
    int64_t value = 0;
    return row.GetInt64(column, &value) ? value : fallback;
}

}  // namespace

bool ReadLoadedTaskBasicRow(const CSqlRow& row, CLoadedTaskBasicRow* pRow) {
    if (!row || row.GetColumnCount() < 7) return false;
    if (row.GetType(kTaskId) != SqlValueType::Int64 || row.GetType(kType) != SqlValueType::Int64)
        return false;
    CLoadedTaskBasicRow out;
    out.taskId = Int64Or(row, kTaskId, -1);
    const int64_t type = Int64Or(row, kType, 0);
    // Checked at 64 bits, before the cast: 4294967297 would otherwise narrow to the valid type 1.
    if (type < 1 || type > 3) return false;
    out.type = static_cast<int32_t>(type);
    out.categoryId = static_cast<int32_t>(Int64Or(row, kCategoryId, -1));
    const int64_t status = Int64Or(row, kStatus, kStatusStopped);
    out.status = LoadedStatus(status < 0 || status > kStatusSeeding ? kStatusStopped
                                                                    : static_cast<int32_t>(status));
    // 0 neither, -1 background, a removal stamp in recycle, a negated one a
    // background task in recycle.
    const int64_t recycle = Int64Or(row, kRemovingToRecycleTime, 0);
    // A recycle value of 1700 sets only kInRecycle, -1700 sets both flags and -1 only kBackground.
    if (recycle < 0) out.flags |= CLoadedTaskBasicRow::kBackground;
    if (recycle != 0 && recycle != -1) out.flags |= CLoadedTaskBasicRow::kInRecycle;
    if (Int64Or(row, kUserRead, 0) != 0) out.flags |= CLoadedTaskBasicRow::kUserRead;
    if (Int64Or(row, kPlayable, 0) != 0) out.flags |= CLoadedTaskBasicRow::kPlayable;
    *pRow = out;
    return true;
}

void AddLoadedTaskBasic(ITaskListLoadTarget* target, const CSqlRow& row,
                        const std::function<void(os::IUnknown*)>& onItemLoaded) {
    CLoadedTaskBasicRow values;
    if (!target || !ReadLoadedTaskBasicRow(row, &values) || target->IsTaskKnown(values.taskId))
        return;
    os::ComPtr<os::IUnknown> basic;
    if (FAILED(target->AddLoadedTaskBasic(values, basic.Put())) || !basic) return;
    if (onItemLoaded) onItemLoaded(basic.Get());
}

int AddLoadedTaskBasics(ITaskListLoadTarget* target, const CStorageStatement& statement,
                        const std::function<void(os::IUnknown*)>& onItemLoaded) {
    for (size_t i = 0; i < statement.GetRowCount(); ++i)
        AddLoadedTaskBasic(target, statement.GetRow(i), onItemLoaded);
    // The result is 1 even when rows were skipped or there were none.
    return 1;
}

}  // namespace ZkTorvane
