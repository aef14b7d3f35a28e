/*
 * Checks CollectMemberResourceRecords against the test engine, once with a buffer that has to grow
 * and once with a count above the cap. Both tests follow the request handle as well, since it
 * shows whether the caller should poll again.
 */
#include "task/resource/MemberResourceRecords.h"

#include <cstring>

#include "task/resource/ResourceTestSupport.h"

namespace ZkTorvane {
namespace {

using MemberResourceRecordsTest = EngineTaskTest;

TEST_F(MemberResourceRecordsTest, GrowsOnceToTheNeededCountAndEndsTheRequest) {
    te_handle added = TE_NO_HANDLE;
    for (const char16_t* url : {u"http://s/1", u"http://s/2", u"http://s/3"}) {
        ASSERT_EQ(SubmitServer(url, &added), 0);
        Engine().release_opt_result(added);
    }
    CEngineHandle request;
    std::vector<te_member_resource_record> records;
    EXPECT_EQ(CollectMemberResourceRecords(&request, 0, &records), MemberRecordsAnswer::None);
    ASSERT_EQ(Engine().submit_get_member_res_info_opt(m_task, 0, 8, request.Put()), 0);
    // A pending answer leaves the handle held, so the same request can be asked again below.
    EXPECT_EQ(CollectMemberResourceRecords(&request, 1, &records), MemberRecordsAnswer::Pending);
    EXPECT_TRUE(request.IsHeld());
    // Room for 1 is too small for three servers, so this one call asks the engine twice.
    ASSERT_EQ(CollectMemberResourceRecords(&request, 1, &records), MemberRecordsAnswer::Answered);
    EXPECT_FALSE(request.IsHeld());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(std::string(records[2].resource_id, records[2].resource_id_length), "http://s/3");
}

TEST_F(MemberResourceRecordsTest, AnEngineCountBeyondTheCapReadsNothing) {
    // The engine claims more records than any file has; the request ends without them.
    std::vector<te_member_resource_record> many(kMaxMemberResourceRecords + 1);
    m_control.te_ctl_set_answer_bytes("query_get_member_res_info_result", many.data(),
                                      uint32_t(many.size() * sizeof many[0]));
    // Without pending polls the first call reaches the size check at once.
    m_control.te_ctl_set_default_pending_polls(0);
    CEngineHandle request;
    ASSERT_EQ(Engine().submit_get_member_res_info_opt(m_task, 0, 8, request.Put()), 0);
    std::vector<te_member_resource_record> records(2);
    EXPECT_EQ(CollectMemberResourceRecords(&request, 2, &records), MemberRecordsAnswer::Failed);
    // The two records passed in are still there, as a failed collection does not touch them.
    EXPECT_EQ(records.size(), 2u);
    EXPECT_FALSE(request.IsHeld());
    // The first call offered room for 2 and the second for 1024, both short of 1025.
    EXPECT_EQ(Calls("query_get_member_res_info_result"), 2u);
}

}  // namespace
}  // namespace ZkTorvane
