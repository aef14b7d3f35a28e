// The moves of a task's status machine (CTaskBasic::SetStatus): which status may
// follow which, asserted in debug builds. StandBy is set only without the
// machine (a new task, a redownload), so it is no target; PreDownloading, which
// the task answers for a Started pre-download, is taken as a start.
#pragma once

#include <cstdint>

namespace ZkTorvane {

// True when the machine may move a task from status `from` to status `to`
// (TaskStatus values); staying in a status is always allowed.
bool IsStatusTransition(uint32_t from, uint32_t to);

}  // namespace ZkTorvane
