// Collecting the engine's member-resource records of one resource type: the
// answer of an outstanding query_get_member_res_info_result. The engine's count
// is outside data: the room offered never exceeds kMaxMemberResourceRecords, the
// engine is never told more room than was allocated, and a buffer that cannot
// be allocated skips this poll (the request stays outstanding). Interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineHandle.h"

namespace ZkTorvane {

constexpr uint32_t kMaxMemberResourceRecords = 1024;

enum class MemberRecordsAnswer {
    None,      // no request outstanding
    Pending,   // asked again at the next poll
    Skipped,   // no buffer this time; asked again at the next poll
    Failed,    // the request ended without records
    Answered,  // *pRecords holds the engine's records, in its order
};

// Offers room for `room` records first (as many as were held), then, when the
// engine answers that it needs more, once more with the needed count (capped).
// Every answer but pending and skipped ends the request.
MemberRecordsAnswer CollectMemberResourceRecords(CEngineHandle* request, uint32_t room,
                                                 std::vector<te_member_resource_record>* pRecords);

}  // namespace ZkTorvane
