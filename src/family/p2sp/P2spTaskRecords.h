// Reading the engine's P2SP task records, which are outside data: the set
// record (checked, then read through its views into the working record) and
// the second query's record (its name cut to its field), and the ids a set
// record carries. Any thread; the views are the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/DownloadInterfaceQueryClass.h"
#include "foundation/crypto/HashId20.h"
#include "transfer_engine.h"

namespace ZkTorvane {

// The longest engine name taken (the working record's name field).
constexpr uint32_t kMaxP2spEngineName = 1024;

// Checks the set record's length (the version failure goes to the debugger
// output) and attaches it to view; then copies its fields, the name cut to
// kMaxP2spEngineName, into *pWork. False (nothing attached, *pWork untouched)
// for a record that must not be read.
bool ReadP2spSetRecord(te_p2sp_task_info* record, CP2spTaskResultInfoProcesser* view,
                       te_p2sp_task_info_ex* pWork);
// The second query's record as the refresh uses it: its name length cut to the field.
void ClampP2spExRecord(te_p2sp_task_info_ex* pWork);
// The working record's name, a view into it.
std::u16string_view P2spEngineName(const te_p2sp_task_info_ex& work);

struct P2spRecordIds {
    std::optional<CHashId20> cid;   // none unless valid, present and neither the
    std::optional<CHashId20> gcid;  // engine's twenty "0" nor all zero
    uint64_t fileSize = 0;          // 0 when not valid
};
P2spRecordIds ReadP2spRecordIds(CFamilyResultInfoProcesser& view);

}  // namespace ZkTorvane
