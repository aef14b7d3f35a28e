// CTaskFindKeys: the keys of one FindTaskAsync, as the search compares them.
// It copies the caller's keys into the key map of their kind, hands out the
// lookup's keys, finds the key a lookup row matches, and in the item step
// confirms the key of a loaded task. Keys and rows are outside data: every
// function takes any text and bytes. Built on the interface thread, read-only
// once its search is submitted, so the worker may match rows too (kind 3
// aside, which parses links against the kernel's offline hosts).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Result.h"

namespace ZkTorvane {

// The key kinds.
enum TaskFindKind : uint32_t {
    kFindByUrl = 0,          // P2SP download URLs
    kFindByInfoId = 1,       // 20-byte BitTorrent info hashes
    kFindByFileHash = 2,     // 16-byte eD2k file hashes
    kFindByOfflineGcid = 3,  // offline-service links, by the GCID they carry
};

// The lookup rows' columns the matching reads (statements 129 to 136).
inline constexpr int kFindUrlColumn = 16;
inline constexpr int kFindFileHashColumn = 21;

// What the item step knows of a loaded task: its URL (P2SP), its hash (the
// info hash its lookup row gave, or the eD2k file hash) and its GCID when
// known. Views valid during the call.
struct FoundTaskKeys {
    std::u16string_view url;
    const uint8_t* hash = nullptr;
    const uint8_t* gcid = nullptr;
};

class CTaskFindKeys {
public:
    // The searched form of a URL: its trailing slashes normalised, ASCII
    // letters lower-cased, as the lookup's COLLATE NOCASE compares them.
    static std::u16string UrlKeyOf(std::u16string_view url);
    // The bytes of a binary key of kind (20 or 16), 0 for the URL kinds.
    static size_t KeyLength(uint32_t kind);

    // Copies the count keys of kind. Null keys are left out; a later key of
    // the same searched form takes the entry of an earlier one over. Kind 3
    // keeps a key only when it parses as an offline-service link with a GCID.
    // S_OK; E_INVALIDARG for a kind above 3, a null array, count 0 or only null
    // keys; E_FAIL for kind 3 when no key parses. Interface thread.
    [[nodiscard]] HRESULT Build(uint32_t kind, const char16_t* const* keys, uint32_t count);

    uint32_t GetKind() const { return m_kind; }
    // Kind 0: the one searched form when the keys have one, else null (every
    // P2SP row is then compared here).
    const std::u16string* GetSingleUrl() const;
    // Kinds 1 to 3: the distinct lookup keys (the GCIDs for kind 3), each of
    // KeyLength bytes (20 for kind 3), in key order.
    std::vector<const uint8_t*> GetLookupKeys() const;

    // The key a lookup row matches: its index, the row's task id into *pTaskId
    // and (kind 1) its info hash into pInfoId (20 bytes); nullopt for a row of
    // no key (a missing id, a hash of another length, a URL that yields no
    // GCID). Row is CSqlRow or CSqlRowReader. Kind 3: interface thread.
    template <class Row>
    std::optional<uint32_t> MatchRow(const Row& row, int64_t* pTaskId, uint8_t* pInfoId) const;
    // The key a stored URL matches (kinds 0 and 3), nullopt for none. Kind 3:
    // interface thread.
    std::optional<uint32_t> MatchUrl(std::u16string_view url) const;

    // The item step: rowKey, the key the task's row matched, when the task
    // confirms it (kinds 0 and 3 by the URL without ASCII case, 1 and 2 by the
    // hash); else the key the task's own key finds; nullopt for none.
    std::optional<uint32_t> ConfirmKey(std::optional<uint32_t> rowKey,
                                       const FoundTaskKeys& task) const;
    // The key as ItemFound hands it: the searched URL (kind 0), the key URL
    // (kind 3) or the key bytes; null for an index that owns no entry.
    const char16_t* GetKey(uint32_t index) const;

private:
    struct IdEntry {
        uint32_t index = 0;
        std::u16string url;  // kind 3: the key URL
    };

    std::optional<uint32_t> MatchId(const uint8_t* bytes, size_t length) const;
    void Enter(uint32_t index, std::u16string url);
    void Enter(uint32_t index, std::string id, std::u16string url);
    bool Confirms(uint32_t index, const FoundTaskKeys& task) const;

    uint32_t m_kind = kFindByUrl;
    std::unordered_map<std::u16string, uint32_t> m_urls;  // kind 0
    std::unordered_map<std::string, IdEntry> m_ids;       // kinds 1 to 3
    // By key index: the entry the key owns (in a map key or IdEntry::url), or null.
    std::vector<const void*> m_table;
};

template <class Row>
std::optional<uint32_t> CTaskFindKeys::MatchRow(const Row& row, int64_t* pTaskId,
                                                uint8_t* pInfoId) const {
    const int idColumn = m_kind == kFindByInfoId ? 1 : 0;
    if (!row.GetInt64(idColumn, pTaskId)) return std::nullopt;
    if (m_kind == kFindByUrl || m_kind == kFindByOfflineGcid) {
        std::u16string_view url;
        if (!row.GetText(kFindUrlColumn, &url)) return std::nullopt;
        return MatchUrl(url);
    }
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!row.GetBlob(m_kind == kFindByInfoId ? 0 : kFindFileHashColumn, &bytes, &length))
        return std::nullopt;
    const std::optional<uint32_t> index = MatchId(bytes, length);
    if (index && m_kind == kFindByInfoId && pInfoId) std::copy(bytes, bytes + length, pInfoId);
    return index;
}

}  // namespace ZkTorvane
