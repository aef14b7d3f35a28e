/*
 * Keeps a flat list of a task's sources, identified by file index, resource type and id together,
 * and copies a filtered part of it into caller-supplied records. The ids are byte strings built
 * here, so adding and removing match only when both sides built the id the same way.
 */
#include "Members.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Text.h"

namespace te {

std::string ServerMemberId(const te_char* url, uint32_t length) {
    if (!url) return {};
    return os::ToCodePage(936, std::u16string_view(url, length)).value_or(std::string());
}

std::string PeerMemberId(const uint8_t* peerId) {
    // The length is given explicitly because a peer id may hold zero bytes; the result is 23 bytes
    // long.
    return "peer://" + std::string(reinterpret_cast<const char*>(peerId), 16);
}

void AddMember(std::vector<MemberResource>* members, MemberResource member) {
    const bool known = std::any_of(members->begin(), members->end(), [&](const auto& m) {
        return m.fileIndex == member.fileIndex && m.resourceType == member.resourceType &&
               m.id == member.id;
    });
    if (!known) members->push_back(std::move(member));
}

void RemoveMembers(std::vector<MemberResource>* members, uint32_t fileIndex, std::string_view id,
                   uint32_t resourceType, bool anyType) {
    std::erase_if(*members, [&](const MemberResource& m) {
        return m.fileIndex == fileIndex && m.id == id &&
               (anyType || m.resourceType == resourceType);
    });
}

te_result WriteMemberRecords(const std::vector<MemberResource>& members, uint32_t fileIndex,
                             uint32_t resourceType, uint32_t* count,
                             te_member_resource_record* records) {
    if (!count) return TE_ERROR_GENERIC;
    std::vector<const MemberResource*> listed;
    for (const MemberResource& m : members) {
        if (m.fileIndex == fileIndex && m.resourceType == resourceType) listed.push_back(&m);
    }
    // This test comes before any record is written: with three matches and *count 2, the records
    // stay untouched and *count becomes 3.
    if (listed.size() > *count) {
        *count = uint32_t(listed.size());
        return TE_ERROR_BUFFER_TOO_SMALL;
    }
    // Null records pass when nothing matches, so a null pointer with *count 0 can ask for the
    // needed count.
    if (!listed.empty() && !records) return TE_ERROR_GENERIC;
    for (size_t i = 0; i < listed.size(); ++i) {
        te_member_resource_record& record = records[i];
        std::memset(&record, 0, sizeof record);
        const std::string& id = listed[i]->id;
        // An id longer than the record's field is cut to it; a shorter one is followed by the
        // zeros set above.
        record.resource_id_length = uint32_t(std::min(id.size(), sizeof record.resource_id));
        std::memcpy(record.resource_id, id.data(), record.resource_id_length);
        record.resource_type = resourceType;
    }
    *count = uint32_t(listed.size());
    return TE_OK;
}

}  // namespace te
