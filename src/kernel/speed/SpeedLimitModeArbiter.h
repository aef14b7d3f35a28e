// CSpeedLimitModeArbiter decides the engine's speed-limit mode (set_speed_limit_mode)
// from a base mode and timed temporary modes, of which the front one of a sorted
// list is in force. Expiries live on the 64-bit tick, so no expiry wraps. The
// kernel object owns it for its whole life. Interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CookieTable.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CSpeedLimitModeArbiter {
public:
    // The base mode before one is set, and the last mode sent before any.
    static constexpr uint32_t kNoMode = 0xFFFFFFFF;
    // Modes the engine knows: 0 to kLastEngineMode.
    static constexpr uint32_t kLastEngineMode = 6;
    // A temporary mode of this many seconds never expires.
    static constexpr uint32_t kForever = 0xFFFFFFFF;

    CSpeedLimitModeArbiter() = default;
    CSpeedLimitModeArbiter(const CSpeedLimitModeArbiter&) = delete;
    CSpeedLimitModeArbiter& operator=(const CSpeedLimitModeArbiter&) = delete;

    // False (nothing happens) when mode is the base mode already; else the base
    // mode becomes mode, Apply(false) runs, and true. Any value is kept; one above
    // kLastEngineMode is never sent. Interface thread.
    bool SetSpeedLimitMode(uint32_t mode);
    // Adds a temporary mode lasting seconds (kForever: never expires), sorted by
    // ascending priority, then mode rank (modes above kLastEngineMode last), behind
    // its equals; then Apply(false). Answers its cookie, or 0 (nothing added) when
    // no cookie is left. Interface thread.
    uint32_t SetTemporarySpeedLimitMode(uint32_t mode, uint32_t priority, uint32_t seconds);
    // Removes the temporary mode of a valid cookie; then Apply(false) in any case.
    // Interface thread.
    void CancelTemporarySpeedLimitMode(uint32_t cookie);
    // mode = the front temporary mode that has not expired (dropping expired ones
    // from the front), else the base mode; sends it unless (force false) it was the
    // last one sent or it is no engine mode. The engine's refusal keeps the last
    // mode, so that the next Apply sends again. Interface thread.
    void Apply(bool force);

    uint32_t GetBaseMode() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_baseMode;
    }
    uint32_t GetAppliedMode() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_appliedMode;
    }
    size_t TemporaryCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_entries.size();
    }

    // The second sort key of a mode: lower ranks sort first.
    static uint32_t ModeRank(uint32_t mode);

private:
    struct Entry {
        uint32_t mode;
        uint32_t priority;
        uint64_t expiry;
        uint32_t cookie;
    };

    os::ThreadChecker m_thread;  // the interface thread
    uint32_t m_baseMode GUARDED_BY(m_thread) = kNoMode;
    uint32_t m_appliedMode GUARDED_BY(m_thread) = kNoMode;
    std::vector<Entry> m_entries GUARDED_BY(m_thread);  // sorted; the front one is in force
    zk::win32::CCookieTable m_cookies GUARDED_BY(m_thread);
};

}  // namespace ZkTorvane
