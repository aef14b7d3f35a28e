// CTaskRecord: the in-memory image of a task's TaskBase row, embedded in each
// task object (ITask::GetTaskRecord hands it out). The family records
// (CP2spTaskRecord, CBtTaskRecord, CEmuleTaskRecord) derive from it and add
// their part after the common one. A plain value, owned by its task object on
// the interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "task/record/ChangeStamp.h"

namespace ZkTorvane {

// flags.
constexpr uint32_t kTaskRecordFileCreated = 0x1;  // FileCreated
constexpr uint32_t kTaskRecordCommitted = 0x2;    // the rows exist in the database
// ownerWord.
constexpr uint32_t kOwnerProductIdMask = 0x7FFFFFFF;  // OwnerProductId
constexpr uint32_t kOwnerBackground = 0x80000000;     // the owner is in the background

struct CTaskRecord {
    uint32_t flags = 0;
    // CacheLockLevel (memory only): a task with a non-zero level is never unloaded.
    uint32_t cacheLockLevel = 0;
    uint32_t fileSafetyFlag = 0;
    // Copied to duplicates; nothing else reads it.
    uint32_t presetValue = 0xFFFFFFFF;
    std::u16string description;
    std::u16string name;
    // Ends in one separator when not empty.
    std::u16string savePath;
    uint64_t totalReceiveSize = 0;
    uint64_t totalReceiveValidSize = 0;
    uint64_t totalSendSize = 0;
    uint64_t resourceSize = 0;
    CChangeStamp creationTime;
    CChangeStamp completionTime;
    // 0 neither in the recycle bin nor background, -1 background, else the stamp
    // of the move to the recycle bin.
    CChangeStamp removingToRecycleTime;
    // DownloadingPeriod: seconds accumulated while the downloading clock ran.
    uint64_t downloadingPeriod = 0;
    // Tick count when the downloading clock started, 0 while it is stopped.
    uint32_t downloadingStartTick = 0;
    uint32_t ownerWord = 0;

    bool IsCommitted() const { return (flags & kTaskRecordCommitted) != 0; }
};

// RemovingToRecycleTime as the row keeps it, both flags of the basic: 0
// neither, -1 background, the removal stamp in the recycle bin, negated for a
// background task there. A removal without a stamp (made without a task
// manager) is stored as the smallest one that still reads as in the bin.
inline int64_t StoredRemovingToRecycleTime(bool inRecycle, bool background, CChangeStamp removal) {
    if (!inRecycle) return background ? -1 : 0;
    constexpr int64_t kStamplessRemoval = 2;
    const int64_t stamp = static_cast<int64_t>(removal.GetValue());
    const int64_t stored = stamp < kStamplessRemoval ? kStamplessRemoval : stamp;
    return background ? -stored : stored;
}

}  // namespace ZkTorvane
