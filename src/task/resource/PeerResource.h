// COfflinePeerResource: a peer source a script adds to a file's engine task,
// identified by its 16-byte peer id. Which engine submit it takes depends on the
// optional parts of the peer information (remote task id; upload resource type
// with authentication). The engine lists it under "peer://" and the id bytes.
// Interface thread; see CSourceResourceT for ownership.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/resource/SourceResource.h"
#include "task/vip/VipPeerInfo.h"

namespace ZkTorvane {

class COfflinePeerResource : public CSourceResourceT<CVipPeerInfo> {
public:
    // Null when it cannot be made. Interface thread.
    static os::ComPtr<COfflinePeerResource> Create();

    // Copies source (CVipPeerInfo::CopyFrom). Interface thread.
    void Fill(IVipPeerInfo* source) { CopyFrom(source); }
    uint32_t GetType() const override { return m_resourceType; }
    // discard_peer_resource, or discard_no_gcid_peer_resource when the remote
    // task id is set.
    void TakeBack(int32_t engineTask, uint32_t fileIndex) override;

protected:
    COfflinePeerResource() = default;
    ~COfflinePeerResource() override = default;
    bool IsListed(const CResourceEntryTable& entries) const override;
    // The submit_add_*peer_resource*_opt of the parts that are set; level and
    // priority go as their low 8 bits.
    int32_t SubmitTo(int32_t engineTask, uint32_t fileIndex, te_handle* handle) override;
};

}  // namespace ZkTorvane
