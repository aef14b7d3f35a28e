/*
 * Turns the raw bytes of a status record into the values the kernel keeps. The constructor settles
 * once how many bytes may be read and whether the record is complete; the readers then go through
 * Has, which checks completeness and the mask bit before a field is touched. A value outside the
 * known set leaves the kept one alone and counts as no change.
 */
#include "kernel/speed/GlobalStatusRecord.h"

#include <algorithm>
#include <cstring>

#include "engine/DownloadInterfaceQueryClass.h"

namespace ZkTorvane {
namespace {

// The tick needs only the first 8 bytes, so it can be read from a record too short for the other
// fields.
constexpr uint32_t kTickEnd = offsetof(te_record_header, tick) + sizeof(uint32_t);

// Changes *pKept to value and answers whether it differed.
template <class T>
bool Keep(T* pKept, T value) {
    if (*pKept == value) return false;
    *pKept = value;
    return true;
}

}  // namespace

// The record's own length serves as the extent, so here completeness depends only on that length
// reaching kNeedLength.
CGlobalStatusRecord::CGlobalStatusRecord(const te_global_info* record)
    : CGlobalStatusRecord(record, record ? record->header.length : 0) {}

CGlobalStatusRecord::CGlobalStatusRecord(const void* record, uint32_t extent)
    : m_bytes(static_cast<const uint8_t*>(record)), m_extent(record ? extent : 0) {
    // Fewer than four bytes cannot hold the length field; m_readable stays 0 and m_complete false,
    // which turns every guarded read away. A null record ends here too, its extent being 0.
    if (m_extent < sizeof(uint32_t)) return;
    const uint32_t length = ReadU32(0);
    m_readable = std::min(length, m_extent);
    // A length beyond the bytes that hold it is a broken record, as the check says.
    m_complete = length >= kNeedLength && length <= m_extent;
}

// Copies the bytes because the record may lie at an unaligned address. There is no bounds check:
// callers must have checked m_readable or m_complete.
uint32_t CGlobalStatusRecord::ReadU32(uint32_t offset) const {
    uint32_t value;
    std::memcpy(&value, m_bytes + offset, sizeof value);
    return value;
}

uint64_t CGlobalStatusRecord::ReadU64(uint32_t offset) const {
    uint64_t value;
    std::memcpy(&value, m_bytes + offset, sizeof value);
    return value;
}

bool CGlobalStatusRecord::GetTick(uint32_t* pTick) const {
    if (m_readable < kTickEnd) return false;
    *pTick = ReadU32(offsetof(te_record_header, tick));
    return true;
}

bool CGlobalStatusRecord::CheckLength(const char* file, const char* function, uint32_t line) const {
    if (!m_bytes) return false;
    return CheckRecordVersion(EngineRecordKind::GlobalStatus, m_bytes, m_extent, file, function,
                              line);
}

bool CGlobalStatusRecord::Has(uint32_t bit) const {
    // m_complete comes first, so a null or short record is never dereferenced for its mask.
    return m_complete && (ReadU32(offsetof(te_record_header, mask)) & bit) != 0;
}

bool CGlobalStatusRecord::ReadSwitchStatus(uint32_t offset, uint32_t* pKept) const {
    if (!Has(kNetworkStatesValid)) return false;
    static constexpr uint32_t kFromEngine[] = {0, 1, 3, 2};
    const uint32_t engine = ReadU32(offset);
    // Must precede the lookup: an engine value of 4 or more would index past the table.
    if (engine >= std::size(kFromEngine)) return false;
    return Keep(pKept, kFromEngine[engine]);
}

bool CGlobalStatusRecord::ReadDhtStatus(uint32_t* pKept) const {
    return ReadSwitchStatus(offsetof(te_global_info, dht_status), pKept);
}

bool CGlobalStatusRecord::ReadUpnpStatus(uint32_t* pKept) const {
    return ReadSwitchStatus(offsetof(te_global_info, upnp_status), pKept);
}

bool CGlobalStatusRecord::ReadNatState(HRESULT* pKept) const {
    if (!Has(kNetworkStatesValid)) return false;
    switch (ReadU32(offsetof(te_global_info, nat))) {
        case 0:
            return Keep(pKept, S_FALSE);
        case 1:
            return Keep(pKept, S_OK);
        default:
            return false;
    }
}

bool CGlobalStatusRecord::ReadNetworkQuality(int32_t* pKept) const {
    if (!Has(kNetworkStatesValid)) return false;
    const uint32_t engine = ReadU32(offsetof(te_global_info, network_quality));
    if (engine <= 2) return Keep(pKept, static_cast<int32_t>(engine));
    if (engine == 0xFFFFFFFF) return Keep(pKept, -1);
    return false;
}

bool CGlobalStatusRecord::ReadSpeedLimitStatus(uint32_t* pStatus, uint32_t* pValue) const {
    if (!Has(kSpeedLimitValid)) return false;
    const uint32_t status = ReadU32(offsetof(te_global_info, speed_limit_status));
    bool changed = status <= 1 && Keep(pStatus, status);
    // Keep stands left of the ||, so the value is stored even when the status has already changed;
    // the other way round, short-circuiting would skip it.
    changed = Keep(pValue, ReadU32(offsetof(te_global_info, speed_limit_value))) || changed;
    return changed;
}

}  // namespace ZkTorvane
