/*
 * Wraps the engine's BitTorrent functions so that callers can pass strings and vectors while the
 * engine gets pointers with lengths. BuildTrackerRecords prepares the tracker list that a
 * BtEngineTaskSpec carries, and CreateBtEngineTask hands the whole spec to one of three engine
 * functions with the same argument list. Nothing is kept between calls.
 */
#include "family/bt/BtEngineCalls.h"

#include <algorithm>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

namespace {

constexpr size_t kTrackerUrlCapacity = 1023;

uint32_t Length(const std::u16string& text) { return static_cast<uint32_t>(text.size()); }

}  // namespace

std::vector<te_tracker_record> BuildTrackerRecords(std::span<const std::u16string> urls) {
    std::vector<te_tracker_record> records;
    records.reserve(urls.size());
    for (const std::u16string& url : urls) {
        // The result can be shorter than urls, so a record's index need not match its URL's: four
        // URLs of 17, 0, 1023 and 1024 characters give two records.
        if (url.empty() || url.size() > kTrackerUrlCapacity) continue;
        // The braces zero the whole record, which is what terminates the text, as the copy below
        // writes no terminator.
        te_tracker_record record{};
        record.length = Length(url);
        std::copy(url.begin(), url.end(), record.url);
        records.push_back(record);
    }
    return records;
}

int32_t CreateBtEngineTask(BtEngineCreation kind, const BtEngineTaskSpec& spec,
                           int32_t* pEngineTaskId) {
    if (spec.seedFile.empty()) return -1;
    // An empty list goes to the engine as a null pointer with count 0, because data() of an empty
    // vector has no specified value.
    const uint32_t* selected = spec.selected.empty() ? nullptr : spec.selected.data();
    const te_tracker_record* trackers = spec.trackers.empty() ? nullptr : spec.trackers.data();
    const auto count = [](const auto& list) { return static_cast<uint32_t>(list.size()); };
    switch (kind) {
        case BtEngineCreation::New:
            return CallEngine<&EngineFunctionTable::create_new_bt_task_u>(
                spec.seedFile.data(), Length(spec.seedFile), spec.dataFolder.data(),
                Length(spec.dataFolder), count(spec.selected), selected, count(spec.trackers),
                trackers, pEngineTaskId);
        case BtEngineCreation::Continued:
            return CallEngine<&EngineFunctionTable::create_continued_bt_task_u>(
                spec.seedFile.data(), Length(spec.seedFile), spec.dataFolder.data(),
                Length(spec.dataFolder), count(spec.selected), selected, count(spec.trackers),
                trackers, pEngineTaskId);
        case BtEngineCreation::Upload:
            return CallEngine<&EngineFunctionTable::create_upload_bt_task_u>(
                spec.seedFile.data(), Length(spec.seedFile), spec.dataFolder.data(),
                Length(spec.dataFolder), count(spec.selected), selected, count(spec.trackers),
                trackers, pEngineTaskId);
    }
    // Reached only for a kind outside the enum, since each case above returns.
    return -1;
}

int32_t IsBtTempFileExist(const std::u16string& seedFile, uint32_t* pExists) {
    *pExists = 0;
    // The answer was set to 0 above, so pExists must be non-null even for an empty path.
    if (seedFile.empty()) return 0;
    return CallEngine<&EngineFunctionTable::is_bt_tempfile_exist_u>(seedFile.data(),
                                                                    Length(seedFile), pExists);
}

void NotifyBtHubMoved(const std::u16string& oldFolder, const std::u16string& seedFile,
                      const std::u16string& newFolder) {
    (void)CallEngine<&EngineFunctionTable::notify_hub_bt_moved_u>(
        oldFolder.data(), Length(oldFolder), seedFile.data(), Length(seedFile), newFolder.data(),
        Length(newFolder));
}

}  // namespace ZkTorvane
