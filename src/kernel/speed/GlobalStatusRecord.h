// CGlobalStatusRecord reads the engine's global status record the way the kernel
// keeps its values: each field only when the record's length covers it and its
// validity bit is set, each value only when it is one the kernel knows, and
// otherwise the kept value stays. A view: it neither owns nor releases the record
// (CGlobalResultSet does). Interface thread (no state of its own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Result.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CGlobalStatusRecord {
public:
    // Validity bits of the record's mask.
    static constexpr uint32_t kNetworkStatesValid = 1;
    static constexpr uint32_t kByteCountersValid = 2;
    static constexpr uint32_t kSpeedLimitValid = 4;
    // The length the kernel needs to read any field after the tick.
    static constexpr uint32_t kNeedLength = sizeof(te_global_info);

    // A record the engine handed out (or null): its own length field bounds it.
    explicit CGlobalStatusRecord(const te_global_info* record);
    // Outside bytes of a known size: the smaller of that and the length field
    // bounds the tick; the fields need a length within it. REQUIRES: record null
    // or extent readable bytes at record.
    CGlobalStatusRecord(const void* record, uint32_t extent);

    bool IsPresent() const { return m_bytes != nullptr; }
    // True when the length covers the engine tick, which *pTick then holds.
    bool GetTick(uint32_t* pTick) const;
    // True when every field may be read. A present record that is short, or whose
    // length exceeds its bytes, is reported to the debug output as from file,
    // function and line, and false. Nothing is reported for a missing record.
    bool CheckLength(const char* file, const char* function, uint32_t line) const;
    // True when the byte counters may be read.
    bool HasByteCounters() const { return Has(kByteCountersValid); }

    // Each reader takes the value the kernel keeps and answers true when the
    // record changed it.
    // DHT and UPnP: engine 0, 1, 2, 3 give 0, 1, 3, 2.
    bool ReadDhtStatus(uint32_t* pKept) const;
    bool ReadUpnpStatus(uint32_t* pKept) const;
    // S_FALSE not behind a NAT (engine 0), S_OK behind one (1).
    bool ReadNatState(HRESULT* pKept) const;
    // 0, 1, 2 as they are; 0xFFFFFFFF gives -1.
    bool ReadNetworkQuality(int32_t* pKept) const;
    // Status 0 or 1 (another value keeps the status); the value as it is.
    bool ReadSpeedLimitStatus(uint32_t* pStatus, uint32_t* pValue) const;

    // The byte counters. REQUIRES: HasByteCounters().
    uint64_t DownloadBytes() const { return ReadU64(offsetof(te_global_info, download_bytes)); }
    uint64_t ThirdBytes() const { return ReadU64(offsetof(te_global_info, third_bytes)); }
    uint64_t UploadBytes() const { return ReadU64(offsetof(te_global_info, upload_bytes)); }

private:
    // A complete record whose mask has the bit.
    bool Has(uint32_t bit) const;
    uint32_t ReadU32(uint32_t offset) const;
    uint64_t ReadU64(uint32_t offset) const;
    // The DHT and UPnP mapping at offset.
    bool ReadSwitchStatus(uint32_t offset, uint32_t* pKept) const;

    const uint8_t* m_bytes = nullptr;
    uint32_t m_extent = 0;    // the bytes that hold the record
    uint32_t m_readable = 0;  // the smaller of the length field and the extent
    bool m_complete = false;  // every field lies inside the length, and it inside the extent
};

}  // namespace ZkTorvane
