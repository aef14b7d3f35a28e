// Test-only helpers of the BitTorrent task: the family services as a logging
// double (the common ones are the task manager double's), torrents made in the
// test, and a task built from one. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskServices.h"
#include "family/bt/torrent/BtSeedFileInfo.h"
#include "platform/file/File.h"
#include "storage/StorageTransaction.h"
#include "task/TaskCoreTestSupport.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

class CFakeBtServices : public IBtTaskServices {
public:
    std::u16string GetBtConfigurationFolder() override { return configurationFolder; }
    os::ComPtr<IStorageTransaction> CreateStorageTransaction() override {
        ++transactions;
        if (!executor || !statementSet) return {};
        os::ComPtr<IStorageTransaction> transaction;
        if (FAILED(CStorageTransaction::CreateInstance(executor, statementSet, transaction.Put())))
            return {};
        return transaction;
    }
    uint32_t GetScheduledSeedingPeriod() override { return seedingPeriod; }
    void FireBtTaskEvent(BtTaskEvent event, IBtTask*) override {
        static const char* const kNames[] = {"TrackerUrlChanged", "DisplayNameChanged",
                                             "SeedingFailed", "DownloadFileChanged",
                                             "SeedFileCopied"};
        events.push_back(kNames[static_cast<int>(event)]);
    }
    void FireBtExtraPropertyChanged(IBtTask*, uint32_t property) override {
        events.push_back("BtExtraPropertyChanged " + std::to_string(property));
    }
    void FireBtFileEvent(BtFileEvent event, IBtFile* file) override {
        static const char* const kNames[] = {"DownloadChanged", "P2spTransferingChanged",
                                             "StatusChanged", "CidGcidReceived"};
        uint32_t position = 0;
        (void)file->GetIndex(&position);
        events.push_back(std::string(kNames[static_cast<int>(event)]) + " " +
                         std::to_string(position));
    }
    void FireBtStatusDetailChanged(IBtTaskStatusDetail*, uint32_t mask) override {
        events.push_back("BtStatusDetailChanged " + std::to_string(mask));
    }

    // Events of one name (the text before a space).
    int Count(const std::string& name) const { return CountEvents(events, name); }

    // What the storage transactions are made on.
    CCommandProcessor* executor = nullptr;
    CStatementSet* statementSet = nullptr;
    std::u16string configurationFolder;
    uint32_t seedingPeriod = 0xFFFFFFFF;
    int transactions = 0;
    std::vector<std::string> events;
};

// One file of a torrent made in a test: its path components and size; a
// padding file carries attr "p".
struct TorrentFile {
    std::vector<std::string> path;
    uint64_t size = 0;
    bool padding = false;
};

inline std::string BencodeString(const std::string& text) {
    return std::to_string(text.size()) + ":" + text;
}

// A one-file torrent of 1000 bytes named file.bin, its pieces' hashes made up.
inline std::string MakeSingleFileTorrent() {
    return "d" + BencodeString("announce") + BencodeString("http://tracker/announce") +
           BencodeString("info") + "d" + BencodeString("length") + "i1000e" +
           BencodeString("name") + BencodeString("file.bin") + BencodeString("piece length") +
           "i16384e" + BencodeString("pieces") + BencodeString(std::string(20, 'h')) + "ee";
}

// A multi-file torrent named name with a tracker; enough piece hashes.
inline std::string MakeTorrent(const std::string& name, const std::vector<TorrentFile>& files) {
    std::string list = "l";
    uint64_t total = 0;
    for (const TorrentFile& file : files) {
        list += "d";
        if (file.padding) list += BencodeString("attr") + BencodeString("p");
        list += BencodeString("length") + "i" + std::to_string(file.size) + "e";
        list += BencodeString("path") + "l";
        for (const std::string& part : file.path) list += BencodeString(part);
        list += "ee";
        total += file.size;
    }
    list += "e";
    const uint64_t pieces = total / 16384 + 1;
    return "d" + BencodeString("announce") + BencodeString("http://tracker/announce") +
           BencodeString("info") + "d" + BencodeString("files") + list + BencodeString("name") +
           BencodeString(name) + BencodeString("piece length") + "i16384e" +
           BencodeString("pieces") + BencodeString(std::string(size_t(pieces) * 20, 'h')) + "ee";
}

// The engine's parse of the torrent at path, as the parser job makes it.
inline os::ComPtr<CBtSeedFileInfo> ParseTorrent(const std::u16string& path) {
    te_seed_file_info* record = nullptr;
    os::ComPtr<CBtSeedFileInfo> info;
    if (CDownloadInterface::Functions().parse_seed_file_u(path.data(), uint32_t(path.size()),
                                                          &record) != TE_OK)
        return info;
    EXPECT_EQ(CBtSeedFileInfo::CreateFromRecord(record, &info), S_OK);
    (void)CDownloadInterface::Functions().release_seed_file_info_u(record);
    return info;
}

// A BitTorrent task of manager built from the torrent at seed; the handle
// holds the task, the basic holds it too. Unload() breaks the cycle.
struct BtTaskHandle {
    os::ComPtr<CBtTask> task;
    os::ComPtr<CTaskBasic> basic;
    CBtTaskExtra* extra = nullptr;

    BtTaskHandle() = default;
    BtTaskHandle(const BtTaskHandle&) = delete;
    BtTaskHandle& operator=(const BtTaskHandle&) = delete;
    ~BtTaskHandle() { Unload(); }
    // As the keeper deletes a task: the engine task goes, then the extra is
    // unlinked, then the task object.
    void Unload() {
        if (!basic) return;
        if (task) {
            task->DestroyEngineTask();
            task->SetExtra(nullptr);
        }
        task = nullptr;
        basic->SetTaskObject(nullptr);
        basic = nullptr;
        extra = nullptr;
    }
};

inline void MakeBtTask(BtTaskHandle* pHandle, CFakeTaskManager* manager, CFakeBtServices* services,
                       const std::u16string& seed, const std::u16string& saveFolder,
                       const std::u16string& name, std::vector<uint32_t> selected) {
    BtTaskHandle& handle = *pHandle;
    handle.Unload();
    os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(seed);
    if (!info) {
        ADD_FAILURE() << "the torrent does not parse";
        return;
    }
    BtTaskCreation source;
    source.seedFile = seed;
    source.info = info.Get();
    source.saveFolder = saveFolder;
    source.name = name;
    source.selected = selected;
    const std::vector<std::u16string> trackers = {u"http://tracker/announce"};
    source.trackers = trackers;
    os::ComPtr<ITask> made;
    EXPECT_EQ(CreateNewBtTask({manager, services}, source, made.Put()), S_OK);
    if (!made) return;
    handle.task = os::ComPtr<CBtTask>(os::ImplementationOf<CBtTask>(made.Get()));
    handle.basic = os::ComPtr<CTaskBasic>(handle.task->GetTaskBasic());
    handle.extra = handle.task->GetBtExtra();
}

}  // namespace ZkTorvane
