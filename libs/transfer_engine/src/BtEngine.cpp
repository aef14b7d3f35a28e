#include "BtEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "BtDisk.h"
#include "BtTransfer.h"
#include "SeedFile.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"

namespace te {

namespace {

constexpr size_t kMaxTorrentBytes = 64u << 20;

void Fail(Task* task, uint32_t failureCode) {
    task->bt.reset();
    task->state = TE_TASK_STATE_FAILED;
    task->failureCode = failureCode;
}

// Every file of the torrent at its place in the task's data folder under our
// parser's safe names: a selected file unfinished as its ".bt.vd", finished
// (or seeded) as itself; false when the torrent does not read.
bool PlaceFiles(const Task& task, const std::string& torrent, std::vector<BtFilePlace>* places) {
    te_seed_file_info* info = BuildSeedFileInfo(torrent, nullptr);
    if (!info) return false;
    const auto* base = reinterpret_cast<const uint8_t*>(info);
    for (uint32_t index = 0; index < info->file_count; ++index) {
        te_file_record record;
        std::memcpy(&record, base + info->file_offset + size_t(index) * sizeof record,
                    sizeof record);
        BtFile file;
        file.folder.assign(record.path, record.path_length);
        file.name.assign(record.name, record.name_length);
        const auto selected = task.files.find(index);
        const bool whole = task.kind == TaskKind::BtUpload ||
                           (selected != task.files.end() && selected->second.state == 2);
        BtFilePlace place;
        place.path = os::ToUtf8(BtFilePath(task, file) + (whole ? u"" : u".bt.vd"));
        place.size = record.size;
        // A file selected without its place read from the torrent (a later
        // selection) is not fetched: it would have no name to finish under.
        place.wanted = selected != task.files.end() && !selected->second.name.empty();
        places->push_back(std::move(place));
    }
    std::free(info);
    return true;
}

// The magnet task's torrent is written as the engine writes any fetched one.
void FollowMagnet(Engine& engine, Task* task, const BtStatus& status) REQUIRES(g_mutex) {
    if (!status.metadata) {
        task->state = status.state;
        return;
    }
    task->fetchedTorrent = task->bt->TorrentBytes();
    task->bt.reset();
    engine.SetTaskState(task, TE_TASK_STATE_COMPLETE);
}

}  // namespace

bool BtTransports(const Engine& engine, const Task& task) {
    if (engine.OnStandIn()) return false;
    if (task.kind == TaskKind::Magnet) return !task.folder.empty();
    return (task.kind == TaskKind::Bt || task.kind == TaskKind::BtUpload) &&
           !task.dataFolder.empty() && !task.files.empty();
}

void StartBtTransfer(Engine& engine, Task* task) {
    (void)engine;
    BtStart start;
    start.trackers.reserve(task->trackers.size());
    for (const std::u16string& tracker : task->trackers)
        start.trackers.push_back(os::ToUtf8(tracker));
    if (task->kind == TaskKind::Magnet) {
        start.magnet = os::ToUtf8(task->url);
        start.savePath = os::ToUtf8(task->folder);
    } else {
        std::optional<std::string> torrent = os::ReadRegularFile(task->seed, kMaxTorrentBytes);
        if (!torrent || !PlaceFiles(*task, *torrent, &start.files))
            return Fail(task, TE_FAILURE_DATA_FILE);
        start.torrent = std::move(*torrent);
        start.savePath = os::ToUtf8(task->dataFolder);
        start.resumePath = BtResumePath(task->seed);
        start.seeding = task->kind == TaskKind::BtUpload;
    }
    uint32_t failureCode = 0;
    task->bt = BtTransfer::Start(start, &failureCode);
    if (!task->bt) Fail(task, failureCode);
}

void FollowBt(Engine& engine, Task* task) {
    const BtStatus status = task->bt->Status();
    task->fileCreated = 1;
    task->sent = status.sent;
    task->countersSet = true;
    task->counters = te_ctl_task_counters{};
    task->counters.peers_total = status.peersTotal;
    task->counters.connected_peers = status.peers;
    task->counters.connected_seeds = status.seeds;
    task->counters.resources_in_use = status.peers;
    task->counters.resources_total = status.peersTotal;
    task->counters.download_speed = uint32_t(std::min<uint64_t>(status.downloadSpeed, UINT32_MAX));
    if (status.state == TE_TASK_STATE_FAILED) return Fail(task, status.failureCode);
    if (task->kind == TaskKind::Magnet) return FollowMagnet(engine, task, status);
    // A complete download seeds on until the kernel deletes it.
    if (task->state == TE_TASK_STATE_COMPLETE) return;
    task->state = status.state;
    if (task->kind == TaskKind::BtUpload) return;
    // What the selected files hold verified: a piece shared with a file not
    // selected counts only its part in theirs.
    task->received = 0;
    bool all = true;
    for (auto& [index, file] : task->files) {
        if (file.name.empty()) continue;  // not fetched (PlaceFiles)
        if (file.state == 2) {
            task->received += file.size;
            continue;
        }
        if (index >= status.fileProgress.size()) {
            all = false;
            continue;
        }
        file.received = std::min<uint64_t>(file.size, uint64_t(status.fileProgress[index]));
        task->received += file.received;
        if (file.received < file.size) {
            file.state = file.received > 0 ? 1 : 0;
            all = false;
            continue;
        }
        if (!BtFinishedNameFree(engine, *task, file)) return Fail(task, TE_FAILURE_PATH_TAKEN);
        if (!task->bt->Rename(index, os::ToUtf8(BtFilePath(*task, file))))
            return Fail(task, TE_FAILURE_DATA_FILE);
        file.state = 2;
        AdoptBtFile(engine, *task, file);
    }
    if (!all) return;
    engine.SetTaskState(task, TE_TASK_STATE_COMPLETE);
    if (task->state != TE_TASK_STATE_COMPLETE) task->bt.reset();
}

}  // namespace te
