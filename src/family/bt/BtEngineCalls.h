// The BitTorrent task's engine calls: the three task creations, the temporary
// file test and the hub-moved notice, each passing strings as (text, length)
// pairs, and the tracker records they carry. Interface thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "transfer_engine.h"

namespace ZkTorvane {

// One 2052-byte tracker record per URL: an empty URL is skipped and a URL
// longer than 1023 characters (it would not fit its record) is left out.
std::vector<te_tracker_record> BuildTrackerRecords(std::span<const std::u16string> urls);

// What every creation takes besides its kind.
struct BtEngineTaskSpec {
    std::u16string seedFile;
    std::u16string dataFolder;
    std::vector<uint32_t> selected;  // primitive indices
    std::vector<te_tracker_record> trackers;
};

enum class BtEngineCreation { New, Continued, Upload };

// 0 and *pEngineTaskId set when the engine made the task; the engine's result
// (-1 for an empty seed path, without calling it) otherwise.
int32_t CreateBtEngineTask(BtEngineCreation kind, const BtEngineTaskSpec& spec,
                           int32_t* pEngineTaskId);

// 0 with *pExists when the engine answered; an empty path answers 0 with
// *pExists 0, as the engine's own test does.
int32_t IsBtTempFileExist(const std::u16string& seedFile, uint32_t* pExists);

// Tells the engine a finished download moved (paths end in a separator).
void NotifyBtHubMoved(const std::u16string& oldFolder, const std::u16string& seedFile,
                      const std::u16string& newFolder);

}  // namespace ZkTorvane
