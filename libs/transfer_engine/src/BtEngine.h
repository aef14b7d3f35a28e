// BitTorrent and magnet tasks on the real session (BtTransfer.h), for a
// process that is not on the stand-in: starting one, and reading what it did
// into the engine's task at each task query. Called with the engine's lock held.
#pragma once

#include "Engine.h"

namespace te {

// True when starting task runs it on the session: a BitTorrent download or
// seeding task with a data folder, or a magnet task with a folder.
bool BtTransports(const Engine& engine, const Task& task) REQUIRES(g_mutex);
// Starts the task on the session; the task fails when it cannot start.
void StartBtTransfer(Engine& engine, Task* task) REQUIRES(g_mutex);
// Reads the session's status into the task: its counters and file progress.
// A file whose data is whole takes its finished name (never one the torrent's
// download did not make: the task fails with TE_FAILURE_PATH_TAKEN instead);
// the task is complete once every selected file has, and seeds on until it is
// deleted (the kernel's seeding period).
// A magnet task is complete, its torrent written, once the metadata came.
void FollowBt(Engine& engine, Task* task) REQUIRES(g_mutex);

}  // namespace te
