// The member resources of an engine task: the server and peer sources the kernel
// added to it (submit_add_*), until they are taken off (remove_server_resource_ex_u,
// discard_*peer_resource) or the task goes. query_get_member_res_info_result
// answers them per resource type as 2084-byte member-resource records. REQUIRES
// the engine's lock wherever a Task is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer_engine.h"

namespace te {

struct MemberResource {
    uint32_t fileIndex = 0;
    uint32_t resourceType = 0;
    // The id the records carry: a server's URL in code page 936, or "peer://"
    // followed by the 16 peer id bytes.
    std::string id;
};

// The id of a server resource and of a peer resource.
std::string ServerMemberId(const te_char* url, uint32_t length);
std::string PeerMemberId(const uint8_t* peerId);

// Adds a member, or leaves the one with the same file, type and id.
void AddMember(std::vector<MemberResource>* members, MemberResource member);
// Takes off the members of this file whose id matches (and type, unless anyType).
void RemoveMembers(std::vector<MemberResource>* members, uint32_t fileIndex, std::string_view id,
                   uint32_t resourceType, bool anyType);
// Fills records with the members of this file and type, as WriteEntries does:
// TE_ERROR_BUFFER_TOO_SMALL with the needed count in *count when they don't fit.
te_result WriteMemberRecords(const std::vector<MemberResource>& members, uint32_t fileIndex,
                             uint32_t resourceType, uint32_t* count,
                             te_member_resource_record* records);

}  // namespace te
