// What a task's insert reads of the task, as plain values: the task layer fills
// them on the interface thread and hands them to the command as it builds it;
// the command reads its family's values and reports the outcome back through
// ITaskInsertSource, which it holds until it is deleted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/crypto/HashId20.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

class CConfigurationStore;

// One serialised proxy of the task and the kind bit (1, 2, 4 ... 512) it serves.
struct TaskInsertProxy {
    uint32_t kindBit = 0;
    std::vector<uint8_t> serialized;
};

// The family-independent columns of the TaskBase row, as they are stored.
struct TaskBaseInsertValues {
    int64_t taskId = -1;
    uint32_t type = 0;
    uint32_t status = 0;      // the status alone, without the in-recycle bit
    uint32_t basicFlags = 0;  // 0x08 user read, 0x20 playable
    // 0 neither, -1 background, the removal stamp in recycle, its negation for
    // a background task in recycle.
    int64_t removingToRecycleTime = 0;
    int32_t categoryId = -1;  // -1 without a category
    // The task record.
    std::u16string savePath;
    int64_t totalReceiveSize = 0;
    int64_t totalSendSize = 0;
    int64_t totalReceiveValidSize = 0;
    int64_t creationTime = 0;  // the change stamp's value
    uint32_t recordFlags = 0;  // bit 0 file created
    int64_t resourceSize = 0;
    std::u16string name;
    std::u16string description;
    int32_t fileSafetyFlag = 0;
    uint32_t ownerProductId = 0;  // as stored: bit 31 background owner
    int64_t downloadingPeriod = 0;
    // The extra and its record.
    int32_t failureErrorCode = 0;
    int32_t creationRequestType = 0;
    uint32_t extraFlags = 0;  // bit 0 VIP resource needed, bit 1 open on complete, bit 2 forbidden
    int32_t specialType = 0;
    int64_t consumedVipSize = 0;
    std::vector<uint8_t> blockInfo;                // the 24-byte block records, concatenated
    std::array<int64_t, 5> channelReceiveSizes{};  // origin, P2P, P2S, offline, VIP
    std::vector<TaskInsertProxy> proxies;
    std::string userData;  // the data object's saved bytes, exactly
};

// The head-first values of a file operator, when there is one.
struct HeadFirstValues {
    int32_t time = -1;
    int32_t status = 0;
};

struct P2spTaskInsertValues {
    std::u16string url;
    std::u16string referenceUrl;
    uint32_t urlCodePage = 0xFFFFFFFF;
    uint32_t referenceUrlCodePage = 0xFFFFFFFF;
    std::optional<CHashId20> cid;
    std::optional<CHashId20> gcid;
    int32_t namingType = 1;
    uint32_t taskFlags = 0;  // 2 origin supports ranges, 16 file name fixed
    // The P2SP extra, when loaded.
    struct Extra {
        CHashId20 resourceQueryCid;
        int64_t resourceQuerySize = 0;
        std::u16string statisticsReferenceUrl;
        uint32_t statisticsReferenceUrlCodePage = 0xFFFFFFFF;
        int32_t resourceUsageStrategy = 0;
        int32_t resourceReportStrategy = 0;
        std::u16string cookie;
        int64_t receiveOriginResourceSize = 0;
        int32_t originResourceRetryInterval = -1;
        int32_t originResourceRetryTimes = -1;
        int32_t originResourceThreadCount = 5;
        int32_t downloadSpeedLimit = 0;
        std::u16string httpRequestHeader;
        std::vector<uint8_t> optionalChannelDataSize;  // the file operator's blob
        std::optional<HeadFirstValues> headFirst;      // none without a file operator
    };
    std::optional<Extra> extra;
};

struct BtFileInsertValues {
    int32_t status = 0;
    uint32_t primitiveIndex = 0;
    int32_t selected = 0;
    std::u16string filePath;
    std::u16string fileName;
    int64_t fileSize = 0;
    int64_t fileOffset = 0;
    int64_t receivedSize = 0;
    std::optional<CHashId20> cid;
    std::optional<CHashId20> gcid;
    std::vector<uint8_t> optionalChannelDataSize;
    std::optional<HeadFirstValues> headFirst;
};

struct BtTaskInsertValues {
    std::u16string seedUrl;
    std::u16string seedReferenceUrl;
    std::u16string statisticsReferenceUrl;
    std::u16string seedFilePath;  // where the torrent is now
    uint32_t extraFlags = 0;      // bit value 2: the seed file stays where it is
    CHashId20 infoHash;
    std::vector<uint32_t> downloadFileOrder;  // primitive indexes
    std::u16string trackerText;               // the tracker URLs joined by "\n"
    std::u16string displayName;
    std::vector<BtFileInsertValues> files;  // the positions whose file object exists
};

struct EmuleTaskInsertValues {
    std::u16string link;
    std::u16string referenceUrl;
    std::u16string statisticsReferenceUrl;
    std::optional<CHashId20> cid;
    std::optional<CHashId20> gcid;
    std::array<uint8_t, 16> fileHash{};
    std::u16string configureFilePath;
    std::optional<HeadFirstValues> headFirst;
};

// The committed task as its insert sees it. Every method: interface thread.
struct ITaskInsertSource : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5E0F2C61-3B7A-4D52-9A1E-6C2D8B4F7A13");

    // The store that keeps "MaxTaskId"; null without a task manager.
    virtual CConfigurationStore* GetConfigurationStore() = 0;
    // The insert's outcome. Without its rows kept (a statement failed and rolled
    // the list back) the task is no longer committed, so that the next commit
    // builds the insert again.
    virtual void OnInsertCompleted(HRESULT result, bool rowsKept) = 0;

protected:
    ~ITaskInsertSource() = default;
};

struct IP2spTaskInsertSource : ITaskInsertSource {
    static constexpr os::IID kIid = os::MakeGuid("7C41A9D2-0E6B-4F38-B5C7-2A9E1D3F6B84");
    virtual void GetP2spValues(P2spTaskInsertValues* pValues) = 0;

protected:
    ~IP2spTaskInsertSource() = default;
};

// Seed-file copy states: 1 pending, 2 copied, 3 failed.
struct IBtTaskInsertSource : ITaskInsertSource {
    static constexpr os::IID kIid = os::MakeGuid("A3D85E17-6F2C-4B09-8E4A-1B7C5D9F2E60");
    virtual void GetBtValues(BtTaskInsertValues* pValues) = 0;
    // The task manager's BitTorrent configuration folder; empty when it has none.
    virtual std::u16string GetBtConfigurationFolder() = 0;
    virtual void SetSeedFileCopyState(uint32_t state) = 0;
    // The task's seed file path becomes `path`.
    virtual void UpdateSeedFile(const std::u16string& path) = 0;
    // Copied: fires SeedFileCopied when the task belongs to a task manager.
    virtual void OnSeedFileCopied() = 0;
    // Not copied: the extra takes `failureCode` and stores it when it changed.
    virtual void OnSeedFileCopyFailed(int32_t failureCode) = 0;

protected:
    ~IBtTaskInsertSource() = default;
};

struct IEmuleTaskInsertSource : ITaskInsertSource {
    static constexpr os::IID kIid = os::MakeGuid("E96B3F40-2D1A-4C75-A8E3-5F0B7C2D9A16");
    virtual void GetEmuleValues(EmuleTaskInsertValues* pValues) = 0;

protected:
    ~IEmuleTaskInsertSource() = default;
};

}  // namespace ZkTorvane
