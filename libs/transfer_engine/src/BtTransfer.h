// One BitTorrent task on the engine's session (BtSession.h): a torrent whose
// every file is written at the path the engine gives it (never a name from
// the torrent), the files not wanted at priority 0 (never written), resume
// data kept in a file of the engine's and read back when it starts again.
// Owned by its engine task (under the engine's lock); its torrent leaves the
// session, its resume data saved, when it goes.
#pragma once

#include <libtorrent/torrent_handle.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace te {

// Where one file of the torrent goes (an absolute UTF-8 path) and whether it
// is fetched; by the torrent's file index.
struct BtFilePlace {
    std::string path;
    uint64_t size = 0;
    bool wanted = false;
};

struct BtStart {
    std::string torrent;  // the torrent file's bytes; empty for a magnet
    std::string magnet;   // a magnet link, without torrent bytes
    std::string savePath;
    std::vector<BtFilePlace> files;     // every file of the torrent
    std::vector<std::string> trackers;  // besides the torrent's own
    std::u16string resumePath;          // the resume data's file
    bool seeding = false;               // the files are whole: seed them
};

struct BtStatus {
    int32_t state = 0;         // a TE_TASK_STATE_* value
    uint32_t failureCode = 0;  // a TE_FAILURE_* value once failed
    uint64_t sent = 0;
    uint64_t downloadSpeed = 0;  // payload bytes per second
    uint64_t uploadSpeed = 0;
    uint32_t peers = 0;  // connected, seeds among them
    uint32_t seeds = 0;
    uint32_t peersTotal = 0;            // known
    bool metadata = false;              // the torrent's metadata is known
    std::vector<int64_t> fileProgress;  // verified bytes, by file index
    std::set<int> renamed;              // files moved by Rename
};

class BtTransfer final {
public:
    // Null, with *failureCode, when the torrent cannot be added.
    static std::unique_ptr<BtTransfer> Start(const BtStart& start, uint32_t* failureCode);
    ~BtTransfer();
    BtTransfer(const BtTransfer&) = delete;
    BtTransfer& operator=(const BtTransfer&) = delete;

    // Also saves resume data now and then, so that a killed process loses
    // little.
    BtStatus Status();
    // Moves a file (its data whole) to path, waiting until it moved; false
    // when it could not be.
    bool Rename(uint32_t index, const std::string& path);
    // The torrent's metadata as a torrent file (a magnet's, once known).
    std::string TorrentBytes() const;

private:
    BtTransfer(lt::torrent_handle handle, std::u16string resumePath);
    void SaveResume();

    const lt::torrent_handle m_handle;
    const std::u16string m_resumePath;
    std::chrono::steady_clock::time_point m_lastSave;
};

}  // namespace te
