/*
 * Runs the remover against real files in a test folder and a recording engine double, then checks
 * three things: which engine calls were made, which files remain and what result or collected
 * targets came out. Each test fills the remover first, through a task's fields or a built row, and
 * calls DeleteFiles once per remover. The constructor's status and deferred arguments, together
 * with the mode, select the branch under test.
 */
#include "family/p2sp/P2spTaskFileRemover.h"

#include <gmock/gmock.h>

#include "family/helper/RemoverTestSupport.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// These two stand in for the URL test and ignore their argument. They matter only to tests that
// fill from a row, because FillFromTask takes isVodUrl from the fields.
int NoVod(const char16_t*) { return 0; }
int AllVod(const char16_t*) { return 1; }

class P2spTaskFileRemoverTest : public RemoverTestBase {
protected:
    // An unfinished download of 50 out of 200 bytes, so 25 percent. placeTakenByOthers and
    // fileCreated stay false, which means the file on disk isn't taken for a finished one unless a
    // test sets fileCreated.
    P2spRemovalFields Fields(const std::u16string& name = u"a.bin") {
        P2spRemovalFields f;
        f.savePath = Dir();
        f.name = name;
        f.url = u"http://x/a.bin";
        f.totalValidReceived = 50;
        f.resourceSize = 200;
        return f;
    }
};

TEST_F(P2spTaskFileRemoverTest, DeferredUnfinishedAsksEngineAndCollectsTemporaryFile) {
    MakeFile(At(u"a.bin"));
    CP2spTaskFileRemover remover(5, 1, NoVod);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(1);
    EXPECT_EQ(1u, Calls("delete_tempfile_u"));
    // 25 is 50 * 100 / 200. The 20 after the pointer is the id length passed even though these
    // fields hold no cid, and 200 is the resource size.
    EXPECT_THAT(LastCall("notify_del_uncomp_task_u"), HasSubstr(",25,ptr,20,200,"));
    EXPECT_THAT(Paths(remover.GetCollectedTargets()), ElementsAre(At(u"a.bin.vd")));
    // The data file stays because fileCreated is false: only the ".vd" path is collected.
    EXPECT_TRUE(Exists(At(u"a.bin")));
    EXPECT_EQ(1u, remover.GetResult());
}

// The report about an unfinished task comes before the mode 0 return, so it is sent even though
// the engine is never asked to delete.
TEST_F(P2spTaskFileRemoverTest, ModeZeroNotifiesAndDeletesNothing) {
    MakeFile(At(u"a.bin"));
    CP2spTaskFileRemover remover(7, 0, NoVod);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(0);
    EXPECT_EQ(1u, Calls("notify_del_uncomp_task_u"));
    EXPECT_EQ(0u, Calls("delete_tempfile_u"));
    EXPECT_TRUE(Exists(At(u"a.bin")));
}

// Unlike mode 0, these modes stop a deferred remover at ShouldRun, ahead of the report, so not
// even a notification goes out.
TEST_F(P2spTaskFileRemoverTest, DeferredModesThreeAndFourDoNothing) {
    for (int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        CP2spTaskFileRemover remover(5, 1, NoVod);
        remover.FillFromTask(Fields());
        remover.DeleteFiles(mode);
        EXPECT_EQ(0u, Calls("notify_del_uncomp_task_u"));
        EXPECT_TRUE(remover.GetCollectedTargets().empty());
    }
}

// Status 8 takes the succeeded branch: the hub call replaces the uncompleted report, and the
// received and total sizes play no part.
TEST_F(P2spTaskFileRemoverTest, SucceededTaskDeletesTheFileAndTellsTheHub) {
    MakeFile(At(u"a.bin"));
    CP2spTaskFileRemover remover(8, 0, NoVod);
    remover.FillFromTask(Fields());
    remover.DeleteFiles(1);
    EXPECT_FALSE(Exists(At(u"a.bin")));
    EXPECT_EQ(1u, Calls("notify_hub_deleted_u"));
    EXPECT_EQ(0u, Calls("notify_del_uncomp_task_u"));
    EXPECT_EQ(1u, remover.GetResult());
}

// DeleteNow bypasses the deferral for the file itself, while the ".vd" path is still collected for
// later.
TEST_F(P2spTaskFileRemoverTest, VideoOnDemandFileGoesAtOnceEvenWhenDeferred) {
    MakeFile(At(u"a.zv"));
    CP2spTaskFileRemover remover(5, 1, AllVod);
    P2spRemovalFields fields = Fields(u"a.zv");
    fields.isVodUrl = true;
    remover.FillFromTask(fields);
    remover.DeleteFiles(1);
    EXPECT_FALSE(Exists(At(u"a.zv")));
    EXPECT_THAT(Paths(remover.GetCollectedTargets()), ElementsAre(At(u"a.zv.vd")));
}

TEST_F(P2spTaskFileRemoverTest, AFailedTemporaryFileDeleteFailsAVideoOnDemandTaskToo) {
    // The file itself going must not hide the engine's files staying: a
    // redownload would then start over them.
    MakeFile(At(u"a.zv"));
    // The next engine delete returns -1, so the result starts at 0. The successful DeleteNow that
    // follows is merged with AndResult and can't raise it again.
    m_control.te_ctl_push_result("delete_tempfile_u", -1);
    CP2spTaskFileRemover remover(5, 0, AllVod);
    P2spRemovalFields fields = Fields(u"a.zv");
    fields.isVodUrl = true;
    remover.FillFromTask(fields);
    remover.DeleteFiles(1);
    EXPECT_FALSE(Exists(At(u"a.zv")));
    EXPECT_EQ(0u, remover.GetResult());
}

TEST_F(P2spTaskFileRemoverTest, NameOutsideTheSaveFolderIsRefused) {
    MakeFolder(At(u"save"));
    MakeFile(At(u"victim"));
    // One name climbs out of the save folder and the other is absolute. Both must be refused
    // before the hub is told, hence the zero hub calls below although status 8 counts as
    // succeeded.
    for (const std::u16string name : {u"../victim", u"/etc/passwd"}) {
        CP2spTaskFileRemover remover(8, 0, NoVod);
        P2spRemovalFields fields = Fields(name);
        fields.savePath = At(u"save");
        remover.FillFromTask(fields);
        remover.DeleteFiles(1);
        EXPECT_EQ(0u, remover.GetResult());
    }
    EXPECT_TRUE(Exists(At(u"victim")));
    EXPECT_EQ(0u, Calls("notify_hub_deleted_u"));
}

TEST_F(P2spTaskFileRemoverTest, FillsFromRowAndTestsTheRowUrl) {
    MakeFile(At(u"v.zvod"));
    CP2spTaskFileRemover remover(5, 0, AllVod);
    // A row of another statement must leave no trace. If its values were stored, the folder and
    // name would be wrong until the next fill.
    remover.FillFromRow(StatementId::kSelectEmuleFileRow, Row({I(1), T(u"/elsewhere"), T(u"x")}),
                        1);  // not its statement
    // The leading 1 is skipped by starting at column 1. The row ends after the downloading period,
    // without the failure code and file-created columns that later tests add.
    remover.FillFromRow(StatementId::kSelectP2spFileRow,
                        Row({I(1), T(Dir()), T(u"v.zvod"), T(u"http://x/v.zvod"), N(), I(30),
                             B({1, 2}), I(60), I(9)}),
                        1);
    remover.DeleteFiles(1);
    // 50 is 30 * 100 / 60, the null reference URL arrives as an empty string, and 60 and 9 are the
    // size and the period.
    EXPECT_THAT(LastCall("notify_del_uncomp_task_u"),
                HasSubstr("(\"http://x/v.zvod\",\"\",50,ptr,20,60,9)"));
    // The file goes because AllVod marked the row's URL as video on demand; with NoVod this
    // unfinished task would leave it.
    EXPECT_FALSE(Exists(At(u"v.zvod")));
}

// A task the engine refused because files held its place, and which never
// made its own, deletes nothing there: the files are another download's or the
// user's. Once it made files, or after another failure, they go as before.
TEST_F(P2spTaskFileRemoverTest, FilesHoldingARefusedTasksPlaceStay) {
    for (const PlaceTakenCase& c : kPlaceTakenCases) {
        SCOPED_TRACE(c.name);
        MakeFile(At(u"v.zvod"));
        // The engine's call count runs on across the cases, so each case compares against its own
        // starting value.
        const uint32_t before = Calls("delete_tempfile_u");
        CP2spTaskFileRemover remover(TS_Failed, 0, AllVod);
        remover.FillFromRow(StatementId::kSelectP2spFileRow,
                            Row({I(1), T(Dir()), T(u"v.zvod"), T(u"http://x/v.zvod"), N(), I(30),
                                 B({1, 2}), I(60), I(9), I(c.failureCode), I(c.fileCreated)}),
                            1);
        remover.DeleteFiles(1);
        EXPECT_EQ(Calls("delete_tempfile_u") - before, c.deletes ? 1u : 0u);
        EXPECT_EQ(Exists(At(u"v.zvod")), !c.deletes);
        // Leaving the files alone is a success too: the early return for a taken place doesn't
        // touch the result.
        EXPECT_EQ(1u, remover.GetResult());
    }
}

// A task reloaded Stopped after a kill, whose engine had already finished its
// file under the final name: that file goes as the task's own when the task
// made it, no temporary file is left and it has the download's size; a file
// of the task's that stays fails the result.
TEST_F(P2spTaskFileRemoverTest, AFinishedFileTheTaskNeverSawFinishGoes) {
    // Each row after the second breaks one condition of HoldsFinishedFile, and the result stays 1
    // because a file not recognised as the task's own isn't attempted. In mode 2 the file is
    // recognised but kept, so its delete reports 0 and pulls the result down.
    struct Case {
        const char* name;
        int64_t fileCreated;
        size_t fileSize;
        bool temporaryLeft;
        int mode;
        bool deletes;
        uint32_t result;
    } cases[] = {
        {"the task's finished file", 1, 200, false, 1, true, 1},
        {"kept by a mode that only reports", 1, 200, false, 2, false, 0},
        {"never made by the task", 0, 200, false, 1, false, 1},
        {"of another size", 1, 100, false, 1, false, 1},
        {"beside a temporary file", 1, 200, true, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(os::WriteFile(At(u"a.bin"), std::string(c.fileSize, 'x')));
        if (c.temporaryLeft) MakeFile(At(u"a.bin.vd"));
        CP2spTaskFileRemover remover(TS_Stopped, 0, NoVod);
        // Received and total are both 200, so only the file's size, the ".vd" file and the
        // file-created column decide the outcome.
        remover.FillFromRow(StatementId::kSelectP2spFileRow,
                            Row({I(1), T(Dir()), T(u"a.bin"), T(u"http://x/a.bin"), N(), I(200),
                                 N(), I(200), I(9), I(0), I(c.fileCreated)}),
                            1);
        remover.DeleteFiles(c.mode);
        EXPECT_EQ(Exists(At(u"a.bin")), !c.deletes);
        EXPECT_EQ(remover.GetResult(), c.result);
        (void)os::DeleteFile(At(u"a.bin"));
        (void)os::DeleteFile(At(u"a.bin.vd"));
    }
}

// Filled from the loaded task, a pinned task's finished file waits for its
// last pin with the rest.
TEST_F(P2spTaskFileRemoverTest, APinnedTasksFinishedFileIsCollected) {
    // 200 bytes match the resourceSize from Fields(). The received count is still 50, which shows
    // that the check goes by the file on disk and not by recorded progress.
    ASSERT_TRUE(os::WriteFile(At(u"a.bin"), std::string(200, 'x')));
    P2spRemovalFields fields = Fields();
    fields.fileCreated = true;
    CP2spTaskFileRemover remover(TS_Stopped, 1, NoVod);
    remover.FillFromTask(fields);
    remover.DeleteFiles(1);
    // The data file comes first because DeleteFiles handles the finished file before it collects
    // the ".vd" path.
    EXPECT_THAT(Paths(remover.GetCollectedTargets()), ElementsAre(At(u"a.bin"), At(u"a.bin.vd")));
    EXPECT_TRUE(Exists(At(u"a.bin")));
}

}  // namespace
}  // namespace ZkTorvane
