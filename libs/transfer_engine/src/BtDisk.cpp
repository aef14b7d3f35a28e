#include "BtDisk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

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

void CreateFolders(const std::u16string& folder) {
    for (size_t at = folder.find(u'/', 1); at != std::u16string::npos;
         at = folder.find(u'/', at + 1))
        (void)os::CreateDirectory(folder.substr(0, at));
}

void Remember(Engine& engine, const Task& task, const std::u16string& folder,
              const std::u16string& name) REQUIRES(g_mutex) {
    auto& made = engine.btMadeFiles[task.seed];
    const std::pair<std::u16string, std::u16string> entry(folder, name);
    if (std::find(made.begin(), made.end(), entry) == made.end()) made.push_back(entry);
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

void StartBtDownload(Engine& engine, const Task& task) {
    if (task.dataFolder.empty()) return;
    (void)os::WriteFile(BtTempRecordPath(task.seed), "te");
    for (const auto& [index, file] : task.files) {
        if (file.name.empty() || file.received == file.size) continue;
        const std::u16string folder = Folder(task, file);
        const std::u16string partial = folder + file.name + u".bt.vd";
        CreateFolders(folder);
        // A continued download keeps what its file holds.
        if (os::FileExists(partial) || os::WriteFile(partial, ""))
            Remember(engine, task, folder, file.name + u".bt.vd");
    }
}

void FinishBtFile(Engine& engine, const Task& task, const BtFile& file) {
    if (task.dataFolder.empty() || file.name.empty()) return;
    const std::u16string folder = Folder(task, file);
    CreateFolders(folder);
    (void)os::DeleteFile(folder + file.name + u".bt.vd");
    const std::string data(size_t(std::min(file.size, kMaxWrittenFileBytes)), '\0');
    if (os::WriteFile(folder + file.name, data)) Remember(engine, task, folder, file.name);
    const bool all = std::all_of(task.files.begin(), task.files.end(), [](const auto& entry) {
        return entry.second.received == entry.second.size;
    });
    if (all) (void)os::DeleteFile(BtTempRecordPath(task.seed));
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
