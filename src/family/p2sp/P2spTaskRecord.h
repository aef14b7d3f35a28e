// The P2SP parts of the task record (TaskBase and P2spTask columns of a P2SP
// task) and of the extra record. Plain values, owned by the P2SP task object and
// its extra on the interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/crypto/HashId20.h"
#include "task/record/LiveRecordCounters.h"
#include "task/record/TaskExtraRecord.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {

// CP2spTaskRecord::p2spFlags.
constexpr uint32_t kP2spOriginResourceUsed = 0x1;
constexpr uint32_t kP2spOriginSupportsRange = 0x2;  // OriginResourceSupportRange
constexpr uint32_t kP2spCidValid = 0x4;
constexpr uint32_t kP2spGcidValid = 0x8;
constexpr uint32_t kP2spFileNameFixed = 0x10;  // FileNameFixed

// NamingType.
constexpr uint32_t kNamingTypeNone = 1;
constexpr uint32_t kNamingTypeFileName = 3;
constexpr uint32_t kNamingTypeCompleteFileName = 4;

struct CP2spTaskRecord : CTaskRecord {
    uint32_t p2spFlags = kP2spOriginSupportsRange;
    uint32_t namingType = kNamingTypeNone;
    CHashId20 cid;   // meaningful with kP2spCidValid
    CHashId20 gcid;  // meaningful with kP2spGcidValid
    std::u16string referenceUrl;
    // The download URL as given (a private link stays a link); normalised.
    std::u16string url;
    uint32_t urlCodePage = kNoCodePage;
    uint32_t referenceUrlCodePage = kNoCodePage;
    [[no_unique_address]] CLiveRecordMark<LiveRecordKind::P2spTask> live;
};

// CP2spTaskExtraRecord::p2spFlags.
constexpr uint32_t kP2spExtraReferenceExcluded = 0x1;
constexpr uint32_t kP2spExtraIssueHub = 0x2;

constexpr uint32_t kRetryNotSet = 0xFFFFFFFF;

struct CP2spTaskExtraRecord : CTaskExtraRecord {
    uint32_t resourceReportStrategy = 0;
    uint32_t resourceUsageStrategy = 0;
    uint32_t originResourceRetryTimes = kRetryNotSet;
    uint32_t originResourceRetryInterval = kRetryNotSet;
    uint32_t originResourceThreadCount = 5;
    CHashId20 resourceQueryCid;
    uint32_t p2spFlags = 0;
    uint32_t downloadSpeedLimit = 0;
    uint64_t receiveOriginResourceSize = 0;
    uint64_t resourceQuerySize = 0;
    // Secrets of the user's session: sealed in the database, never logged.
    std::u16string cookie;
    std::u16string httpRequestHeader;
    [[no_unique_address]] CLiveRecordMark<LiveRecordKind::P2spTaskExtra> live;
};

}  // namespace ZkTorvane
