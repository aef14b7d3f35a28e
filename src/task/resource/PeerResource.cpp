/*
 * Adds a peer source to an engine task, recognises it in the engine's list and takes it back. Two
 * independent flags, remote task id and upload type, select one of four submit calls. The discard
 * depends on the remote flag alone, so that flag should be the same at TakeBack as it was at
 * submission.
 */
#include "task/resource/PeerResource.h"

#include <string_view>

namespace ZkTorvane {

os::ComPtr<COfflinePeerResource> COfflinePeerResource::Create() {
    return os::ComObject<COfflinePeerResource>::Create();
}

// The id is raw bytes and may contain zeros, so its length is passed along instead of relying on a
// terminator.
bool COfflinePeerResource::IsListed(const CResourceEntryTable& entries) const {
    return m_hasPeerId &&
           entries.IsPeerListed(
               m_resourceType,
               std::string_view(reinterpret_cast<const char*>(m_peerId.data()), kPeerIdSize));
}

void COfflinePeerResource::TakeBack(int32_t engineTask, uint32_t fileIndex) {
    if (m_flags & kRemoteTaskIdSet) {
        // The 64-bit remote id travels as two halves, low first: 0x500000007 becomes 7 and 5.
        CallEngine<&EngineFunctionTable::discard_no_gcid_peer_resource>(
            engineTask, fileIndex, uint32_t(m_remoteTaskId), uint32_t(m_remoteTaskId >> 32),
            m_peerId.data(), uint32_t(kPeerIdSize));
    } else {
        CallEngine<&EngineFunctionTable::discard_peer_resource>(
            engineTask, fileIndex, m_peerId.data(), uint32_t(kPeerIdSize));
    }
}

int32_t COfflinePeerResource::SubmitTo(int32_t engineTask, uint32_t fileIndex, te_handle* handle) {
    // Without a peer id the engine has nothing to list it under.
    if (!m_hasPeerId) return TE_ERROR_GENERIC;
    const uint8_t* id = m_peerId.data();
    const uint32_t idSize = uint32_t(kPeerIdSize);
    const uint32_t ipLength = uint32_t(m_ip.size());
    // Only the low byte is sent, so a level of 0x1FF arrives as 255.
    const uint32_t level = m_resourceLevel & 0xFF;
    const uint32_t priority = m_resourcePriority & 0xFF;
    const uint32_t remoteLow = uint32_t(m_remoteTaskId);
    const uint32_t remoteHigh = uint32_t(m_remoteTaskId >> 32);
    const uint32_t authLength = uint32_t(m_authentication.size());
    const bool remote = m_flags & kRemoteTaskIdSet;
    const bool upload = m_flags & kUploadSet;
    // Must be tested before the single flags: either branch below would also accept this case and
    // lose the upload type or the remote id.
    if (remote && upload) {
        return CallEngine<&EngineFunctionTable::submit_add_no_gcid_peer_resource1_opt>(
            engineTask, fileIndex, id, idSize, m_ip.c_str(), ipLength, m_tcpPort, m_udpPort,
            m_ability, m_resourceOrigin, m_uploadResourceType, m_resourceType, level, priority,
            remoteLow, remoteHigh, m_authentication.c_str(), authLength, handle);
    }
    // The authentication is sent only together with the upload type, so this call leaves it out.
    if (remote) {
        return CallEngine<&EngineFunctionTable::submit_add_no_gcid_peer_resource_opt>(
            engineTask, fileIndex, id, idSize, m_ip.c_str(), ipLength, m_tcpPort, m_udpPort,
            m_ability, m_resourceOrigin, m_resourceType, level, priority, remoteLow, remoteHigh,
            handle);
    }
    // The remote flag is clear from here on, so no remote id is passed.
    if (upload) {
        return CallEngine<&EngineFunctionTable::submit_add_peer_resource1_opt>(
            engineTask, fileIndex, id, idSize, m_ip.c_str(), ipLength, m_tcpPort, m_udpPort,
            m_ability, m_resourceOrigin, m_uploadResourceType, m_resourceType, level, priority,
            m_authentication.c_str(), authLength, handle);
    }
    return CallEngine<&EngineFunctionTable::submit_add_peer_resource_opt>(
        engineTask, fileIndex, id, idSize, m_ip.c_str(), ipLength, m_tcpPort, m_udpPort, m_ability,
        m_resourceOrigin, m_resourceType, level, priority, handle);
}

}  // namespace ZkTorvane
