/*
 * Checks the peer object through its public methods: which fields decide identity, that optional
 * parts answer E_FAIL until stored, and that copying also clears optional parts the source lacks.
 * MakePeer supplies the peers that need a full identity, while a bare Create gives the unset
 * state.
 */
#include "task/vip/VipPeerInfo.h"

#include <string>

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

constexpr uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Peers made here agree in every field IsSamePeer compares, so the UDP port is the one difference
// a test starts with.
os::ComPtr<CVipPeerInfo> MakePeer(uint16_t udpPort) {
    os::ComPtr<CVipPeerInfo> peer = CVipPeerInfo::Create();
    EXPECT_EQ(peer->SetPeerId(kId), S_OK);
    EXPECT_EQ(peer->SetIp(u"10.0.0.1"), S_OK);
    EXPECT_EQ(peer->SetTcpPort(80), S_OK);
    EXPECT_EQ(peer->SetUdpPort(udpPort), S_OK);
    EXPECT_EQ(peer->SetResourceType(2), S_OK);
    return peer;
}

TEST(VipPeerInfoTest, PeersDifferingOnlyInTheUdpPortAreTheSame) {
    os::ComPtr<CVipPeerInfo> a = MakePeer(1);
    os::ComPtr<CVipPeerInfo> b = MakePeer(2);
    EXPECT_TRUE(a->IsSamePeer(*b));
    // Moving from port 80 to 81 changes a compared field, which alone must end the match.
    ASSERT_EQ(b->SetTcpPort(81), S_OK);
    EXPECT_FALSE(a->IsSamePeer(*b));
    EXPECT_TRUE(a->HasPeerId(kId));
    EXPECT_FALSE(CVipPeerInfo::Create()->HasPeerId(kId));
}

TEST(VipPeerInfoTest, OptionalPartsFailUntilSet) {
    os::ComPtr<CVipPeerInfo> peer = CVipPeerInfo::Create();
    uint64_t remote = 0;
    uint8_t id[16];
    EXPECT_EQ(peer->GetRemoteTaskId(&remote), E_FAIL);
    EXPECT_EQ(peer->GetPeerId(id), E_FAIL);
    uint32_t type = 0;
    // Has to start null, or the getter would answer E_INVALIDARG before it reaches the E_FAIL
    // check.
    os::BSTR authentication = nullptr;
    EXPECT_EQ(peer->GetUploadResourceTypeAndAuthentication(&type, &authentication), E_FAIL);
    // A null authentication still marks the pair as set, so the next call succeeds with type 5 and
    // a text of length 0.
    ASSERT_EQ(peer->SetUploadResourceTypeAndAuthentication(5, nullptr), S_OK);
    ASSERT_EQ(peer->GetUploadResourceTypeAndAuthentication(&type, &authentication), S_OK);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(os::SysStringLen(authentication), 0u);
    os::SysFreeString(authentication);
    EXPECT_EQ(peer->SetIp(nullptr), E_INVALIDARG);
}

TEST(VipPeerInfoTest, CopyFromTakesTheOptionalPartsOnlyWhenSet) {
    os::ComPtr<CVipPeerInfo> source = MakePeer(7);
    ASSERT_EQ(source->SetRemoteTaskId(42), S_OK);
    os::ComPtr<CVipPeerInfo> copy = CVipPeerInfo::Create();
    // Gives the copy an upload pair that the source does not have, to show that CopyFrom drops it
    // instead of leaving the old one readable.
    ASSERT_EQ(copy->SetUploadResourceTypeAndAuthentication(1, u"old"), S_OK);
    copy->CopyFrom(source.Get());
    EXPECT_TRUE(copy->IsSamePeer(*source));
    uint64_t remote = 0;
    ASSERT_EQ(copy->GetRemoteTaskId(&remote), S_OK);
    EXPECT_EQ(remote, 42u);
    uint32_t type = 0;
    os::BSTR authentication = nullptr;
    EXPECT_EQ(copy->GetUploadResourceTypeAndAuthentication(&type, &authentication), E_FAIL);
}

}  // namespace
}  // namespace ZkTorvane
