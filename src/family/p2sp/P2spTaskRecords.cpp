/*
 * Turns the engine's P2SP records into bounded local values. ReadP2spSetRecord checks a set
 * record, attaches the view and fills the working record, after which ReadP2spRecordIds can take
 * the ids and file size from that view. The second query's record goes through ClampP2spExRecord
 * instead, and P2spEngineName serves both.
 */
#include "family/p2sp/P2spTaskRecords.h"

#include <algorithm>

#include "family/p2sp/ids/TaskCidGcidRequest.h"

namespace ZkTorvane {

namespace {

// The bytes are looked at only when the answer is valid and the present flag is nonzero.
std::optional<CHashId20> RecordId(int answer, uint32_t present, const uint8_t* bytes) {
    if (answer != kRecordFieldValid || present == 0) return std::nullopt;
    return CTaskCidGcidRequest::ReadEngineId(bytes, CHashId20::kSize);
}

}  // namespace

bool ReadP2spSetRecord(te_p2sp_task_info* record, CP2spTaskResultInfoProcesser* view,
                       te_p2sp_task_info_ex* w) {
    if (!record || !CheckP2spTaskInfoVersion(record, ".\\P2spTask", __func__, 869)) return false;
    view->Attach(record);
    // The fixed part is copied to a local first, so a failure leaves *w as it was.
    te_p2sp_task_info r{};
    if (!view->TaskInfo().CopyFixedPart(&r)) {
        view->Detach();
        return false;
    }
    w->state = r.state;
    w->origin_used = r.origin_used;
    w->origin_supports_ranges = r.origin_supports_ranges;
    w->using_resources = r.using_resources;
    w->additional_resources = r.additional_resources;
    w->total_resources = r.total_resources;
    w->server_resources = r.server_resources;
    w->file_size = r.file_size;
    w->received = r.received;
    w->valid_received = r.valid_received;
    w->file_created = r.file_created;
    w->copied = r.cid_present;
    w->sent = r.sent;
    (void)view->CopyName(w->name, kMaxP2spEngineName, &w->name_length);
    return true;
}

void ClampP2spExRecord(te_p2sp_task_info_ex* w) {
    w->name_length = std::min(w->name_length, kMaxP2spEngineName);
}

std::u16string_view P2spEngineName(const te_p2sp_task_info_ex& w) {
    // The length is bounded here as well: a name_length of 3000 yields a view of 1024 characters,
    // even without an earlier clamp.
    return std::u16string_view(w.name, std::min(w.name_length, kMaxP2spEngineName));
}

P2spRecordIds ReadP2spRecordIds(CFamilyResultInfoProcesser& view) {
    P2spRecordIds ids;
    uint32_t present = 0;
    uint8_t bytes[CHashId20::kSize] = {};
    int answer = view.GetCid(&present, bytes);
    ids.cid = RecordId(answer, present, bytes);
    answer = view.GetGcid(&present, bytes);
    ids.gcid = RecordId(answer, present, bytes);
    if (view.GetFileSize(&ids.fileSize) != kRecordFieldValid) ids.fileSize = 0;
    return ids;
}

}  // namespace ZkTorvane
