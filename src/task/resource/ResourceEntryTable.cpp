/*
 * Keeps, for each resource type, the engine's last answer together with the lookup sets and detail
 * objects built from it. SubmitQueries starts a request per entry and CollectAnswers polls it;
 * once answered, TakeRecords swaps in the new records and rebuilds the sets. Lookups read only
 * this stored answer, so a change in the engine shows up after the next submit and collect. An
 * entry stays while it is referenced or tracked.
 */
#include "task/resource/ResourceEntryTable.h"

#include <algorithm>

#include "foundation/KernelResults.h"
#include "task/resource/MemberResourceRecords.h"

namespace ZkTorvane {
namespace {

constexpr std::string_view kPeerScheme = "peer://";
constexpr size_t kPeerIdLength = 16;

// Folds A to Z by hand, so the result does not depend on the locale and other bytes, such as those
// of a binary peer id, pass unchanged.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

void CResourceEntryTable::AddReference(uint32_t resourceType) {
    ++m_entries[resourceType].references;
}

void CResourceEntryTable::DropReferences(uint32_t resourceType, int32_t count) {
    const auto it = m_entries.find(resourceType);
    if (it == m_entries.end()) return;
    // Stops at zero: dropping 3 from 2 leaves 0 and not -1, which would keep RemoveWhenUnused from
    // ever matching.
    it->second.references = std::max(0, it->second.references - count);
    RemoveWhenUnused(it);
}

void CResourceEntryTable::Track(uint32_t resourceType, bool track) {
    if (track) {
        m_entries[resourceType].tracked = true;
        return;
    }
    const auto it = m_entries.find(resourceType);
    if (it == m_entries.end()) return;
    it->second.tracked = false;
    RemoveWhenUnused(it);
}

// Erasing ends the iterator's life, so callers make this their last step with it.
void CResourceEntryTable::RemoveWhenUnused(std::map<uint32_t, Entry>::iterator it) {
    if (it->second.references == 0 && !it->second.tracked) m_entries.erase(it);
}

HRESULT CResourceEntryTable::GetResourceCount(uint32_t resourceType, uint32_t* pCount) const {
    if (!pCount) return E_INVALIDARG;
    const auto it = m_entries.find(resourceType);
    // An unknown type fails, while a known type without records succeeds with a count of 0.
    if (it == m_entries.end()) return E_FAIL;
    *pCount = uint32_t(it->second.records.size());
    return S_OK;
}

// The pointer leads into the stored records and holds only until a new answer replaces them or the
// entry is removed.
const te_member_resource_record* CResourceEntryTable::GetRecord(uint32_t resourceType,
                                                                uint32_t index) const {
    const auto it = m_entries.find(resourceType);
    if (it == m_entries.end() || index >= it->second.records.size()) return nullptr;
    return &it->second.records[index];
}

HRESULT CResourceEntryTable::GetResourceStatusDetail(uint32_t resourceType, uint32_t index,
                                                     IResourceStatusDetail** ppDetail) {
    // The out pointer must start null, so that a reference the caller still holds is not
    // overwritten.
    if (!ppDetail || *ppDetail) return E_INVALIDARG;
    const auto it = m_entries.find(resourceType);
    if (it == m_entries.end()) return E_FAIL;
    Entry& entry = it->second;
    // Details are built on the first request for one; after that TakeRecords refreshes them with
    // each answer.
    if (!entry.detailsShown) {
        if (!FillDetails(&entry, entry.records)) return E_FAIL;
        entry.detailsShown = true;
    }
    if (index >= entry.details.size()) return kIndexOutOfRange;
    *ppDetail = os::ComPtr<IResourceStatusDetail>(entry.details[index].Get()).Detach();
    return S_OK;
}

void CResourceEntryTable::CollectAnswers(bool referencedOnly) {
    for (auto& [type, entry] : m_entries) {
        // Entries that are only tracked keep their request outstanding until a collect without
        // this filter.
        if (referencedOnly && entry.references == 0) continue;
        std::vector<te_member_resource_record> records;
        // The previous count is the first guess at the room, which saves the second engine call
        // while the list does not grow.
        if (CollectMemberResourceRecords(&entry.request, uint32_t(entry.records.size()),
                                         &records) == MemberRecordsAnswer::Answered) {
            TakeRecords(&entry, std::move(records));
        }
    }
}

bool CResourceEntryTable::TakeRecords(Entry* entry,
                                      std::vector<te_member_resource_record> records) {
    // Details come first because only they can report failure; the old records, sets and details
    // then stay in place and still match.
    if (entry->detailsShown && !FillDetails(entry, records)) return false;
    entry->records = std::move(records);
    Index(entry);
    return true;
}

// Objects are reused by position, so a caller holding one sees it updated in place. Going from 2
// records to 3 keeps two and creates one; going from 3 to 1 lets go of the last two. No object is
// filled until all of them exist.
bool CResourceEntryTable::FillDetails(Entry* entry,
                                      const std::vector<te_member_resource_record>& records) {
    std::vector<os::ComPtr<CResourceStatusDetail>> details;
    details.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        os::ComPtr<CResourceStatusDetail> detail;
        if (i < entry->details.size()) {
            detail = entry->details[i];
        } else if (FAILED(CResourceStatusDetail::Create(&detail))) {
            return false;
        }
        details.push_back(std::move(detail));
    }
    for (size_t i = 0; i < records.size(); ++i) details[i]->FillFromRecord(records[i]);
    entry->details = std::move(details);
    return true;
}

void CResourceEntryTable::SubmitQueries(int32_t engineTask, uint32_t fileIndex,
                                        bool referencedOnly) {
    for (auto& [type, entry] : m_entries) {
        // A type has one request at a time; a held one must be collected before the next can
        // start.
        if ((referencedOnly && entry.references == 0) || entry.request.IsHeld()) continue;
        if (CallEngine<&EngineFunctionTable::submit_get_member_res_info_opt>(
                engineTask, fileIndex, type, entry.request.Put()) != 0) {
            // Empties the handle, since a held one would make later calls skip this type.
            entry.request.Release();
        }
    }
}

void CResourceEntryTable::Index(Entry* entry) {
    // Rebuilt from nothing, so an id missing from the new answer is no longer listed.
    entry->ids.clear();
    entry->peers.clear();
    for (const te_member_resource_record& record : entry->records) {
        // The length comes from the engine and is capped at the array's size to keep the read
        // inside it.
        const size_t length =
            std::min<size_t>(record.resource_id_length, sizeof record.resource_id);
        std::string id = Lower(std::string_view(record.resource_id, length));
        // The key is cut to 7 + 16 = 23 bytes, so text after the peer id does not affect the
        // match.
        if (id.starts_with(kPeerScheme) && id.size() >= kPeerScheme.size() + kPeerIdLength) {
            entry->peers.insert(id.substr(0, kPeerScheme.size() + kPeerIdLength));
        }
        // Comes last because the move empties id, which the peer key above is cut from.
        entry->ids.insert(std::move(id));
    }
}

bool CResourceEntryTable::IsServerListed(uint32_t resourceType, std::string_view url) const {
    const auto it = m_entries.find(resourceType);
    return it != m_entries.end() && it->second.ids.count(Lower(url)) != 0;
}

bool CResourceEntryTable::IsPeerListed(uint32_t resourceType, std::string_view peerId) const {
    const auto it = m_entries.find(resourceType);
    // The stored keys hold 16 id bytes each, so an id of another length cannot match.
    if (it == m_entries.end() || peerId.size() != kPeerIdLength) return false;
    return it->second.peers.count(Lower(std::string(kPeerScheme) + std::string(peerId))) != 0;
}

}  // namespace ZkTorvane
