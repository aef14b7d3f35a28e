// The engine calls of task file removal: notifications, the engine's own temporary
// file deletes, and the BitTorrent file lists, read defensively: the lists come
// from another library and each entry is checked before a remover sees it. Each
// list received is released exactly once. Thread of the calling remover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZkTorvane {

struct BtListedFile {
    std::u16string folder;
    std::u16string name;
};

// A file list as the removers see it: the sound entries, and how many were refused
// (a length past its field, an empty name). ok is false when the engine gave no
// list or more entries than a torrent may have files (TE_MAX_TORRENT_FILES).
struct BtFileList {
    bool ok = false;
    uint32_t refused = 0;
    std::vector<BtListedFile> files;
};

// Each answers the engine's result; a null path is not passed on (answer -1).
int32_t NotifyHubDeleted(const std::u16string& path);
int32_t NotifyDeleteUncompletedTask(const std::u16string& url, const std::u16string& referenceUrl,
                                    uint32_t percent, const std::vector<uint8_t>& cid,
                                    uint64_t resourceSize, uint64_t downloadingPeriod);
// 0 when the engine removed the temporary file.
int32_t EngineDeleteTempFile(const std::u16string& path);
int32_t EngineDeleteEmuleTempFiles(const std::u16string& link, const std::u16string& savePath,
                                   const std::u16string& configFolder, const std::u16string& name);

BtFileList GetBtDataFileList(const std::u16string& seedFile, const std::u16string& dataFolder);
BtFileList GetBtCfgFileList(const std::u16string& seedFile);

}  // namespace ZkTorvane
