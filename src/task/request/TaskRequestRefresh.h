// The refresh the stop and start follow-up requests run on every poll. Interface
// thread.
#pragma once

namespace ZkTorvane {

class CTaskBasic;

// Refreshes the task object of basic from the engine (not the full refresh), when
// it is loaded.
void RefreshTaskFromEngine(CTaskBasic* basic);

}  // namespace ZkTorvane
