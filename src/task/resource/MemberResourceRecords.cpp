/*
 * Fetches the records with at most two engine calls, the second sized by the count that the first
 * one wrote back. The caller's vector is replaced only on Answered and otherwise keeps its
 * contents.
 */
#include "task/resource/MemberResourceRecords.h"

#include <algorithm>
#include <new>

namespace ZkTorvane {
namespace {

bool Allocate(std::vector<te_member_resource_record>* buffer, uint32_t room) {
    try {
        buffer->resize(std::min(room, kMaxMemberResourceRecords));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The count goes in as the room offered and comes back as the engine's own figure.
int32_t Query(te_handle handle, std::vector<te_member_resource_record>* buffer, uint32_t* pCount) {
    *pCount = uint32_t(buffer->size());
    return CallEngine<&EngineFunctionTable::query_get_member_res_info_result>(handle, pCount,
                                                                              buffer->data());
}

}  // namespace

MemberRecordsAnswer CollectMemberResourceRecords(CEngineHandle* request, uint32_t room,
                                                 std::vector<te_member_resource_record>* pRecords) {
    if (!request->IsHeld()) return MemberRecordsAnswer::None;
    std::vector<te_member_resource_record> buffer;
    if (!Allocate(&buffer, room)) return MemberRecordsAnswer::Skipped;
    uint32_t count = 0;
    int32_t answer = Query(request->Get(), &buffer, &count);
    // With room 1 and 3 records the second call offers 3. With 1025 it offers 1024, is refused
    // again and ends as Failed.
    if (answer == TE_ERROR_BUFFER_TOO_SMALL) {
        if (!Allocate(&buffer, count)) return MemberRecordsAnswer::Skipped;
        answer = Query(request->Get(), &buffer, &count);
    }
    if (answer == EngineResultPending) return MemberRecordsAnswer::Pending;
    if (answer == NoEngineOperation) {
        request->Forget();
    } else {
        request->Release();
    }
    if (answer != 0) return MemberRecordsAnswer::Failed;
    // Cuts unused room off the end; the minimum keeps a larger count from adding empty records.
    buffer.resize(std::min<size_t>(count, buffer.size()));
    *pRecords = std::move(buffer);
    return MemberRecordsAnswer::Answered;
}

}  // namespace ZkTorvane
