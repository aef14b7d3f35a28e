// CTaskExtraRecord: the persisted values of a task extra (columns of its TaskBase
// row), embedded in each extra (ITaskExtra::GetExtraRecord hands it out). The
// family records (CP2spTaskExtraRecord, CBtTaskExtraRecord) derive from it; the
// eD2k extra keeps it as it is. A plain value, owned by its extra on the
// interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "task/record/ChangeStamp.h"

namespace ZkTorvane {

// flagWord.
constexpr uint32_t kExtraRecordVipResourceEnableNecessary = 0x1;
constexpr uint32_t kExtraRecordOpenOnComplete = 0x2;
constexpr uint32_t kExtraRecordForbidden = 0x4;

// SpecialType: the engine's default task type.
constexpr uint32_t kDefaultSpecialType = 0xFFFFFFFF;

// A text column's code page when it has none.
constexpr uint32_t kNoCodePage = 0xFFFFFFFF;

struct CTaskExtraRecord {
    uint32_t failureErrorCode = 0;               // FailureErrorCode
    uint32_t specialType = kDefaultSpecialType;  // SpecialType
    uint32_t flagWord = 0;
    uint64_t consumedVipSize = 0;      // ConsumedVipSize
    CChangeStamp statusChangeTime;     // StatusChangeTime
    uint32_t creationRequestType = 0;  // CreationRequestType
    // StatisticsReferenceUrl and its code page, which the eD2k and P2SP
    // extras set alike and BitTorrent with its seed URLs.
    std::u16string statisticsReferenceUrl;
    uint32_t statisticsReferenceUrlCodePage = kNoCodePage;
};

}  // namespace ZkTorvane
