#include "BtDisk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "BtRecord.h"
#include "DiskFolder.h"
#include "EnginePaths.h"
#include "FileContentId.h"
#include "SeedFile.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"

namespace te {

namespace {

constexpr size_t kMaxTorrentBytes = 64u << 20;
// The bytes a finished file gets on disk (a larger one is written cut).
constexpr uint64_t kMaxWrittenFileBytes = 1u << 20;

std::u16string Base(const std::u16string& seed) {
    const size_t slash = seed.find_last_of(u'/');
    const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
    const size_t dot = seed.rfind(u'.');
    const size_t end = (dot == std::u16string::npos || dot < start) ? seed.size() : dot;
    return seed.substr(0, end);
}

std::u16string Folder(const Task& task, const BtFile& file) {
    return file.folder.empty() ? task.dataFolder : task.dataFolder + file.folder + u'/';
}

// Makes each missing folder of path (the user's own, so followed).
void CreateFolders(std::u16string_view path) {
    for (size_t at = path.find(u'/', 1); at != std::u16string::npos; at = path.find(u'/', at + 1))
        (void)os::CreateDirectory(path.substr(0, at));
    (void)os::CreateDirectory(path);
}

// Opens the folder of file: the folder the data folder lies in is the user's
// and is followed; the data folder and each folder below it are made or opened
// without following a link, since their names come from the torrent.
DiskResult OpenFileFolder(const Task& task, const BtFile& file, DiskFolder* pFolder) {
    const auto [parent, leaf] = SplitPath(task.dataFolder);
    CreateFolders(parent);
    DiskFolder folder;
    DiskResult result = DiskFolder::Open(parent, &folder);
    if (result != DiskResult::kDone) return result;
    std::u16string below = leaf;
    if (!file.folder.empty()) below += u'/' + file.folder;
    for (size_t begin = 0; begin <= below.size();) {
        const size_t end = std::min(below.find(u'/', begin), below.size());
        const std::u16string_view name = std::u16string_view(below).substr(begin, end - begin);
        begin = end + 1;
        if (name.empty()) continue;
        DiskFolder child;
        result = folder.Child(name, &child);
        if (result != DiskResult::kDone) return result;
        folder = std::move(child);
    }
    *pFolder = std::move(folder);
    return DiskResult::kDone;
}

// The content id of the whole file name in folder (a link is not followed).
std::optional<ContentId> ContentIdIn(const DiskFolder& folder, std::u16string_view name) {
    os::FileReader reader;
    if (!folder.OpenReader(name, &reader)) return std::nullopt;
    return FileContentId(reader);
}

bool Known(const Engine& engine, const std::u16string& seed, const BtMadeFile& file)
    REQUIRES(g_mutex) {
    const auto found = engine.btMadeFiles.find(seed);
    return found != engine.btMadeFiles.end() &&
           std::find(found->second.begin(), found->second.end(), file) != found->second.end();
}

void Forget(Engine& engine, const std::u16string& seed, const std::u16string& folder,
            const std::u16string& name) REQUIRES(g_mutex) {
    std::erase_if(engine.btMadeFiles[seed], [&](const BtMadeFile& made) {
        return made.folder == folder && made.name == name;
    });
}

void Remember(Engine& engine, const std::u16string& seed, BtMadeFile file) REQUIRES(g_mutex) {
    Forget(engine, seed, file.folder, file.name);
    engine.btMadeFiles[seed].push_back(std::move(file));
}

// The temporary record's folder (beside the torrent, followed) and name.
struct Record {
    DiskFolder folder;
    std::u16string name;
    bool open = false;
};

Record OpenRecord(const std::u16string& seed) {
    Record record;
    const auto [folder, name] = SplitPath(BtTempRecordPath(seed));
    record.name = name;
    record.open = DiskFolder::Open(folder, &record.folder) == DiskResult::kDone;
    return record;
}

// Rewrites the record with every file the torrent's downloads made; a record
// that cannot be written is no failure (the task lives in memory alone).
DiskResult SaveRecord(Engine& engine, const std::u16string& seed) REQUIRES(g_mutex) {
    const Record record = OpenRecord(seed);
    if (!record.open) return DiskResult::kDone;
    const DiskResult result =
        record.folder.Replace(record.name, FormatBtRecord(engine.btMadeFiles[seed]));
    return result == DiskResult::kTaken ? result : DiskResult::kDone;
}

}  // namespace

bool LoadBtTorrent(Task* task, const std::vector<uint32_t>& selected) {
    const std::optional<std::string> bytes = os::ReadRegularFile(task->seed, kMaxTorrentBytes);
    te_seed_file_info* info = bytes ? BuildSeedFileInfo(*bytes, nullptr) : nullptr;
    if (!info) return false;
    const auto* base = reinterpret_cast<const uint8_t*>(info);
    task->fileSize = 0;
    for (uint32_t index : selected) {
        if (index >= info->file_count) continue;
        te_file_record record;
        std::memcpy(&record, base + info->file_offset + size_t(index) * sizeof record,
                    sizeof record);
        BtFile& file = task->files[index];
        file.size = record.size;
        file.folder.assign(record.path, record.path_length);
        file.name.assign(record.name, record.name_length);
        task->fileSize += record.size;
    }
    std::free(info);
    return true;
}

std::u16string BtTempRecordPath(const std::u16string& seed) { return Base(seed) + u".bt.dat"; }

bool BtTempRecordExists(const std::u16string& seed) {
    return !seed.empty() && os::FileExists(BtTempRecordPath(seed));
}

std::u16string BtResumePath(const std::u16string& seed) { return Base(seed) + u".bt.cfg"; }

std::u16string BtFilePath(const Task& task, const BtFile& file) {
    return Folder(task, file) + file.name;
}

bool BtDataComplete(const Task& task, bool real) {
    if (task.files.empty()) return false;
    for (const auto& [index, file] : task.files) {
        if (file.name.empty()) return false;
        const std::optional<uint64_t> size = os::GetFileSize(Folder(task, file) + file.name);
        if (!size || *size != (real ? file.size : std::min(file.size, kMaxWrittenFileBytes)))
            return false;
    }
    return true;
}

void ReadWholeBtFileIds(Task* task) {
    for (auto& [index, file] : task->files) {
        DiskFolder folder;
        file.cid.reset();
        if (!file.name.empty() && OpenFileFolder(*task, file, &folder) == DiskResult::kDone)
            file.cid = ContentIdIn(folder, file.name);
    }
}

DiskResult StartBtDownload(Engine& engine, Task* task, bool continued) {
    if (task->dataFolder.empty()) return DiskResult::kDone;
    // What earlier downloads of the torrent made, as its record lists them.
    const Record record = OpenRecord(task->seed);
    if (record.open) {
        const std::optional<os::FileStatus> status = record.folder.Status(record.name);
        if (status && !IsSoleRegularFile(status)) return DiskResult::kTaken;
        const std::optional<std::string> text =
            status ? record.folder.Read(record.name, kMaxTorrentBytes) : std::nullopt;
        // A file under the record's name that is no record is the user's: it is
        // never read as one nor written over.
        if (status && !(text && IsBtRecord(*text))) return DiskResult::kTaken;
        for (BtMadeFile& file : ParseBtRecord(text.value_or(std::string())))
            if (!Known(engine, task->seed, file)) Remember(engine, task->seed, std::move(file));
    }
    // The ".bt.vd" files this call made: the only ones a refusal removes.
    std::vector<std::pair<DiskFolder, BtMadeFile>> made;
    const auto refuse = [&]() REQUIRES(g_mutex) {
        for (const auto& [folder, file] : made) {
            folder.Remove(file.name);
            Forget(engine, task->seed, file.folder, file.name);
        }
        return DiskResult::kTaken;
    };
    for (auto& [index, file] : task->files) {
        if (file.name.empty() || file.received == file.size) continue;
        DiskFolder folder;
        const DiskResult opened = OpenFileFolder(*task, file, &folder);
        if (opened == DiskResult::kTaken) return refuse();
        if (opened != DiskResult::kDone) continue;
        const std::u16string path = Folder(*task, file), partial = file.name + u".bt.vd";
        const std::optional<os::FileStatus> status = folder.Status(partial);
        if (status) {
            // A partial file of an earlier download goes on; any other is not ours.
            if (IsSoleRegularFile(status) && Known(engine, task->seed, {path, partial, status->id}))
                continue;
            return refuse();
        }
        // A continued download has a whole file that it made, without its
        // partial file: received.
        const std::optional<os::FileStatus> whole = folder.Status(file.name);
        if (continued && IsSoleRegularFile(whole) &&
            Known(engine, task->seed, {path, file.name, whole->id})) {
            file.received = file.size;
            file.state = 2;
            file.cid = ContentIdIn(folder, file.name);
            task->received += file.size;
            continue;
        }
        os::FileId id;
        const DiskResult result = folder.CreateNew(partial, {}, &id);
        if (result == DiskResult::kTaken) return refuse();
        if (result != DiskResult::kDone) continue;
        Remember(engine, task->seed, {path, partial, id});
        made.emplace_back(std::move(folder), BtMadeFile{path, partial, id});
    }
    if (SaveRecord(engine, task->seed) == DiskResult::kTaken) return refuse();
    return DiskResult::kDone;
}

namespace {

// The finished file's ".bt.vd" goes when it is the one the download made; the
// record follows what is left, and goes with the last file.
void DropPartial(Engine& engine, const Task& task, const DiskFolder& folder, const BtFile& file)
    REQUIRES(g_mutex) {
    const std::u16string path = Folder(task, file), partial = file.name + u".bt.vd";
    const std::optional<os::FileStatus> status = folder.Status(partial);
    if (status && Known(engine, task.seed, {path, partial, status->id})) folder.Remove(partial);
    Forget(engine, task.seed, path, partial);
    const bool all = std::all_of(task.files.begin(), task.files.end(), [](const auto& entry) {
        return entry.second.received == entry.second.size;
    });
    if (!all) {
        // The file is written: a record that cannot be kept leaves it to memory.
        (void)SaveRecord(engine, task.seed);
        return;
    }
    const Record record = OpenRecord(task.seed);
    if (record.open && IsSoleRegularFile(record.folder.Status(record.name)))
        record.folder.Remove(record.name);
}

}  // namespace

DiskResult FinishBtFile(Engine& engine, const Task& task, BtFile& file) {
    file.cid.reset();
    if (task.dataFolder.empty() || file.name.empty()) return DiskResult::kDone;
    const std::u16string path = Folder(task, file);
    DiskFolder folder;
    DiskResult result = OpenFileFolder(task, file, &folder);
    os::FileId id;
    if (result == DiskResult::kDone) {
        const std::string data(size_t(std::min(file.size, kMaxWrittenFileBytes)), '\0');
        // A file of the name is replaced only when it is the very file this
        // torrent's download made (a file finished again); any other is the
        // user's and stays as it is.
        const std::optional<os::FileStatus> existing = folder.Status(file.name);
        if (!existing) {
            result = folder.CreateNew(file.name, data, &id);
        } else if (IsSoleRegularFile(existing) &&
                   Known(engine, task.seed, {path, file.name, existing->id})) {
            result = folder.Replace(file.name, data, existing->id, &id);
        } else {
            result = DiskResult::kTaken;
        }
    }
    if (result == DiskResult::kTaken) return result;
    if (result == DiskResult::kDone) {
        Remember(engine, task.seed, {path, file.name, id});
        file.cid = ContentIdIn(folder, file.name);
    }
    DropPartial(engine, task, folder, file);
    return result;
}

bool BtFinishedNameFree(const Engine& engine, const Task& task, const BtFile& file) {
    DiskFolder folder;
    if (OpenFileFolder(task, file, &folder) != DiskResult::kDone) return false;
    const std::optional<os::FileStatus> existing = folder.Status(file.name);
    return !existing || (IsSoleRegularFile(existing) &&
                         Known(engine, task.seed, {Folder(task, file), file.name, existing->id}));
}

void AdoptBtFile(Engine& engine, const Task& task, BtFile& file) {
    file.cid.reset();
    DiskFolder folder;
    if (OpenFileFolder(task, file, &folder) != DiskResult::kDone) return;
    const std::optional<os::FileStatus> status = folder.Status(file.name);
    if (IsSoleRegularFile(status)) {
        Remember(engine, task.seed, {Folder(task, file), file.name, status->id});
        file.cid = ContentIdIn(folder, file.name);
    }
    DropPartial(engine, task, folder, file);
}

std::vector<te_file_list_entry> BtMadeFiles(const Engine& engine, const std::u16string& dataFolder,
                                            const std::u16string& seed) {
    std::vector<te_file_list_entry> entries;
    const auto found = engine.btMadeFiles.find(seed);
    if (found == engine.btMadeFiles.end()) return entries;
    for (const auto& [folder, name, id] : found->second) {
        if (folder.compare(0, dataFolder.size(), dataFolder) != 0) continue;
        if (!os::FileExists(folder + name) || folder.size() > 1024 || name.size() > 1024) continue;
        te_file_list_entry entry{};
        entry.folder_length = uint32_t(folder.size());
        std::copy(folder.begin(), folder.end(), entry.folder);
        entry.name_length = uint32_t(name.size());
        std::copy(name.begin(), name.end(), entry.name);
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace te
