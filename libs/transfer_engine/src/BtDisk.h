// What a BitTorrent task of the engine does on disk. A task reads its torrent
// when it is made (the selected files get their sizes and places); a running
// download keeps a temporary record beside the torrent ("<name>.bt.dat") and a
// "<file>.bt.vd" per unfinished file in the data folder; a finished file takes
// its own name and size, and the record goes once every file is done.
// Continuing needs the record, seeding needs every selected file whole. The
// files made are remembered per torrent for the data-file list. Called with
// the engine's lock held.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DiskFolder.h"
#include "Engine.h"

namespace te {

// The torrent's files by primitive index into task (selected ones only), with
// folder and name below the data folder; false when the torrent is unreadable
// (the files keep size 0 and no place).
bool LoadBtTorrent(Task* task, const std::vector<uint32_t>& selected);
std::u16string BtTempRecordPath(const std::u16string& seed);
bool BtTempRecordExists(const std::u16string& seed);
// Every selected file is whole in the data folder.
bool BtDataComplete(const Task& task);
// The record and one ".bt.vd" per unfinished file (an existing one is kept).
// The data folder and the folders below it are never followed as links (see
// DiskFolder.h). kTaken when a name the download writes is taken (it stops
// there); a folder that cannot be written is no failure: the task lives in
// memory alone.
DiskResult StartBtDownload(Engine& engine, const Task& task) REQUIRES(g_mutex);
// A file reached its size: its data file replaces its ".bt.vd"; when it was
// the last, the temporary record goes. kTaken, with the ".bt.vd" and the
// record kept, when the file's name is held by a file the torrent's download
// did not make, or a link is on the way.
DiskResult FinishBtFile(Engine& engine, const Task& task, const BtFile& file) REQUIRES(g_mutex);
// The files made for seed that still exist below dataFolder.
std::vector<te_file_list_entry> BtMadeFiles(const Engine& engine, const std::u16string& dataFolder,
                                            const std::u16string& seed) REQUIRES(g_mutex);

}  // namespace te
