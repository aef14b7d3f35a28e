// What a BitTorrent task of the engine does on disk. A task reads its torrent
// when it is made (the selected files get their sizes and places); a running
// download keeps a temporary record beside the torrent ("<name>.bt.dat") and a
// "<file>.bt.vd" per unfinished file in the data folder; a finished file takes
// its own name and size, and the record goes once every file is done.
// Continuing needs the record, seeding needs every selected file whole. The
// files made are remembered per torrent, for the data-file list and to tell
// them from the user's. Called with the engine's lock held.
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
// The real download's resume data, beside the torrent ("<name>.bt.cfg").
std::u16string BtResumePath(const std::u16string& seed);
// Where file goes below the task's data folder, finished.
std::u16string BtFilePath(const Task& task, const BtFile& file);
// Every selected file is whole in the data folder: its full size for real
// data, the stand-in's cut size otherwise.
bool BtDataComplete(const Task& task, bool real);
// Reads the content id of each file of a task made over whole data (seeding),
// each through its folder without following a link; none where that fails.
void ReadWholeBtFileIds(Task* task);
// One ".bt.vd" per unfinished file, then the record, which lists every file
// the torrent's downloads made by device and inode (also kept in memory). An
// existing ".bt.vd" is kept only when it is a file the record or memory
// names; a continued download counts a whole file that they name, without its
// ".bt.vd", as received, with its content id. The data folder and the folders below it are never
// followed as links (see DiskFolder.h). kTaken when a name the download writes
// is taken (the record's too, by a file that is no record): the ".bt.vd" files
// this call made go again and no record is written. A folder that cannot be
// written is no failure: the task lives in memory alone.
DiskResult StartBtDownload(Engine& engine, Task* task, bool continued) REQUIRES(g_mutex);
// A file whose real data is whole may take its finished name: nothing holds
// the name, or only the very file the torrent's download made there.
bool BtFinishedNameFree(const Engine& engine, const Task& task, const BtFile& file)
    REQUIRES(g_mutex);
// The file's real data now has its finished name: it is remembered as made in
// place of its ".bt.vd" and its content id read (file.cid); when it was the
// last, the temporary record goes.
void AdoptBtFile(Engine& engine, const Task& task, BtFile& file) REQUIRES(g_mutex);
// A file reached its size: its data file replaces its ".bt.vd" and its content
// id is read from what was written (file.cid, none when it cannot be read);
// when it was the last, the temporary record goes. kTaken, with the ".bt.vd"
// and the record kept, when the file's name is held by anything but the very
// file the torrent's download made there, or a link is on the way.
DiskResult FinishBtFile(Engine& engine, const Task& task, BtFile& file) REQUIRES(g_mutex);
// The files made for seed that still exist below dataFolder.
std::vector<te_file_list_entry> BtMadeFiles(const Engine& engine, const std::u16string& dataFolder,
                                            const std::u16string& seed) REQUIRES(g_mutex);

}  // namespace te
