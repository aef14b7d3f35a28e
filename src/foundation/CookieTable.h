// Allocator of 32-bit cookies (8-bit generation over a 24-bit index) for stored
// payloads; a freed cookie is refused until its index has been reused 256 times.
// Any thread: every operation holds the table's own lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sync/Mutex.h"

namespace zk::win32 {

template <class Payload>
class CCookieTableT {
public:
    CCookieTableT() { m_entries.push_back({Payload{}, 0x01000000u | kEndOfList}); }
    CCookieTableT(const CCookieTableT&) = delete;
    CCookieTableT& operator=(const CCookieTableT&) = delete;

    // 0 and the new cookie, or -1 when all 0xFFFFFE entries are in use.
    int Allocate(uint32_t* pCookie, const Payload& payload) EXCLUDES(m_mutex) {
        os::MutexLock lock(m_mutex);
        if (m_freeHead == kEndOfList) {
            if (m_entries.size() >= kCapacity) return -1;
            const auto index = static_cast<uint32_t>(m_entries.size());
            m_entries.push_back({payload, kInUse});
            *pCookie = index;
            return 0;
        }
        const uint32_t index = m_freeHead;
        Entry& e = m_entries[index];
        const uint32_t generation = e.control & 0xFF000000u;
        m_freeHead = e.control & kIndexMask;
        e.control = generation | kInUse;
        e.payload = payload;
        *pCookie = generation | index;
        return 0;
    }

    // 0, or -1 for a cookie that is not in use.
    int Free(uint32_t cookie) EXCLUDES(m_mutex) {
        os::MutexLock lock(m_mutex);
        const uint32_t index = cookie & kIndexMask;
        if (!IsValidLocked(cookie)) return -1;
        uint32_t generation = ((cookie >> 24) + 1) & 0xFF;
        if (index == 0 && generation == 0) generation = 1;  // cookie 0 is never issued
        m_entries[index].control = generation << 24 | m_freeHead;
        m_freeHead = index;
        return 0;
    }

    // 0 and the payload, or -1 for a cookie that is not in use.
    int Lookup(uint32_t cookie, Payload* pPayload) const EXCLUDES(m_mutex) {
        os::MutexLock lock(m_mutex);
        if (!IsValidLocked(cookie)) return -1;
        *pPayload = m_entries[cookie & kIndexMask].payload;
        return 0;
    }

private:
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kInUse = 0x00FFFFFE;
    static constexpr uint32_t kEndOfList = 0x00FFFFFF;
    static constexpr size_t kCapacity = 0xFFFFFE;

    struct Entry {
        Payload payload;
        uint32_t control;
    };

    bool IsValidLocked(uint32_t cookie) const REQUIRES(m_mutex) {
        const uint32_t index = cookie & kIndexMask;
        if (index >= m_entries.size()) return false;
        const uint32_t control = m_entries[index].control;
        return (control & kIndexMask) == kInUse && (control >> 24) == (cookie >> 24);
    }

    mutable os::Mutex m_mutex;
    // Guarded by m_mutex:
    std::vector<Entry> m_entries GUARDED_BY(m_mutex);
    uint32_t m_freeHead GUARDED_BY(m_mutex) = 0;
};

// The table of one 32-bit word per cookie (timer ids, savepoints, callbacks).
using CCookieTable = CCookieTableT<uint32_t>;

}  // namespace zk::win32
