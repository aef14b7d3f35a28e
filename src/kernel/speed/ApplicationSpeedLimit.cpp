/*
 * Picks one bandwidth limit out of competing requests and hands it to the engine. Set and Cancel
 * change the stored entries and then call Apply, which has ComputeEffectiveLimit purge what
 * expired and merge the winning kind's limits. The cookie table maps a cookie to its kind while
 * the kind's list holds the values, so the two must change together. m_applied stands apart from
 * the entries: it records what the engine last accepted, and GetCurrent answers from it. No timer
 * runs here, so an expiry takes effect only at the next computation.
 */
#include "kernel/speed/ApplicationSpeedLimit.h"

#include <algorithm>
#include <cassert>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

CApplicationSpeedLimit::CApplicationSpeedLimit() {
    // A new table always has room: the critical entry gets its first cookie.
    const int allocated = m_cookies.Allocate(&m_criticalCookie, kCriticalPayload);
    assert(allocated == 0);
    (void)allocated;
}

HRESULT CApplicationSpeedLimit::Set(uint32_t kind, uint32_t download, uint32_t upload,
                                    uint32_t critical, uint32_t durationMs, uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Critical requests pass this check too, so the critical entry can be replaced but not put
    // back to kNoKind. It also keeps the index into m_lists in range.
    if (kind >= kKindCount) return E_INVALIDARG;
    if (critical) {
        m_criticalKind = kind;
        m_criticalDownload = download;
        m_criticalUpload = upload;
    } else {
        uint32_t cookie = 0;
        // The cookie comes before the entry, so a full table leaves the list as it was.
        if (m_cookies.Allocate(&cookie, kind) != 0) return E_OUTOFMEMORY;
        m_lists[kind].push_back(
            {download, upload, ExpiryAfter(durationMs, durationMs == kForever), cookie});
        if (pCookie) *pCookie = cookie;
    }
    // An entry of duration 0 is purged by this very call, so its cookie comes back already freed.
    // An engine refusal is not reported: S_OK means the request is stored.
    Apply(false);
    return S_OK;
}

// The pointer leads into the kind's vector and holds only until that list changes.
const CApplicationSpeedLimit::Entry* CApplicationSpeedLimit::FindEntry(uint32_t kind,
                                                                       uint32_t cookie) const {
    ZK_ASSERT_THREAD(m_thread);
    const std::vector<Entry>& list = m_lists[kind];
    const auto it = std::find_if(list.begin(), list.end(),
                                 [cookie](const Entry& e) { return e.cookie == cookie; });
    return it == list.end() ? nullptr : &*it;
}

bool CApplicationSpeedLimit::Query(uint32_t cookie, uint32_t* pKind, uint32_t* pDownload,
                                   uint32_t* pUpload, uint32_t* pCritical,
                                   uint32_t* pExpiry) const {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t kind = 0;
    if (m_cookies.Lookup(cookie, &kind) != 0) return false;
    // The critical payload is 8, one past the last list, so it must be handled before FindEntry
    // indexes m_lists.
    if (kind == kCriticalPayload) {
        *pKind = m_criticalKind;
        *pDownload = m_criticalDownload;
        *pUpload = m_criticalUpload;
        *pCritical = 1;
        *pExpiry = ExpiryTickView(kNeverExpires);
        return true;
    }
    const Entry* entry = FindEntry(kind, cookie);
    if (!entry) return false;
    *pKind = kind;
    *pDownload = entry->download;
    *pUpload = entry->upload;
    *pCritical = 0;
    *pExpiry = ExpiryTickView(entry->expiry);
    return true;
}

HRESULT CApplicationSpeedLimit::Cancel(uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t kind = 0;
    if (m_cookies.Lookup(cookie, &kind) != 0) return S_FALSE;
    if (kind == kCriticalPayload) return E_FAIL;
    const Entry* entry = FindEntry(kind, cookie);
    // A valid cookie always has its entry: the purge frees the cookies it drops.
    assert(entry);
    if (!entry) return S_FALSE;
    std::vector<Entry>& list = m_lists[kind];
    // The pointer difference gives the index that erase needs; entry must not be used afterwards.
    list.erase(list.begin() + (entry - list.data()));
    m_cookies.Free(cookie);
    Apply(false);
    return S_OK;
}

void CApplicationSpeedLimit::GetCurrent(uint32_t* pKind, uint32_t* pDownload, uint32_t* pUpload,
                                        uint32_t* pCritical, uint32_t* pExpiry) const {
    ZK_ASSERT_THREAD(m_thread);
    *pKind = m_applied.kind;
    *pDownload = m_applied.download;
    *pUpload = m_applied.upload;
    *pCritical = m_applied.critical;
    *pExpiry = ExpiryTickView(m_applied.expiry);
}

void CApplicationSpeedLimit::GetCritical(uint32_t* pKind, uint32_t* pDownload,
                                         uint32_t* pUpload) const {
    ZK_ASSERT_THREAD(m_thread);
    *pKind = m_criticalKind;
    *pDownload = m_criticalDownload;
    *pUpload = m_criticalUpload;
}

CApplicationSpeedLimit::Limit CApplicationSpeedLimit::ComputeEffectiveLimit() {
    ZK_ASSERT_THREAD(m_thread);
    // One reading of the clock judges the entries of all lists at the same instant.
    const uint64_t now = os::TickCount64();
    for (std::vector<Entry>& list : m_lists) {
        const auto kept = std::remove_if(list.begin(), list.end(), [&](const Entry& e) {
            ZK_ASSERT_THREAD(m_thread);
            if (!HasExpired(e.expiry, now)) return false;
            // remove_if calls the predicate exactly once per element, so freeing the cookie here
            // cannot happen twice.
            m_cookies.Free(e.cookie);
            return true;
        });
        list.erase(kept, list.end());
    }

    Limit limit;
    // With entries in kinds 2 and 0 and a critical entry of kind 5, the order 7, 5, 0 picks 5,
    // though its list is empty.
    const auto chosen = std::find_if(kPriorityOrder.begin(), kPriorityOrder.end(), [&](uint32_t k) {
        ZK_ASSERT_THREAD(m_thread);
        return !m_lists[k].empty() || k == m_criticalKind;
    });
    if (chosen == kPriorityOrder.end()) return limit;
    limit.kind = *chosen;
    if (limit.kind == m_criticalKind) {
        limit.download = m_criticalDownload;
        limit.upload = m_criticalUpload;
        limit.critical = 1;
    }
    for (const Entry& e : m_lists[limit.kind]) {
        // An entry overtaken later still counts for the expiry: 20 until tick 1000, then 10 until
        // tick 5000, gives 10 with expiry 1000.
        if (e.download < limit.download) {
            limit.download = e.download;
            limit.critical = 0;
            limit.expiry = std::min(limit.expiry, e.expiry);
        }
        if (e.upload < limit.upload) {
            limit.upload = e.upload;
            limit.critical = 0;
            limit.expiry = std::min(limit.expiry, e.expiry);
        }
    }
    return limit;
}

void CApplicationSpeedLimit::Apply(bool force) {
    ZK_ASSERT_THREAD(m_thread);
    const Limit limit = ComputeEffectiveLimit();
    // Even a forced call stops here, as kNoKind has no application id to index; m_applied keeps
    // the last limit.
    if (limit.kind == kNoKind) return;
    if (!force && limit.kind == m_applied.kind && limit.download == m_applied.download &&
        limit.upload == m_applied.upload)
        return;
    // m_applied moves only on the engine's 0, which is what makes a refused limit differ again at
    // the next Apply.
    if (CallEngine<&EngineFunctionTable::set_over_story_application>(
            kEngineApplicationIds[limit.kind], limit.download, limit.upload) == 0)
        m_applied = limit;
}

}  // namespace ZkTorvane
