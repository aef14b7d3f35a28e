/*
 * Runs the entry table against the engine under test: first how references and tracking keep an
 * entry alive, then what it lists after one server and one peer source were added. Sources go to
 * the engine first, then SubmitQueries asks and CollectAnswers is repeated until the answer is in;
 * counts and lookups reflect the sources only after that.
 */
#include "task/resource/ResourceEntryTable.h"

#include "task/resource/ResourceTestSupport.h"

namespace ZkTorvane {
namespace {

using ResourceEntryTableTest = EngineTaskTest;

TEST_F(ResourceEntryTableTest, EntriesLiveWhileReferencedOrTracked) {
    CResourceEntryTable table;
    uint32_t count = 0;
    EXPECT_EQ(table.GetResourceCount(8, &count), E_FAIL);
    EXPECT_EQ(table.GetResourceCount(8, nullptr), E_INVALIDARG);
    table.AddReference(8);
    table.AddReference(8);
    table.Track(8, true);
    // Two references less five stop at 0, not -3; the entry stays because the type is still
    // tracked.
    table.DropReferences(8, 5);
    ASSERT_EQ(table.GetResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 0u);
    table.Track(8, false);
    EXPECT_FALSE(table.HasEntry(8));
    // Untracking a type that has no entry must not create one.
    table.Track(9, false);
    EXPECT_FALSE(table.HasEntry(9));
}

TEST_F(ResourceEntryTableTest, ListsWhatTheEngineAnswersPerType) {
    te_handle added = TE_NO_HANDLE;
    // Added in mixed case and looked up in lower case below, so a match shows that case is
    // ignored.
    ASSERT_EQ(SubmitServer(u"HTTP://S/Movie", &added), 0);
    Engine().release_opt_result(added);
    const uint8_t peer[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                              'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'};
    const std::u16string ip = u"10.0.0.1";
    ASSERT_EQ(Engine().submit_add_peer_resource_opt(
                  m_task, 0, peer, 16, ip.data(), uint32_t(ip.size()), 1, 2, 0, 0, 8, 0, 0, &added),
              0);
    Engine().release_opt_result(added);

    CResourceEntryTable table;
    table.AddReference(8);
    table.Track(7, true);
    table.SubmitQueries(m_task, 0, true);  // the tracked type without sources is not asked
    EXPECT_EQ(Calls("submit_get_member_res_info_opt"), 1u);
    table.CollectAnswers(true);  // pending
    table.CollectAnswers(true);
    uint32_t count = 0;
    ASSERT_EQ(table.GetResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(table.IsServerListed(8, "http://s/movie"));
    EXPECT_FALSE(table.IsServerListed(8, "http://s/movie2"));
    EXPECT_FALSE(table.IsServerListed(7, "http://s/movie"));
    EXPECT_TRUE(table.IsPeerListed(8, "ABCDEFGHIJKLMNOP"));
    EXPECT_FALSE(table.IsPeerListed(8, "ABCDEFGHIJKLMNOQ"));
    ASSERT_NE(table.GetRecord(8, 1), nullptr);
    EXPECT_EQ(table.GetRecord(8, 2), nullptr);

    // Restarting asks every entry; removing the entries gives their handles back.
    table.SubmitQueries(m_task, 0, false);
    // One query from before plus one for each of the two entries, 8 and 7, makes 3.
    EXPECT_EQ(Calls("submit_get_member_res_info_opt"), 3u);
    table.DropReferences(8, 1);
    table.Track(7, false);
    EXPECT_FALSE(table.HasEntry(8));
}

}  // namespace
}  // namespace ZkTorvane
