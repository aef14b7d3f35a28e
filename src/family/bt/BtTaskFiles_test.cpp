/*
 * Runs DeleteBtTaskFiles against real folders and scripted engine lists, and checks its answer for
 * each mix of files that go and files that stay. Each case builds its own tree, scripts the data
 * and configuration lists, makes the call, then checks that no list is left alive and resets the
 * control for the next case.
 */
#include "family/bt/BtTaskFiles.h"

#include "family/helper/RemoverTestSupport.h"
#include "foundation/FileDeletion.h"

namespace ZkTorvane {
namespace {

class BtTaskFilesTest : public RemoverTestBase {};

// The answer tells what stayed: only data files, or something the task's
// next download would trip over (a configuration file, the torrent).
TEST_F(BtTaskFilesTest, AnswerSaysWhatStayed) {
    using zk::win32::kDeleteFile;
    using zk::win32::kDeleteNothing;
    // Under this mode the expected answers count the file as remaining: S_FALSE for data, E_FAIL
    // for a configuration file or the torrent.
    constexpr int kReportOnly = 2;
    struct Case {
        const char* name;
        bool listsConfiguration;
        int dataMode;
        int seedMode;
        HRESULT answer;
    } cases[] = {
        {"everything goes", true, kDeleteFile, kDeleteFile, S_OK},
        {"a data file stays", false, kReportOnly, kDeleteNothing, S_FALSE},
        {"a configuration file stays", true, kReportOnly, kDeleteNothing, E_FAIL},
        {"the torrent stays", false, kDeleteFile, kReportOnly, E_FAIL},
    };
    // Cases use folders a, b, c and d in turn, so files left by one can't affect the next.
    char16_t folder = u'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string root = At(std::u16string(1, folder++));
        const std::u16string save = root + u"/save";
        const std::u16string data = save + u"/T";
        const std::u16string seed = root + u"/t.torrent";
        MakeFolder(root);
        MakeFolder(save);
        MakeFolder(data);
        MakeFile(data + u"/a");
        MakeFile(seed);
        MakeFile(data + u"/T.cfg");
        ScriptList("get_bt_data_file_list_u", {{data, u"a"}});
        ScriptList("get_bt_cfg_file_list_u", c.listsConfiguration
                                                 ? std::vector<Entry>{{data, u"T.cfg"}}
                                                 : std::vector<Entry>{});
        EXPECT_EQ(DeleteBtTaskFiles(save + u"/", u"T", seed, c.dataMode, c.seedMode), c.answer);
        EXPECT_EQ(LiveLists(), 0u);
        ASSERT_TRUE(m_control.ResetInitialised());
    }
}

}  // namespace
}  // namespace ZkTorvane
