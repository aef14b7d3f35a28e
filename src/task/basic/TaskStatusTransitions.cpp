#include "task/basic/TaskStatusTransitions.h"

#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

constexpr uint32_t Bit(uint32_t status) { return 1u << status; }

// The statuses a task may be in when the machine starts it again.
constexpr uint32_t kRestartable =
    Bit(TS_Unknown) | Bit(TS_StandBy) | Bit(TS_Stopped) | Bit(TS_Succeeded) | Bit(TS_Failed);
// The statuses the engine runs a task in, which its state moves among.
constexpr uint32_t kRunning =
    Bit(TS_StartPending) | Bit(TS_Started) | Bit(TS_StopPending) | Bit(TS_Seeding);

// By target status, the statuses it may follow.
constexpr uint32_t kFrom[] = {
    // Unknown: an engine state the refresh does not know.
    kRunning | Bit(TS_StartWaiting),
    0,                                    // StandBy: set without the machine
    kRestartable | Bit(TS_StartWaiting),  // PreDownloading: as a start
    // StartWaiting: a start held back by the started-task limit or whose load
    // brought no extra, a started task sent back by the scheduler or by an
    // engine crash.
    kRestartable | Bit(TS_StartPending) | Bit(TS_Started) | Bit(TS_Seeding),
    // StartPending: a start, or a waiting task's turn.
    kRestartable | Bit(TS_StartWaiting),
    // Started: the engine's state, a crash recovery of a pending start, a
    // success whose file still has to be decoded.
    kRunning | Bit(TS_StartWaiting) | Bit(TS_Succeeded),
    // StopPending: a stop of a task that has an engine task.
    kRunning | Bit(TS_Unknown) | Bit(TS_StandBy) | Bit(TS_StartWaiting),
    // Stopped: a stop (of a task without an engine task too), the engine's state.
    kRunning | Bit(TS_Unknown) | Bit(TS_StandBy) | Bit(TS_StartWaiting),
    // Succeeded: the engine's state, the end of a decode, a start of a task
    // that is complete already.
    kRestartable | kRunning | Bit(TS_StartWaiting),
    // Failed: a start or the engine refused.
    kRestartable | kRunning | Bit(TS_StartWaiting),
    // Seeding: the engine's state, the seeding start of a complete task.
    kRunning | Bit(TS_StartWaiting) | Bit(TS_Succeeded),
};

}  // namespace

bool IsStatusTransition(uint32_t from, uint32_t to) {
    if (from == to) return true;
    constexpr uint32_t kCount = sizeof(kFrom) / sizeof(kFrom[0]);
    return from < kCount && to < kCount && (kFrom[to] & Bit(from)) != 0;
}

}  // namespace ZkTorvane
