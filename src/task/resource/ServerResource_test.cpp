/*
 * Follows server sources through submission, acceptance, listing, removal and resending, and reads
 * back what reached the engine. Each test copies a CVipServerInfo into a resource with Fill and
 * calls Resend by hand in place of the refresh pass. Acceptance and listing are learned
 * separately: Resend collects the submit's answer, while the table must be queried through List.
 */
#include "task/resource/ServerResource.h"

#include <cstring>
#include <string>

#include "task/resource/ResourceTestSupport.h"

namespace ZkTorvane {
namespace {

class ServerResourceTest : public EngineTaskTest {
protected:
    std::string LastCall(const char* function) {
        char buffer[512] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    // Collects one answer of the engine's member list of type 8 into the table.
    void List(CResourceEntryTable* table) {
        // Asks only for entries with references, so the caller must have added one for type 8.
        table->SubmitQueries(m_task, 0, true);
        table->CollectAnswers(true);  // pending
        table->CollectAnswers(true);
    }
    std::string Task() { return std::to_string(m_task); }
};

TEST_F(ServerResourceTest, AnOfflineServerGoesWithItsRecordUntilListedAndComesOffAgain) {
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    ASSERT_EQ(info->SetUrl(u"http://Mirror/a.bin"), S_OK);
    ASSERT_EQ(info->SetCookie(u"secret"), S_OK);
    ASSERT_EQ(info->SetResourceType(8), S_OK);
    os::ComPtr<COfflineServerResource> resource = COfflineServerResource::Create();
    resource->Fill(info.Get());
    EXPECT_EQ(resource->GetType(), 8u);

    CResourceEntryTable table;
    table.AddReference(8);
    // Nothing is accepted yet, so this first call submits.
    resource->Resend(table, m_task, 0);
    te_vip_server_record record{};
    ASSERT_EQ(m_control.te_ctl_last_record("submit_add_server_resource_extendable_u_opt", &record,
                                           sizeof record),
              sizeof record);
    // Just the three fields set on info have their bits; the reference URL was never set.
    EXPECT_EQ(record.mask, kVipServerUrl | kVipServerCookie | kVipServerResourceType);
    EXPECT_EQ(std::u16string(record.url, record.url_length), u"http://Mirror/a.bin");
    resource->Resend(table, m_task, 0);  // pending
    resource->Resend(table, m_task, 0);  // accepted
    EXPECT_TRUE(resource->Submission().IsAccepted());
    List(&table);
    resource->Resend(table, m_task, 0);  // accepted and listed: nothing sent
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 1u);

    resource->TakeBack(m_task, 0);
    EXPECT_EQ(LastCall("remove_server_resource_ex_u"),
              "remove_server_resource_ex_u(" + Task() + ",\"http://Mirror/a.bin\",0,8)");
    // The table keeps its old records until a new answer is taken, so the removal shows only after
    // asking again.
    List(&table);
    uint32_t count = 1;
    ASSERT_EQ(table.GetResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 0u);
    // No longer listed: the accepted source is sent again.
    resource->Resend(table, m_task, 0);
    // Resubmit cleared the accepted state and submitted at once, which makes the second call.
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 2u);
}

TEST_F(ServerResourceTest, AVipServerGoesAsItsTextsWithoutTheOnesNeverSet) {
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    ASSERT_EQ(info->SetUrl(u"http://vip/a"), S_OK);
    ASSERT_EQ(info->SetReferenceUrl(u"http://ref/"), S_OK);
    ASSERT_EQ(info->SetResourceType(16), S_OK);
    os::ComPtr<CVipServerResource> resource = CVipServerResource::Create();
    resource->Fill(info.Get());
    CResourceEntryTable table;
    // An empty table is enough: an unaccepted source is sent without being looked up.
    resource->Resend(table, m_task, 2);
    // The cookie was never set and arrives as null; 2 is the file index and 16 the resource type.
    EXPECT_EQ(LastCall("submit_add_server_resource_ex_u_opt"),
              "submit_add_server_resource_ex_u_opt(" + Task() +
                  ",\"http://vip/a\",\"http://ref/\",null,2,16,ptr)");
}

}  // namespace
}  // namespace ZkTorvane
