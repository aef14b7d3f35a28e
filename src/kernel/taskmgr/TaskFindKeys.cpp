/*
 * Turns a caller's array of search keys into maps for lookup, and maps a found task back to the
 * index of the key it matches. Build must come first: it fills the URL map or the id map by kind,
 * plus a table with one slot per caller index that points into the strings the maps own. A slot is
 * null when its key was null, unusable or repeated later in the array. The getters supply keys for
 * the query, and ConfirmKey settles which index a result belongs to.
 */
#include "kernel/taskmgr/TaskFindKeys.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "family/p2sp/P2spUrl.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

namespace {

constexpr size_t kGcidLength = 20;

// Kind 3's key: the GCID of the offline-service link the URL is.
std::optional<std::string> OfflineGcidOf(std::u16string_view url) {
    const std::optional<OfflineLinkIds> ids = ParseOfflineLinkIds(std::u16string(url));
    if (!ids || !ids->gcid) return std::nullopt;
    // The bytes are raw and may include zeros, so the length is passed explicitly.
    return std::string(reinterpret_cast<const char*>(ids->gcid->Data()), kGcidLength);
}

}  // namespace

// Search keys and task URLs both pass through here; changing it for one side only would stop them
// from meeting.
std::u16string CTaskFindKeys::UrlKeyOf(std::u16string_view url) {
    // ASCII only, as SQLite's NOCASE: a per-character lower-casing of UTF-16
    // units would fold letters the one-key lookup keeps apart.
    return os::ToLowerWString(NormalizeP2spUrl(url));
}

// Zero means the keys of this kind are text, which is how Build tells them from fixed-length
// binary keys.
size_t CTaskFindKeys::KeyLength(uint32_t kind) {
    return kind == kFindByInfoId ? 20 : kind == kFindByFileHash ? 16 : 0;
}

HRESULT CTaskFindKeys::Build(uint32_t kind, const char16_t* const* keys, uint32_t count) {
    if (kind > kFindByOfflineGcid || !keys || count == 0) return E_INVALIDARG;
    m_kind = kind;
    m_urls.clear();
    m_ids.clear();
    // Skipped keys keep their null slot, so later keys still sit at the caller's own index.
    m_table.assign(count, nullptr);
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!keys[i]) continue;
        any = true;
        const size_t length = KeyLength(kind);
        if (length > 0) {
            // For these kinds the pointer leads to raw bytes, not text: exactly 20 or 16 are read,
            // with no terminator looked for.
            Enter(i, std::string(reinterpret_cast<const char*>(keys[i]), length), {});
        } else if (kind == kFindByUrl) {
            Enter(i, UrlKeyOf(os::TextView(keys[i])));
        } else if (std::optional<std::string> gcid = OfflineGcidOf(os::TextView(keys[i]))) {
            Enter(i, std::move(*gcid), std::u16string(os::TextView(keys[i])));
        }
    }
    if (!any) return E_INVALIDARG;
    // Keys were given but none held a GCID; a single usable one is enough for success.
    if (kind == kFindByOfflineGcid && m_ids.empty()) return E_FAIL;
    return S_OK;
}

// The last duplicate wins: the same URL at 0 and 2 leaves slot 0 null, and matches answer 2.
void CTaskFindKeys::Enter(uint32_t index, std::u16string url) {
    auto [entry, added] = m_urls.try_emplace(std::move(url), index);
    if (!added) {
        m_table[entry->second] = nullptr;
        entry->second = index;
    }
    m_table[index] = entry->first.c_str();
}

void CTaskFindKeys::Enter(uint32_t index, std::string id, std::u16string url) {
    auto [entry, added] = m_ids.try_emplace(std::move(id));
    // Must run before the index is overwritten, or the earlier slot could no longer be found.
    if (!added) m_table[entry->second.index] = nullptr;
    entry->second.index = index;
    // Assigned before the table takes its pointer, because the assignment can move the text.
    entry->second.url = std::move(url);
    m_table[index] = m_kind == kFindByOfflineGcid
                         ? static_cast<const void*>(entry->second.url.c_str())
                         : static_cast<const void*>(entry->first.data());
}

// Counts distinct URLs, so an array repeating one URL still qualifies. The pointer lasts until the
// next Build.
const std::u16string* CTaskFindKeys::GetSingleUrl() const {
    if (m_kind != kFindByUrl || m_urls.size() != 1) return nullptr;
    return &m_urls.begin()->first;
}

std::vector<const uint8_t*> CTaskFindKeys::GetLookupKeys() const {
    // In key order, so that the statements read the same for the same keys.
    std::vector<std::pair<uint32_t, const uint8_t*>> entries;
    entries.reserve(m_ids.size());
    for (const auto& [id, entry] : m_ids)
        entries.emplace_back(entry.index, reinterpret_cast<const uint8_t*>(id.data()));
    std::sort(entries.begin(), entries.end());
    std::vector<const uint8_t*> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(entry.second);
    return keys;
}

std::optional<uint32_t> CTaskFindKeys::MatchUrl(std::u16string_view url) const {
    if (m_kind == kFindByUrl) {
        const auto found = m_urls.find(UrlKeyOf(url));
        if (found == m_urls.end()) return std::nullopt;
        return found->second;
    }
    // Links with different text match here when they carry the same GCID.
    const std::optional<std::string> gcid = OfflineGcidOf(url);
    if (!gcid) return std::nullopt;
    return MatchId(reinterpret_cast<const uint8_t*>(gcid->data()), gcid->size());
}

std::optional<uint32_t> CTaskFindKeys::MatchId(const uint8_t* bytes, size_t length) const {
    const size_t wanted = m_kind == kFindByOfflineGcid ? kGcidLength : KeyLength(m_kind);
    if (!bytes || length != wanted) return std::nullopt;
    const auto found = m_ids.find(std::string(reinterpret_cast<const char*>(bytes), length));
    if (found == m_ids.end()) return std::nullopt;
    return found->second.index;
}

// Needs an index in range with a non-null slot; ConfirmKey checks both first.
bool CTaskFindKeys::Confirms(uint32_t index, const FoundTaskKeys& task) const {
    const void* entry = m_table[index];
    switch (m_kind) {
        case kFindByUrl:
            return UrlKeyOf(task.url) == static_cast<const char16_t*>(entry);
        case kFindByOfflineGcid:
            // Compares link text, not the GCID, so a differently written link fails here and is
            // left to ConfirmKey's id lookup.
            return os::EqualsIgnoreCaseAscii(task.url,
                                             os::TextView(static_cast<const char16_t*>(entry)));
        default:
            return task.hash && std::memcmp(task.hash, entry, KeyLength(m_kind)) == 0;
    }
}

std::optional<uint32_t> CTaskFindKeys::ConfirmKey(std::optional<uint32_t> rowKey,
                                                  const FoundTaskKeys& task) const {
    // The row's key is only a hint. If it is absent, out of range, superseded by a duplicate or
    // not borne out by the task, the task's own keys are looked up instead.
    if (rowKey && *rowKey < m_table.size() && m_table[*rowKey] && Confirms(*rowKey, task))
        return rowKey;
    switch (m_kind) {
        case kFindByUrl:
            return MatchUrl(task.url);
        case kFindByOfflineGcid:
            return MatchId(task.gcid, task.gcid ? kGcidLength : 0);
        default:
            return MatchId(task.hash, task.hash ? KeyLength(m_kind) : 0);
    }
}

// For the info id and file hash kinds the result points to raw bytes despite its type, so it must
// not be read as a terminated string.
const char16_t* CTaskFindKeys::GetKey(uint32_t index) const {
    if (index >= m_table.size()) return nullptr;
    return static_cast<const char16_t*>(m_table[index]);
}

}  // namespace ZkTorvane
