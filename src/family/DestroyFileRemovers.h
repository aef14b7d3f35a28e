// The task deletion's file removers: one family remover per task (P2SP,
// BitTorrent, eD2k), made with the task's status and its pin count and filled
// from the loaded task object where the family can; the rest is filled from the
// task's rows on the serial worker. Interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "task/remove/TaskFileRemover.h"

namespace ZkTorvane {

class CTaskBasic;

struct DestroyRemoverSettings {
    // The deletion mode: 0 keeps every file, the BitTorrent torrent copy too.
    int mode = 0;
    // The BitTorrent configuration folder, which holds the kernel's torrent
    // copies and the engine's configuration files.
    std::u16string btConfigFolder;
};

// A new remover of basic's family with status (the task's before the deletion
// marked it) and pinCount (above 0: the files are collected for the last unpin
// in place of being deleted), filled from the loaded task object when the family
// reads it (P2SP, eD2k; BitTorrent reads its rows, which hold its per-file
// statuses): *pFilled tells which. Null for a type outside 1 to 3. REQUIRES:
// basic non-null. Interface thread.
std::unique_ptr<CTaskFileRemover> CreateDestroyFileRemover(CTaskBasic* basic, uint32_t status,
                                                           int32_t pinCount,
                                                           const DestroyRemoverSettings& settings,
                                                           bool* pFilled);

}  // namespace ZkTorvane
