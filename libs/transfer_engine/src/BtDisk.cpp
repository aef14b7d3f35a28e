#include "BtDisk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "DiskFolder.h"
#include "EnginePaths.h"
#include "SeedFile.h"
#include "platform/File.h"
#include "platform/RegularFile.h"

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

using MadeList = std::vector<std::pair<std::u16string, std::u16string>>;

bool Made(const MadeList& made, const std::u16string& folder, const std::u16string& name) {
    return std::find(made.begin(), made.end(), std::make_pair(folder, name)) != made.end();
}

void Remember(Engine& engine, const Task& task, const std::u16string& folder,
              const std::u16string& name) REQUIRES(g_mutex) {
    MadeList& made = engine.btMadeFiles[task.seed];
    if (!Made(made, folder, name)) made.emplace_back(folder, name);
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

bool BtDataComplete(const Task& task) {
    if (task.files.empty()) return false;
    for (const auto& [index, file] : task.files) {
        if (file.name.empty()) return false;
        const std::optional<uint64_t> size = os::GetFileSize(Folder(task, file) + file.name);
        if (!size || *size != std::min(file.size, kMaxWrittenFileBytes)) return false;
    }
    return true;
}

DiskResult StartBtDownload(Engine& engine, const Task& task) {
    if (task.dataFolder.empty()) return DiskResult::kDone;
    const auto [recordFolder, recordName] = SplitPath(BtTempRecordPath(task.seed));
    DiskFolder records;
    if (DiskFolder::Open(recordFolder, &records) == DiskResult::kDone &&
        records.WriteOwn(recordName, "te", DiskFolder::Existing::kKeep) == DiskResult::kTaken)
        return DiskResult::kTaken;
    for (const auto& [index, file] : task.files) {
        if (file.name.empty() || file.received == file.size) continue;
        DiskFolder folder;
        DiskResult result = OpenFileFolder(task, file, &folder);
        // A continued download keeps what its file holds.
        if (result == DiskResult::kDone)
            result = folder.WriteOwn(file.name + u".bt.vd", {}, DiskFolder::Existing::kKeep);
        if (result == DiskResult::kTaken) return result;
        if (result == DiskResult::kDone)
            Remember(engine, task, Folder(task, file), file.name + u".bt.vd");
    }
    return DiskResult::kDone;
}

DiskResult FinishBtFile(Engine& engine, const Task& task, const BtFile& file) {
    if (task.dataFolder.empty() || file.name.empty()) return DiskResult::kDone;
    const std::u16string path = Folder(task, file);
    DiskFolder folder;
    DiskResult result = OpenFileFolder(task, file, &folder);
    if (result == DiskResult::kDone) {
        const std::string data(size_t(std::min(file.size, kMaxWrittenFileBytes)), '\0');
        // A file of the name that this torrent's download made is its own (a
        // file finished again); any other is the user's and stays as it is.
        const auto made = engine.btMadeFiles.find(task.seed);
        result = made != engine.btMadeFiles.end() && Made(made->second, path, file.name)
                     ? folder.WriteOwn(file.name, data, DiskFolder::Existing::kReplace)
                     : folder.CreateNew(file.name, data);
    }
    if (result == DiskResult::kTaken) return result;
    if (result == DiskResult::kDone) Remember(engine, task, path, file.name);
    folder.Remove(file.name + u".bt.vd");
    const bool all = std::all_of(task.files.begin(), task.files.end(), [](const auto& entry) {
        return entry.second.received == entry.second.size;
    });
    if (all) (void)os::DeleteFile(BtTempRecordPath(task.seed));
    return result;
}

std::vector<te_file_list_entry> BtMadeFiles(const Engine& engine, const std::u16string& dataFolder,
                                            const std::u16string& seed) {
    std::vector<te_file_list_entry> entries;
    const auto found = engine.btMadeFiles.find(seed);
    if (found == engine.btMadeFiles.end()) return entries;
    for (const auto& [folder, name] : found->second) {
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
