/*
 * Picks one mode out of the base mode and the timed entries and sends it to the engine when it
 * differs from the last one accepted. The public changes edit the base mode or the sorted list and
 * then call Apply, which drops expired entries from the front and takes the first live one. Time
 * alone triggers nothing here: an expiry takes effect at the next Apply.
 */
#include "kernel/speed/SpeedLimitModeArbiter.h"

#include <algorithm>
#include <array>

#include "engine/DownloadInterface.h"
#include "kernel/speed/SpeedLimitExpiry.h"

namespace ZkTorvane {

// Mode 5 has rank 0 and so wins among equal priorities, then 0, 4, 3, 6, 2 and 1; an unknown mode
// gets 7, behind them all.
uint32_t CSpeedLimitModeArbiter::ModeRank(uint32_t mode) {
    static constexpr std::array<uint32_t, kLastEngineMode + 1> kRanks = {1, 6, 5, 3, 2, 0, 4};
    return mode <= kLastEngineMode ? kRanks[mode] : kLastEngineMode + 1;
}

bool CSpeedLimitModeArbiter::SetSpeedLimitMode(uint32_t mode) {
    ZK_ASSERT_THREAD(m_thread);
    if (mode == m_baseMode) return false;
    m_baseMode = mode;
    Apply(false);
    return true;
}

uint32_t CSpeedLimitModeArbiter::SetTemporarySpeedLimitMode(uint32_t mode, uint32_t priority,
                                                            uint32_t seconds) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t cookie = 0;
    if (m_cookies.Allocate(&cookie, mode) != 0) return 0;
    // Widened before the multiplication: in 32 bits, anything above 4294967 seconds would
    // overflow.
    const Entry entry{mode, priority, ExpiryAfter(uint64_t{seconds} * 1000, seconds == kForever),
                      cookie};
    // Upper bound: among equals the older entry stays in front.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry,
                                     [](const Entry& a, const Entry& b) {
                                         if (a.priority != b.priority)
                                             return a.priority < b.priority;
                                         return ModeRank(a.mode) < ModeRank(b.mode);
                                     });
    // Inserting at the upper bound keeps the list sorted, which the next search and Apply's look
    // at the front rely on.
    m_entries.insert(at, entry);
    Apply(false);
    return cookie;
}

void CSpeedLimitModeArbiter::CancelTemporarySpeedLimitMode(uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Entries are searched only when the table accepts the cookie, so an unknown one removes
    // nothing.
    if (m_cookies.Free(cookie) == 0) {
        std::erase_if(m_entries, [cookie](const Entry& e) { return e.cookie == cookie; });
    }
    Apply(false);
}

void CSpeedLimitModeArbiter::Apply(bool force) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t mode = m_baseMode;
    const uint64_t now = os::TickCount64();
    // Expired entries behind an unexpired front stay until they reach the front.
    while (!m_entries.empty()) {
        const Entry& front = m_entries.front();
        if (!HasExpired(front.expiry, now)) {
            mode = front.mode;
            break;
        }
        // Freed before the erase, which would leave the reference front dangling.
        m_cookies.Free(front.cookie);
        m_entries.erase(m_entries.begin());
    }
    if (mode == m_appliedMode && !force) return;
    // Holds even when forced, so kNoMode, the base mode at the start, never reaches the engine.
    if (mode > kLastEngineMode) return;
    if (CallEngine<&EngineFunctionTable::set_speed_limit_mode>(mode) == 0) m_appliedMode = mode;
}

}  // namespace ZkTorvane
