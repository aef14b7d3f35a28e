/*
 * Checks which paths the eD2k remover derives and what it deletes, collects or leaves alone. Each
 * test fills a remover from Fields() or from a hand-built row, and most then run DeleteFiles with
 * a mode and compare the result, the engine calls recorded by the fixture and the files in its
 * directory.
 */
#include "family/emule/EmuleTaskFileRemover.h"

#include <gmock/gmock.h>

#include "family/helper/RemoverTestSupport.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EmuleTaskFileRemoverTest : public RemoverTestBase {
protected:
    // The hash bytes match the hash in the link, and the save path ends with a slash, as
    // DataFileTarget's input here.
    EmuleRemovalFields Fields() {
        EmuleRemovalFields f;
        f.savePath = Dir() + u"/";
        f.name = u"a.avi";
        f.ed2kLink = u"ed2k://|file|a.avi|10|00112233445566778899AABBCCDDEEFF|/";
        f.fileHash = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        return f;
    }
};

TEST_F(EmuleTaskFileRemoverTest, ConfigurationFolderFallsBackToHelperThenSavePath) {
    EmuleRemovalFields fields = Fields();
    // One character is below the minimum of two, so this folder is treated as missing.
    fields.configFolder = u"c";
    fields.helperConfigFolder = u"/helper/cfg";
    CEmuleTaskFileRemover remover(5, 0);
    remover.FillFromTask(fields);
    EXPECT_EQ(u"/helper/cfg", remover.GetConfigFolder());
    EXPECT_EQ(u"00112233445566778899AABBCCDDEEFF.cfg", remover.GetConfigFileName());

    // configFolder is still "c", so with the helper's path gone too only the save path is left.
    fields.helperConfigFolder.clear();
    CEmuleTaskFileRemover second(5, 0);
    second.FillFromTask(fields);
    EXPECT_EQ(fields.savePath, second.GetConfigFolder());
}

TEST_F(EmuleTaskFileRemoverTest, RowWithoutHashLeavesNoConfigurationFileName) {
    CEmuleTaskFileRemover remover(5, 0);
    // Reading starts at column 1, past the leading number. The null in the hash column gives no 16
    // bytes and therefore no ".cfg" name.
    remover.FillFromRow(StatementId::kSelectEmuleFileRow,
                        Row({I(1), T(Dir()), T(u"a"), T(u"ed2k://x"), T(u"/cfg"), N()}), 1);
    EXPECT_EQ(u"/cfg", remover.GetConfigFolder());
    EXPECT_TRUE(remover.GetConfigFileName().empty());
}

TEST_F(EmuleTaskFileRemoverTest, ModeZeroAsksTheEngineWithABlankName) {
    CEmuleTaskFileRemover remover(5, 0);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(0);
    // Mode 0 is handled before the status is looked at and passes a single space in place of the
    // task's name.
    EXPECT_THAT(LastCall("delete_emule_temp_files_u"), HasSubstr(",\" \")"));
    EXPECT_EQ(1u, remover.GetResult());
}

TEST_F(EmuleTaskFileRemoverTest, DeferredUnfinishedCollectsTheTemporaryFile) {
    CEmuleTaskFileRemover remover(7, 1);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(1);
    // The temporary file's name is the task's name with ".emule.vd" added; it is collected for
    // later, not deleted here.
    EXPECT_THAT(Paths(remover.GetCollectedTargets()), ElementsAre(At(u"a.avi.emule.vd")));
}

TEST_F(EmuleTaskFileRemoverTest, CompletedFileIsDeletedAndAReportModeDoesNotWait) {
    MakeFile(At(u"a.avi"));
    CEmuleTaskFileRemover reporter(8, 0);
    reporter.FillFromTask(Fields());
    // Mode 2 never deletes: the file stays, and the remover must not wait for it.
    reporter.DeleteFiles(2);
    // The file is still there after the single attempt, so the result is 0.
    EXPECT_EQ(0u, reporter.GetResult());
    EXPECT_TRUE(Exists(At(u"a.avi")));

    CEmuleTaskFileRemover remover(8, 0);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(1);
    EXPECT_FALSE(Exists(At(u"a.avi")));
    // The count covers both removers: the hub is told before the delete is tried, so the reporter
    // that left the file counts too.
    EXPECT_EQ(2u, Calls("notify_hub_deleted_u"));
    EXPECT_EQ(1u, remover.GetResult());
}

TEST_F(EmuleTaskFileRemoverTest, FailedEngineDeleteFailsTheResult) {
    // The -1 makes the result 0, and although this remover is deferred, collecting requires a
    // result of 1, so the list stays empty.
    m_control.te_ctl_push_result("delete_emule_temp_files_u", -1);
    CEmuleTaskFileRemover remover(5, 1);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(1);
    EXPECT_EQ(0u, remover.GetResult());
    EXPECT_TRUE(remover.GetCollectedTargets().empty());
}

// As for P2SP: a task refused for files in its place that it never made leaves
// them; once it made its own, the engine deletes them.
TEST_F(EmuleTaskFileRemoverTest, FilesHoldingARefusedTasksPlaceStay) {
    for (const int64_t fileCreated : {0, 1}) {
        SCOPED_TRACE(fileCreated);
        // The call count runs on across both rounds, so each round compares the difference.
        const uint32_t before = Calls("delete_emule_temp_files_u");
        CEmuleTaskFileRemover remover(TS_Failed, 0);
        remover.FillFromRow(StatementId::kSelectEmuleFileRow,
                            Row({I(1), T(Dir() + u"/"), T(u"a.avi"), T(u"ed2k://x"), T(u"/cfg"),
                                 N(), I(kFailurePathTaken), I(fileCreated)}),
                            1);
        remover.DeleteFiles(1);
        // With fileCreated 0 the place belongs to others and DeleteFiles returns before the engine
        // call, a difference of 0; with 1 the engine is called once.
        EXPECT_EQ(Calls("delete_emule_temp_files_u") - before, uint32_t(fileCreated));
        // Leaving the files of others in place counts as success, not as a failed removal.
        EXPECT_EQ(1u, remover.GetResult());
    }
}

}  // namespace
}  // namespace ZkTorvane
