// The started-task scheduler of one queue: keeps at most limit tasks of a
// view started, returns the surplus to StartWaiting, moves a task that made no
// progress for the smart-move time-out behind the others when another task
// can take its place, and queues the startable tasks for start. Interface
// thread.
//
// Positions are the view's, read anew at every step, since the steps change
// statuses and order. A task is stalled when its last progress is more than
// the time-out ago, fresh when less; a time-out beyond 32 bits of
// milliseconds never elapses.
#pragma once

#include <cstdint>

#include "kernel/TorvaneInternalInterfaces.h"

namespace ZkTorvane {

// REQUIRES: view. timeoutSeconds 0xFFFFFFFF: no smart move; limit
// 0xFFFFFFFF: no limit. now is the tick of the pass. Interface thread.
void ScheduleStartedTasks(IStartQueueView* view, uint32_t limit, uint32_t timeoutSeconds,
                          uint32_t now);

}  // namespace ZkTorvane
