// The engine's P2SP task records through the refresh's readers: arbitrary set
// records (length, name offset and length, ids empty, the "0" text or all zero)
// and second-query records (any name length). No over-read: a set record's
// claimed length is kept within the bytes given, as the engine allocates it.
// The name taken is never longer than its field, and no id taken is empty.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "family/p2sp/P2spTaskRecords.h"

using namespace ZkTorvane;

namespace {

bool IsEmptyId(const CHashId20& id) {
    static constexpr char kUnknown[] = "00000000000000000000";
    return id.IsZero() || std::memcmp(id.Data(), kUnknown, CHashId20::kSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    if (data[0] & 1) {
        te_p2sp_task_info_ex work{};
        std::memcpy(&work, bytes, std::min(length, sizeof work));
        ClampP2spExRecord(&work);
        if (work.name_length > kMaxP2spEngineName) std::abort();
        if (P2spEngineName(work).size() > kMaxP2spEngineName) std::abort();
        return 0;
    }
    if (length < sizeof(te_record_header)) return 0;
    std::vector<uint64_t> storage((length + 7) / 8);
    auto* record = reinterpret_cast<te_p2sp_task_info*>(storage.data());
    std::memcpy(record, bytes, length);
    record->header.length = std::min<uint32_t>(record->header.length, uint32_t(length));
    CP2spTaskResultInfoProcesser view;
    te_p2sp_task_info_ex work{};
    if (!ReadP2spSetRecord(record, &view, &work)) return 0;
    if (work.name_length > kMaxP2spEngineName) std::abort();
    const P2spRecordIds ids = ReadP2spRecordIds(view.Family());
    if ((ids.cid && IsEmptyId(*ids.cid)) || (ids.gcid && IsEmptyId(*ids.gcid))) std::abort();
    view.Detach();
    return 0;
}
