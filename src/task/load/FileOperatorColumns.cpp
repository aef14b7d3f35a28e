#include "task/load/FileOperatorColumns.h"

namespace ZkTorvane {

void ReadOptionalChannelDataSize(CTaskRowReader& row, CTaskFileOperator* fileOperator) {
    std::span<const uint8_t> blob;
    if (row.ReadBlob(&blob) && fileOperator) fileOperator->LoadOptionalChannelDataSize(blob);
}

void ReadVideoHeadFirst(CTaskRowReader& row, CTaskFileOperator* fileOperator) {
    int32_t time = -1;
    uint32_t status = 0;
    // A stored NULL is a value of its own: no time, no status.
    if (!row.ReadInt32(&time)) time = -1;
    if (!row.ReadUInt32(&status)) status = 0;
    if (!fileOperator) return;
    // The set-if-changed setters: memory only, unlike SetDownloadVideoFileTime.
    fileOperator->SetVideoHeadFirstTime(time);
    fileOperator->SetHeadFirstStatus(status);
}

bool HoldsFileOperatorValues(const CTaskRowReader& row) {
    CTaskRowReader peek(row.GetRow(), row.GetColumn());
    std::span<const uint8_t> counts;
    int32_t time = -1;
    uint32_t status = 0;
    const bool hasCounts = peek.ReadBlob(&counts) && !counts.empty();
    const bool hasTime = peek.ReadInt32(&time) && time != -1;
    const bool hasStatus = peek.ReadUInt32(&status) && status != 0;
    return hasCounts || hasTime || hasStatus;
}

}  // namespace ZkTorvane
