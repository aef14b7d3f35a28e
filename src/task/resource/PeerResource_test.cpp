/*
 * Runs a peer source through its life for each combination of the two optional parts: fill,
 * submit, find it listed, discard. Engine calls are counted by name, which shows both that the
 * right one was chosen and that a listed peer is not submitted again.
 */
#include "task/resource/PeerResource.h"

#include <string>

#include "task/resource/ResourceTestSupport.h"

namespace ZkTorvane {
namespace {

// Capital letters are included so that finding the peer also depends on the table folding case on
// both sides.
constexpr uint8_t kPeer[16] = {'P', 'E', 'E', 'R', '0', '1', '2', '3',
                               '4', '5', '6', '7', '8', '9', 'a', 'b'};

using PeerResourceTest = EngineTaskTest;

TEST_F(PeerResourceTest, TheSetPartsChooseTheSubmitAndTheDiscard) {
    struct Case {
        bool remote;
        bool upload;
        const char* submit;
        const char* discard;
    } cases[] = {
        {false, false, "submit_add_peer_resource_opt", "discard_peer_resource"},
        {false, true, "submit_add_peer_resource1_opt", "discard_peer_resource"},
        {true, false, "submit_add_no_gcid_peer_resource_opt", "discard_no_gcid_peer_resource"},
        {true, true, "submit_add_no_gcid_peer_resource1_opt", "discard_no_gcid_peer_resource"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submit);
        os::ComPtr<CVipPeerInfo> info = CVipPeerInfo::Create();
        ASSERT_EQ(info->SetPeerId(kPeer), S_OK);
        ASSERT_EQ(info->SetIp(u"10.1.2.3"), S_OK);
        ASSERT_EQ(info->SetResourceType(4), S_OK);
        // Wider than a byte on purpose: the call should show 255, after resource type 4 and before
        // the unset priority 0.
        ASSERT_EQ(info->SetResourceLevel(0x1FF), S_OK);
        if (c.remote) {
            ASSERT_EQ(info->SetRemoteTaskId(0x500000007ull), S_OK);
        }
        if (c.upload) {
            ASSERT_EQ(info->SetUploadResourceTypeAndAuthentication(3, u"auth"), S_OK);
        }
        os::ComPtr<COfflinePeerResource> resource = COfflinePeerResource::Create();
        resource->Fill(info.Get());
        const uint32_t before = Calls(c.submit);
        // The table starts empty, so the peer is not listed and the first Resend has to submit.
        CResourceEntryTable table;
        resource->Resend(table, m_task, 1);
        EXPECT_EQ(Calls(c.submit), before + 1);
        char call[512] = {};
        m_control.te_ctl_last_call(c.submit, call, sizeof call);
        // Level and priority go as their low 8 bits; the remote id as low, high.
        EXPECT_NE(std::string(call).find(",4,255,0,"), std::string::npos) << call;
        if (c.remote) {
            EXPECT_NE(std::string(call).find(",7,5,"), std::string::npos) << call;
        }

        // Listed under "peer://" and the id once accepted.
        table.AddReference(4);
        // The reference added above is what lets this query go out, as entries without one are
        // skipped.
        table.SubmitQueries(m_task, 1, true);
        resource->Resend(table, m_task, 1);
        resource->Resend(table, m_task, 1);
        // Collected twice because the first poll may still be pending.
        table.CollectAnswers(true);
        table.CollectAnswers(true);
        // The table now lists the peer, so the submit count must stay where it was.
        resource->Resend(table, m_task, 1);
        EXPECT_EQ(Calls(c.submit), before + 1);

        const uint32_t discards = Calls(c.discard);
        resource->TakeBack(m_task, 1);
        EXPECT_EQ(Calls(c.discard), discards + 1);
    }
}

}  // namespace
}  // namespace ZkTorvane
