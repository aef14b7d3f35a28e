// The member resources of an engine task: added by the submits, listed per
// resource type by query_get_member_res_info_result, taken off by the removals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace {

// Checks the list of members that a task keeps, on one task made anew in SetUp. AddServer puts
// members in through a submit, Listed reads them back through a submit, one query and a release,
// and the tests compare the ids before and after removals. Both helpers rely on the pending polls
// being set to 0 and release the handles they get, since TearDown expects none to be left.
class MembersTest : public te_test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // looked for before the engine is used.
        if (HasFatalFailure()) return;
        te_ctl_set_default_pending_polls(0);
        m_task = NewP2spTask(u"http://host/a.bin", u"/d/", u"a.bin", 936);
        ASSERT_NE(m_task, TE_NO_ENGINE_TASK);
    }
    void TearDown() override { EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u); }

    te_result AddServer(const std::u16string& url, uint32_t type) {
        te_handle h = TE_NO_HANDLE;
        const te_result r = submit_add_server_resource_ex_u_opt(
            m_task, url.data(), uint32_t(url.size()), nullptr, 0, nullptr, 0, 0, type, &h);
        // The handle is released without a query: the member is in the list as soon as the submit
        // is accepted. A refused submit holds no handle.
        if (r == TE_OK) release_opt_result(h);
        return r;
    }
    // The ids listed for a type, or the answer when it is not 0.
    std::vector<std::string> Listed(uint32_t type, uint32_t room = 8, te_result* answer = nullptr) {
        te_handle h = TE_NO_HANDLE;
        EXPECT_EQ(submit_get_member_res_info_opt(m_task, 0, type, &h), TE_OK);
        std::vector<te_member_resource_record> records(room);
        // Goes in as the room in records and comes back as the number of members.
        uint32_t count = room;
        const te_result r = query_get_member_res_info_result(h, &count, records.data());
        release_opt_result(h);
        if (answer) *answer = r;
        std::vector<std::string> ids;
        // When the room is too small the count is the number needed, so the result has that many
        // empty strings. Any other failure gives an empty list.
        if (r == TE_OK || r == TE_ERROR_BUFFER_TOO_SMALL) ids.resize(count);
        for (uint32_t i = 0; r == TE_OK && i < count; ++i) {
            EXPECT_EQ(records[i].resource_type, type);
            ids[i].assign(records[i].resource_id, records[i].resource_id_length);
        }
        return ids;
    }

    te_task_id m_task = TE_NO_ENGINE_TASK;
};

TEST_F(MembersTest, SubmitsAddPerTypeAndRemovalsTakeOff) {
    ASSERT_EQ(AddServer(u"http://a/x", 8), TE_OK);
    ASSERT_EQ(AddServer(u"http://a/x", 8), TE_OK);  // the same member once
    ASSERT_EQ(AddServer(u"http://b/y", 9), TE_OK);
    const uint8_t peer[16] = {'P', 'E', 'E', 'R', '0', '1', '2', '3',
                              '4', '5', '6', '7', '8', '9', 'A', 'B'};
    const std::u16string ip = u"10.0.0.1";
    te_handle h = TE_NO_HANDLE;
    // The 8 among the arguments is the resource type, so the peer is listed with the first server
    // and after it.
    ASSERT_EQ(submit_add_peer_resource_opt(m_task, 0, peer, 16, ip.data(), uint32_t(ip.size()), 1,
                                           2, 0, 0, 8, 0, 0, &h),
              TE_OK);
    release_opt_result(h);
    EXPECT_EQ(Listed(8), (std::vector<std::string>{"http://a/x", "peer://PEER0123456789AB"}));
    EXPECT_EQ(Listed(9), (std::vector<std::string>{"http://b/y"}));

    const std::u16string url = u"http://a/x";
    EXPECT_EQ(remove_server_resource_ex_u(m_task, url.data(), uint32_t(url.size()), 0, 8), TE_OK);
    EXPECT_EQ(discard_peer_resource(m_task, 0, peer, 16), TE_OK);
    EXPECT_TRUE(Listed(8).empty());
}

TEST_F(MembersTest, ShortRoomAnswersTheNeededCountAndRefusalsAddNothing) {
    ASSERT_EQ(AddServer(u"http://a/1", 8), TE_OK);
    ASSERT_EQ(AddServer(u"http://a/2", 8), TE_OK);
    te_result answer = TE_OK;
    // Two members with room for one: the answer is an error, yet the count says 2, so a caller can
    // come back with enough room.
    EXPECT_EQ(Listed(8, 1, &answer).size(), 2u);
    EXPECT_EQ(answer, TE_ERROR_BUFFER_TOO_SMALL);
    te_ctl_push_result("submit_add_server_resource_ex_u_opt", TE_ERROR_REFUSED);
    EXPECT_EQ(AddServer(u"http://a/3", 8), TE_ERROR_REFUSED);
    EXPECT_EQ(Listed(8).size(), 2u);
}

TEST_F(MembersTest, ADeletedTaskHasNone) {
    ASSERT_EQ(AddServer(u"http://a/1", 8), TE_OK);
    te_handle h = TE_NO_HANDLE;
    // Submitted while the task still exists. The deletion comes before the query, which still
    // succeeds but finds no members.
    ASSERT_EQ(submit_get_member_res_info_opt(m_task, 0, 8, &h), TE_OK);
    ASSERT_EQ(delete_task(m_task), TE_OK);
    // Starts at 4, so the 0 checked below must have been written by the query.
    uint32_t count = 4;
    te_member_resource_record records[4];
    EXPECT_EQ(query_get_member_res_info_result(h, &count, records), TE_OK);
    EXPECT_EQ(count, 0u);
    release_opt_result(h);
}

}  // namespace
