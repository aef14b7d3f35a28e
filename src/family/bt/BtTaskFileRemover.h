// CBtTaskFileRemover: the data files, the engine's configuration files, the
// companions and the torrent copy of one BitTorrent task, and the folders they
// leave empty. The engine lists the files; every listed path is checked to lie in
// the task's data folder (configuration files: or the BitTorrent configuration
// folder) before it goes; a task the engine refused for files in its place that
// it never made leaves them all (PlaceTakenByOthers). See CTaskFileRemover.
#pragma once

#include <memory>
#include <span>

#include "storage/sql/StorageStatement.h"
#include "task/remove/TaskFileRemover.h"

namespace ZkTorvane {

struct BtFileList;

// The BitTorrent rows, in every recycle state, of the tasks that hold one of
// infoHashes (20 bytes each; other lengths are left out): the torrent copies
// named by those hashes and who names them. Null when no hash is usable.
// Interface thread.
std::unique_ptr<CStorageStatement> BuildSharedTorrentLookup(
    std::span<const std::vector<uint8_t>> infoHashes);

struct BtRemovalFile {
    uint32_t index = 0;
    uint32_t status = 0;
    std::u16string path;
};

// What a loaded BitTorrent task and its extra hand the remover, captured on the
// interface thread.
struct BtRemovalFields {
    std::u16string savePath;
    std::u16string name;
    std::u16string seedFile;
    std::vector<uint8_t> infoHash;
    std::vector<BtRemovalFile> files;  // in position order
    bool keepSeed = false;             // bit value 1 of the extra's flag word
};

class CBtTaskFileRemover final : public CTaskFileRemover {
public:
    CBtTaskFileRemover(uint32_t status, int deferred);

    // The mode used for the torrent file; -1 lets the keep-seed flag decide.
    // Interface thread.
    void SetSeedDeleteMode(int mode);
    // The BitTorrent configuration folder, which holds the kernel's torrent copies
    // and the engine's configuration files. Interface thread.
    void SetConfigurationFolder(const std::u16string& folder);
    // Set when another task's row names the same torrent: the copy is named by the
    // info hash, so a duplicated task shares it and it must stay. Interface thread.
    void SetSeedFileShared(bool shared);
    // The rows of BuildSharedTorrentLookup, run after the fill: a row of a task
    // outside removedTasks (the tasks removed with this one, itself among them)
    // whose SeedFile names this torrent marks it shared. Interface thread.
    void CheckSeedFileShared(const CStorageStatement& lookup,
                             std::span<const int64_t> removedTasks);
    const std::vector<uint8_t>& GetInfoHash() const { return m_infoHash; }

    // The task's row (kSelectBtTaskFileRow, kSelectBtTaskFileRowList) and its files'
    // (kSelectBtFileRows, kSelectBtFileRowsList, one file per row). Filling thread
    // (see CTaskFileRemover).
    int FillFromRow(StatementId statementId, const CSqlRow& row, int column) override;
    // Interface thread.
    void FillFromTask(const BtRemovalFields& fields);
    // Owner's thread.
    void DeleteFiles(int mode) override;

    const std::vector<BtRemovalFile>& GetFiles() const { return m_files; }
    // After DeleteFiles: true when what stayed (result 0) is listed data files
    // only, every companion, configuration file and the torrent gone or kept by
    // the rules, and no path refused. Owner's thread.
    bool OnlyDataFilesStayed() const { return GetResult() == 0 && !m_otherStayed && !WasRefused(); }

private:
    // The listed files of one engine list, each checked against the allowed
    // folders; a refused entry fails the result.
    void DeleteListed(const BtFileList& list, const std::u16string& folder, bool notify, int mode);
    // The torrent to delete; nullopt when it stays (shared, or the user's own file
    // the task keeps or may keep).
    std::optional<RemovalTarget> SeedTarget() const;
    // A step's outcome: ok false fails the result; one that is not a listed data
    // file's also marks that more than data files stayed.
    void Step(bool ok, bool dataFile);
    int SeedMode() const;

    std::u16string m_seedFile;
    std::vector<uint8_t> m_infoHash;
    std::vector<BtRemovalFile> m_files;
    std::u16string m_configFolder;
    int m_seedDeleteMode = -1;
    bool m_keepSeedRead = false;
    bool m_keepSeed = false;
    bool m_seedShared = false;
    // From the row's failure code and FileCreated: see PlaceTakenByOthers.
    bool m_placeTakenByOthers = false;
    bool m_otherStayed = false;
};

}  // namespace ZkTorvane
