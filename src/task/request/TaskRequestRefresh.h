// The refresh the stop and start follow-up requests run on every poll. Interface
// thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class CTaskBasic;

// From this many file entries on, a BitTorrent task is not refreshed on every
// poll of a start or stop: the refresh pass of the task manager covers it.
constexpr uint32_t kLargeBtTaskFileEntries = 500;

// Refreshes the task object of basic from the engine (not the full refresh), when
// it is loaded and not a large BitTorrent task.
void RefreshTaskFromEngine(CTaskBasic* basic);

}  // namespace ZkTorvane
