// The member resources the engine lists for a file, per resource type: each entry
// holds its outstanding member-resource query, the records of the engine's last
// answer, whether the interface tracks the type, and how many added sources have
// the type. An entry lives while it has references or is tracked; its query
// handle is given back when the entry goes. The listed checks are lookups, so a
// poll over n sources costs linear time. Interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/EngineHandle.h"
#include "platform/base/Result.h"
#include "platform/com/Com.h"
#include "task/verify/ResourceStatusDetail.h"

namespace ZkTorvane {

class CResourceEntryTable {
public:
    void AddReference(uint32_t resourceType);
    // Lowers the count (not below 0); an untracked entry without references goes.
    void DropReferences(uint32_t resourceType, int32_t count);
    // Tracking creates the entry; untracking removes it when it has no references.
    void Track(uint32_t resourceType, bool track);
    bool HasEntry(uint32_t resourceType) const { return m_entries.count(resourceType) != 0; }
    // E_INVALIDARG for null; E_FAIL without an entry; else the number of records.
    HRESULT GetResourceCount(uint32_t resourceType, uint32_t* pCount) const;
    // The record of one listed resource; null past the count or without an entry.
    const te_member_resource_record* GetRecord(uint32_t resourceType, uint32_t index) const;
    // The status detail of one listed resource with a reference: E_INVALIDARG
    // unless ppDetail is non-null and points to null; E_FAIL without an entry (or
    // when the details cannot be made); kIndexOutOfRange at or past the count.
    // An entry makes its details when first asked, and from then on every answer
    // refills them, so a poll of sources nobody looks at builds none.
    HRESULT GetResourceStatusDetail(uint32_t resourceType, uint32_t index,
                                    IResourceStatusDetail** ppDetail);

    // Collects the answers of the entries (with references only, or all), then
    // submits the next query of each that has none outstanding.
    void CollectAnswers(bool referencedOnly);
    void SubmitQueries(int32_t engineTask, uint32_t fileIndex, bool referencedOnly);

    // A server resource is listed under its URL (code page 936), a peer resource
    // under "peer://" and its 16 id bytes; both compared without regard to case.
    bool IsServerListed(uint32_t resourceType, std::string_view url) const;
    bool IsPeerListed(uint32_t resourceType, std::string_view peerId) const;

private:
    struct Entry {
        CEngineHandle request;
        std::vector<te_member_resource_record> records;
        // Once shown: one detail per record, refilled in place by every answer.
        std::vector<os::ComPtr<CResourceStatusDetail>> details;
        bool detailsShown = false;
        // Lower-case resource ids of the records, and the "peer://" + 16 prefixes.
        std::unordered_set<std::string> ids;
        std::unordered_set<std::string> peers;
        bool tracked = false;
        int32_t references = 0;
    };
    // Takes an answer's records: shown details are refilled (new places get new
    // objects) and the ids indexed. False, and the entry unchanged, when a detail
    // cannot be made: the answer is dropped and the next poll asks again.
    static bool TakeRecords(Entry* entry, std::vector<te_member_resource_record> records);
    // The entry's details, made to match records. False (none changed) when one
    // cannot be made.
    static bool FillDetails(Entry* entry, const std::vector<te_member_resource_record>& records);
    static void Index(Entry* entry);
    void RemoveWhenUnused(std::map<uint32_t, Entry>::iterator it);

    std::map<uint32_t, Entry> m_entries;
};

}  // namespace ZkTorvane
