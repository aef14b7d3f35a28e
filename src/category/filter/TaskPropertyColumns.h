// The task property ids 0 to 21 by which category views sort and group: what
// of the TaskBase row holds each property, which task changes can change it,
// and the column lists the view-order query selects for them. Pure functions;
// any thread.
#pragma once

#include <cstdint>
#include <span>

#include "storage/sql/SqlFragment.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

constexpr uint32_t kLastTaskPropertyId = 21;

struct TaskPropertyColumn {
    uint32_t propertyId;
    // The TaskBase columns the property reads from, empty for a property kept
    // only in memory.
    CSqlLiteral column;
    // The TaskChange bits that can change the value; 0 for a fixed property.
    uint32_t changeMask;
    // The number of result columns `column` adds to a query.
    uint32_t resultColumns;
};

// clang-format off
inline constexpr TaskPropertyColumn TaskPropertyColumnTable[kLastTaskPropertyId + 1] = {
    {0, u"SavePath", kTaskChangeSavePath, 1},
    {1, u"Name", kTaskChangeNameExtension | kTaskChangeName, 1},
    {2, u"Description", kTaskChangeDescription, 1},
    {3, u"", kTaskChangeReceiveSize, 0},                    // received size
    {4, u"", kTaskChangeSendSize, 0},                       // sent size
    {5, u"TotalReceiveValidSize", kTaskChangeValidReceiveSize, 1},
    {6, u"TotalSendSize", kTaskChangeTotalSendSize, 1},
    {7, u"", kTaskChangeDownloadSpeed, 0},
    {8, u"", kTaskChangeUploadSpeed, 0},
    {9, u"ResourceSize", kTaskChangeResourceSize, 1},
    {10, u"", kTaskChangeStatus, 0},                        // status
    {11, u"", kTaskChangeUsingResources, 0},                // resources in use
    {12, u"", kTaskChangeTotalResources, 0},                // total resources
    {13, u"DownloadingPeriod", kTaskChangeDownloadingPeriod, 1},
    {14, u"", kTaskChangeRemainingPeriod, 0},               // remaining period
    {15, u"", 0, 0},                                        // task type
    {16, u"Name", kTaskChangeNameExtension, 1},             // file type: type, then extension
    {17, u"CreationTime", 0, 1},
    {18, u"TotalReceiveValidSize, ResourceSize",            // progress
     kTaskChangeResourceSize | kTaskChangeValidReceiveSize, 2},
    {19, u"CompletionTime", kTaskChangeCompletionTime, 1},
    {20, u"RemovingToRecycleTime", kTaskChangeRecycle, 1},  // 0 for a background task
    {21, u"TotalReceiveValidSize, ResourceSize",            // remaining size
     kTaskChangeResourceSize | kTaskChangeValidReceiveSize, 2},
};
// clang-format on

// The entry of the property that an id's low 7 bits select (a sort key's
// direction bit aside), null above 21. Every function here reads ids this way,
// so that a query's columns and the columns a reader of its rows takes agree.
const TaskPropertyColumn* FindTaskPropertyColumn(uint32_t id);

// Appends the column texts of the ids that have one, in order, joined by ","
// (no space, no direction); nothing when none has one.
void BuildColumnList(std::span<const uint32_t> ids, CSqlFragment* pOut);
// True when no id has a column (also for no id).
bool PropertyIdsNeedNoColumn(std::span<const uint32_t> ids);
// True when the change mask of some id meets changeMask (false for no id).
bool GroupIdsDependOnChange(std::span<const uint32_t> ids, uint32_t changeMask);

}  // namespace ZkTorvane
