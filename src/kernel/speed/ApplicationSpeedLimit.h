// CApplicationSpeedLimit keeps every per-application bandwidth limit asked of the
// kernel, in eight kinds, decides which one is in force and passes only that one
// to the engine (set_over_story_application). Timed entries expire on the 64-bit
// tick, so no expiry wraps. The kernel object owns it for its whole life.
// Interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/CookieTable.h"
#include "kernel/speed/SpeedLimitExpiry.h"
#include "platform/base/Result.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CApplicationSpeedLimit {
public:
    static constexpr uint32_t kKindCount = 8;
    // No kind: the critical entry's kind before one is set, a result without kind.
    static constexpr uint32_t kNoKind = 0xFFFFFFFF;
    // The largest limit; a duration of this many ms never expires.
    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;
    static constexpr uint32_t kForever = 0xFFFFFFFF;
    // The engine's application id of each kind, and the kinds from highest priority.
    static constexpr std::array<uint32_t, kKindCount> kEngineApplicationIds = {101, 102, 103, 301,
                                                                               201, 104, 105, 106};
    static constexpr std::array<uint32_t, kKindCount> kPriorityOrder = {7, 5, 0, 4, 6, 1, 3, 2};

    // A limit in force: the kind it came from (kNoKind for none), its download and
    // upload limits, whether the critical entry set them, and when the first timed
    // entry that lowered them expires (kNeverExpires when none did).
    struct Limit {
        uint32_t kind = kNoKind;
        uint32_t download = kNoLimit;
        uint32_t upload = kNoLimit;
        uint32_t critical = 0;
        uint64_t expiry = kNeverExpires;
    };

    // Allocates the critical entry's cookie, the table's first.
    CApplicationSpeedLimit();
    CApplicationSpeedLimit(const CApplicationSpeedLimit&) = delete;
    CApplicationSpeedLimit& operator=(const CApplicationSpeedLimit&) = delete;

    // With critical non-zero: the critical entry takes kind, download and upload
    // (*pCookie untouched). Otherwise appends a timed entry to its kind's list,
    // expiring durationMs from now (kForever: never), and writes its cookie to
    // *pCookie when pCookie is given. Then Apply(false). S_OK; E_INVALIDARG for a
    // kind of 8 or more; E_OUTOFMEMORY when no cookie is left (nothing added).
    // Interface thread.
    [[nodiscard]] HRESULT Set(uint32_t kind, uint32_t download, uint32_t upload, uint32_t critical,
                              uint32_t durationMs, uint32_t* pCookie);
    // True with the fields of the cookie's entry (the critical entry's cookie
    // included; the expiry as a u32 tick, 0xFFFFFFFF for never), false for a cookie
    // that is not valid (outs untouched). REQUIRES: every pointer non-null.
    // Interface thread.
    bool Query(uint32_t cookie, uint32_t* pKind, uint32_t* pDownload, uint32_t* pUpload,
               uint32_t* pCritical, uint32_t* pExpiry) const;
    // S_OK when a timed entry was removed (then Apply(false)); S_FALSE for a cookie
    // that is not valid; E_FAIL for the critical entry's cookie. Interface thread.
    [[nodiscard]] HRESULT Cancel(uint32_t cookie);
    // The last limit the engine took: kind kNoKind and no limits before any; the
    // expiry as a u32 tick. REQUIRES: every pointer non-null. Interface thread.
    void GetCurrent(uint32_t* pKind, uint32_t* pDownload, uint32_t* pUpload, uint32_t* pCritical,
                    uint32_t* pExpiry) const;
    // The critical entry. REQUIRES: every pointer non-null. Interface thread.
    void GetCritical(uint32_t* pKind, uint32_t* pDownload, uint32_t* pUpload) const;
    uint32_t GetCriticalCookie() const { return m_criticalCookie; }

    // Drops the entries expired by now, then answers the limit in force: the first
    // kind in priority order that has entries or is the critical entry's kind;
    // from the critical entry's limits for its kind (else no limit), each lowered
    // by the smallest limit of the kind's entries. Interface thread.
    Limit ComputeEffectiveLimit();
    // Sends the limit in force to the engine unless there is none or (force false)
    // it equals the last one the engine took; the engine's refusal keeps the last
    // one, so that the next Apply sends again. Interface thread.
    void Apply(bool force);

    // The entries of a kind, oldest first (tests). REQUIRES: kind < kKindCount.
    size_t EntryCount(uint32_t kind) const { return m_lists[kind].size(); }

private:
    struct Entry {
        uint32_t download;
        uint32_t upload;
        uint64_t expiry;
        uint32_t cookie;
    };
    // The cookie table's payload: the entry's kind, or this for the critical entry.
    static constexpr uint32_t kCriticalPayload = kKindCount;

    // The entry of a timed entry's cookie, null when none has it.
    const Entry* FindEntry(uint32_t kind, uint32_t cookie) const;

    os::ThreadChecker m_thread;  // the interface thread
    std::array<std::vector<Entry>, kKindCount> m_lists;
    uint32_t m_criticalKind = kNoKind;
    uint32_t m_criticalDownload = kNoLimit;
    uint32_t m_criticalUpload = kNoLimit;
    uint32_t m_criticalCookie = 0;
    Limit m_applied;
    zk::win32::CCookieTable m_cookies;
};

}  // namespace ZkTorvane
