/*
 * Checks which files a CBtTaskFileRemover deletes, keeps or collects, using real files in a
 * temporary folder and scripted engine lists. A test lays out save/T for the data and cfg for the
 * torrent copy and configuration files, fills a remover from fields or from database rows, then
 * calls DeleteFiles once and looks at the disk, the result and the refusal flag. Filling, the
 * configuration folder and the shared mark must come before DeleteFiles, which reads them to
 * choose its targets. Several tests also check that the engine's lists were released.
 */
#include "family/bt/BtTaskFileRemover.h"

#include <gmock/gmock.h>

#include "family/helper/RemoverTestSupport.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "storage/StorageTestSupport.h"
#include "storage/task/TaskRowSupport.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {
namespace {

using ::testing::ElementsAre;

// Lays out the folders that the remover's path checks depend on: data below the save folder, and
// the torrent copy below the configuration folder, which is the save folder's sibling.
class BtTaskFileRemoverTest : public RemoverTestBase {
protected:
    void SetUp() override {
        RemoverTestBase::SetUp();
        MakeFolder(Save());
        MakeFolder(Cfg());
        MakeFolder(Data());
    }
    std::u16string Save() const { return At(u"save"); }
    std::u16string Data() const { return At(u"save/T"); }
    std::u16string Cfg() const { return At(u"cfg"); }
    std::u16string Seed() const { return Cfg() + u"/hash.torrent"; }

    // keepSeed stays false, so by default the torrent may go. The info hash and the file list stay
    // empty; a test that needs the hash sets it itself.
    BtRemovalFields Fields(const std::u16string& name = u"T") const {
        BtRemovalFields f;
        f.savePath = Save();
        f.name = name;
        f.seedFile = Seed();
        return f;
    }
    // The configuration folder is what makes Seed() count as the kernel's own copy, which may go
    // without asking the keep-seed flag.
    void Fill(CBtTaskFileRemover* remover, const BtRemovalFields& fields) const {
        remover->SetConfigurationFolder(Cfg());
        remover->FillFromTask(fields);
    }
};

TEST_F(BtTaskFileRemoverTest, RedownloadKeepsTorrentAndRemovesDataCompanionsAndFolder) {
    MakeFolder(Data() + u"/sub");
    MakeFolder(At(u"save/unrelated"));
    for (const std::u16string& p :
         {Data() + u"/a", Data() + u"/sub/b", Cfg() + u"/T.cfg", Seed(), Cfg() + u"/hash.bt.cfg",
          Cfg() + u"/hash.bt.dat", Cfg() + u"/hash.bt.dat.vd"})
        MakeFile(p);
    // One folder comes without a closing separator and one with it; both have to join to the right
    // path.
    ScriptList("get_bt_data_file_list_u", {{Data(), u"a"}, {Data() + u"/sub/", u"b"}});
    ScriptList("get_bt_cfg_file_list_u", {{Cfg(), u"T.cfg"}});
    CBtTaskFileRemover remover(8, 0);
    Fill(&remover, Fields());
    // Holds back the torrent alone. The companions follow the mode given to DeleteFiles, so they
    // still go.
    remover.SetSeedDeleteMode(0);
    remover.DeleteFiles(1);

    EXPECT_EQ(1u, remover.GetResult());
    // One call for each of the two data files. T.cfg comes from the configuration list, which is
    // deleted without telling the hub.
    EXPECT_EQ(2u, Calls("notify_hub_deleted_u"));
    EXPECT_FALSE(os::DirectoryExists(Data()));
    EXPECT_FALSE(Exists(Cfg() + u"/T.cfg"));
    EXPECT_TRUE(Exists(Seed()));
    for (const char16_t* ext : {u"/hash.bt.cfg", u"/hash.bt.dat", u"/hash.bt.dat.vd"})
        EXPECT_FALSE(Exists(Cfg() + ext));
    EXPECT_TRUE(os::DirectoryExists(Save()));
    EXPECT_TRUE(os::DirectoryExists(At(u"save/unrelated")));
    EXPECT_EQ(0u, LiveLists());
}

TEST_F(BtTaskFileRemoverTest, HostileListEntriesAreRefusedAndTheListsReleased) {
    MakeFolder(At(u"victims"));
    MakeFile(At(u"victims/v"));
    MakeFile(At(u"save/kept"));
    // From save/T, "../kept" would reach save/kept, which is inside the save folder but outside
    // the task's own. The second name is absolute, and the third entry names a folder outside the
    // save folder altogether.
    ScriptList("get_bt_data_file_list_u", {{Data(), u"../kept"},
                                           {Data(), u"/etc/hostname"},
                                           {At(u"victims"), u"v"},
                                           {Data(), u"x", 2000}});
    // A configuration file may lie below the task's data folder or the configuration folder;
    // victims is in neither.
    ScriptList("get_bt_cfg_file_list_u", {{At(u"victims"), u"v"}});
    CBtTaskFileRemover remover(8, 0);
    Fill(&remover, Fields());
    remover.DeleteFiles(1);
    EXPECT_EQ(0u, remover.GetResult());
    EXPECT_TRUE(Exists(At(u"victims/v")));
    EXPECT_TRUE(Exists(At(u"save/kept")));
    // A refused entry is skipped before the notification, so the hub never hears of a file that
    // was left alone.
    EXPECT_EQ(0u, Calls("notify_hub_deleted_u"));
    EXPECT_EQ(0u, LiveLists());
    EXPECT_EQ(0u, m_control.te_ctl_bad_release_count());
}

// The task's folder, or a folder below it, is a link to files elsewhere. Paths are checked from
// the save folder down, so a link at T itself is caught as well as one at T/sub.
TEST_F(BtTaskFileRemoverTest, ALinkAtTheDataFolderOrBelowKeepsEveryFileOutside) {
    zk::testing::TempDir outside;
    ASSERT_TRUE(os::CreateDirectory(outside.File(u"sub")));
    const std::vector<std::u16string> theirs = {u"a", u"sub/b", u"Thumbs.db", u"sub/Thumbs.db"};
    for (const std::u16string& name : theirs)
        ASSERT_TRUE(os::WriteFile(outside.File(name), "theirs"));
    struct Case {
        const char16_t* link;  // below the save folder; names the outside folder
        const char16_t* target;
    } cases[] = {{u"T", u""}, {u"T/sub", u"/sub"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.link));
        const std::u16string link = Save() + u"/" + c.link;
        const bool atData = std::u16string_view(c.link) == u"T";
        // The link needs the name T, so the empty data folder made by SetUp has to give way first.
        if (atData) {
            ASSERT_TRUE(os::RemoveDirectory(Data()));
        }
        ASSERT_TRUE(os::CreateSymbolicLink(outside.path() + c.target, link));
        ScriptList("get_bt_data_file_list_u", {{Data(), u"a"}, {Data() + u"/sub/", u"b"}});
        ScriptList("get_bt_cfg_file_list_u", {{Data() + u"/sub", u"Thumbs.db"}});
        // Deleting at once and collecting for later must both refuse: a path let through in
        // deferred mode would only do its harm afterwards.
        for (int deferred : {0, 1}) {
            CBtTaskFileRemover remover(8, deferred);
            Fill(&remover, Fields());
            remover.DeleteFiles(1);
            EXPECT_EQ(0u, remover.GetResult()) << "the refusal is reported";
            EXPECT_TRUE(remover.WasRefused());
            for (const std::u16string& name : theirs)
                EXPECT_EQ(os::ReadRegularFile(outside.File(name), 64), "theirs")
                    << os::ToUtf8(name);
            // rfind with position 0 tests for a prefix: no collected path may lie below the link.
            // With the link at T/sub, T/a may still be collected.
            for (const std::u16string& path : Paths(remover.GetCollectedTargets()))
                EXPECT_NE(path.rfind(link + u"/", 0), 0u) << os::ToUtf8(path);
        }
        // Removes the link and not what it names, as the next case needs the outside files again.
        // T must also be a real folder before T/sub can be made in it.
        ASSERT_TRUE(os::DeleteFile(link));
        if (atData) MakeFolder(Data());
    }
}

// With an empty name the task's folder works out as the save folder itself, so walking it would
// touch things that are not the task's. Thumbs.db and the empty folder lie where such a walk would
// meet them.
TEST_F(BtTaskFileRemoverTest, SaveFolderIsNeverWalkedWithoutNameOrInModeZero) {
    MakeFile(At(u"save/Thumbs.db"));
    MakeFolder(At(u"save/empty"));
    MakeFile(Data() + u"/Thumbs.db");
    CBtTaskFileRemover noName(8, 0);
    Fill(&noName, Fields(u""));
    noName.DeleteFiles(1);
    CBtTaskFileRemover modeZero(8, 0);
    Fill(&modeZero, Fields());
    modeZero.DeleteFiles(0);
    EXPECT_TRUE(Exists(At(u"save/Thumbs.db")));
    EXPECT_TRUE(os::DirectoryExists(At(u"save/empty")));
    EXPECT_TRUE(Exists(Data() + u"/Thumbs.db"));
    // Only the remover without a name asked for its data files; mode 0 asks nothing.
    EXPECT_EQ(1u, Calls("get_bt_data_file_list_u"));
}

// Mode 0 deletes nothing: the engine's companions of the torrent stay with it.
TEST_F(BtTaskFileRemoverTest, ModeZeroKeepsTheTorrentAndItsCompanions) {
    const std::vector<std::u16string> kept = {Seed(), Cfg() + u"/hash.bt.cfg",
                                              Cfg() + u"/hash.bt.dat", Cfg() + u"/hash.bt.dat.vd"};
    for (const std::u16string& p : kept) MakeFile(p);
    CBtTaskFileRemover remover(8, 0);
    Fill(&remover, Fields());
    // Needed besides mode 0 below: with the default of -1 and keepSeed false, the torrent has its
    // own rule and would go even when DeleteFiles is told to delete nothing.
    remover.SetSeedDeleteMode(0);
    remover.DeleteFiles(0);
    // Leaving everything in place by the mode is not a failure.
    EXPECT_EQ(1u, remover.GetResult());
    for (const std::u16string& p : kept) EXPECT_TRUE(Exists(p)) << os::ToUtf8(p);
}

TEST_F(BtTaskFileRemoverTest, TorrentGoesOnlyAsOurCopyOrWhenTheTaskMayDropIt) {
    MakeFolder(At(u"user"));
    const std::u16string own = At(u"user/my.torrent");
    MakeFile(own);
    // From rows the keep-seed flag is unknown: the user's torrent stays.
    CBtTaskFileRemover fromRows(8, 0);
    fromRows.SetConfigurationFolder(Cfg());
    // Reading starts at column 1: save path, name, torrent path, info hash. This way of filling
    // never marks the keep-seed flag as read, and a torrent outside the configuration folder then
    // stays.
    fromRows.FillFromRow(StatementId::kSelectBtTaskFileRow,
                         Row({I(1), T(Save()), T(u"T"), T(own), B({1})}), 1);
    fromRows.DeleteFiles(1);
    EXPECT_TRUE(Exists(own));

    BtRemovalFields fields = Fields();
    fields.seedFile = own;
    // The flag is now known and says keep. It matters because this torrent is outside the
    // configuration folder; for the copy inside, it would not stop the torrent from being chosen
    // as a target.
    fields.keepSeed = true;
    CBtTaskFileRemover keep(8, 0);
    Fill(&keep, fields);
    keep.DeleteFiles(1);
    EXPECT_TRUE(Exists(own));

    // Known and false is the one state in which a torrent outside the configuration folder becomes
    // a target.
    fields.keepSeed = false;
    CBtTaskFileRemover drop(8, 0);
    Fill(&drop, fields);
    drop.DeleteFiles(1);
    EXPECT_FALSE(Exists(own));
}

TEST_F(BtTaskFileRemoverTest, ATorrentOrCompanionThatStaysFailsTheResult) {
    for (const char16_t* stays : {u"/hash.torrent", u"/hash.bt.dat"}) {
        SCOPED_TRACE(os::ToUtf8(stays));
        // A non-empty folder by that name: unlinking it fails.
        MakeFolder(Cfg() + stays);
        MakeFile(Cfg() + stays + u"/inside");
        // A delete that fails and a path that is refused are told apart: both give result 0, but
        // here WasRefused stays false.
        CBtTaskFileRemover remover(8, 0);
        Fill(&remover, Fields());
        remover.DeleteFiles(1);
        EXPECT_EQ(0u, remover.GetResult());
        EXPECT_FALSE(remover.WasRefused());
        // Cleared away so that the next pass fails for its own name alone; in that pass the
        // torrent is simply absent, which is no failure.
        ASSERT_TRUE(os::DeleteFile(Cfg() + stays + u"/inside"));
        ASSERT_TRUE(os::RemoveDirectory(Cfg() + stays));
    }
}

TEST_F(BtTaskFileRemoverTest, SharedTorrentCopyStays) {
    MakeFile(Seed());
    CBtTaskFileRemover remover(8, 0);
    Fill(&remover, Fields());
    remover.SetSeedFileShared(true);
    remover.DeleteFiles(1);
    EXPECT_TRUE(Exists(Seed()));

    // The same fields without the shared mark: the copy goes, so the mark alone kept it above.
    CBtTaskFileRemover alone(8, 0);
    Fill(&alone, Fields());
    alone.DeleteFiles(1);
    EXPECT_FALSE(Exists(Seed()));
}

// The companions are named from the torrent: they stay while it is shared, and
// otherwise go now (deferred or not) in the modes that delete.
TEST_F(BtTaskFileRemoverTest, CompanionsFollowTheSharedTorrentAndTheMode) {
    // The rows vary one thing at a time. Modes 2 and 4 leave the companions, so a mode other than
    // 0 is not enough to delete them. The pinned row with mode 1 still expects them gone, because
    // companions are deleted during the call and not collected.
    struct Case {
        const char* name;
        bool shared;
        int deferred;
        int mode;
        bool gone;
    } cases[] = {
        {"alone, mode 1", false, 0, 1, true},          {"alone, mode 1, pinned", false, 1, 1, true},
        {"alone, mode 2", false, 0, 2, false},         {"alone, mode 4", false, 0, 4, false},
        {"shared, mode 1", true, 0, 1, false},         {"shared, mode 3", true, 0, 3, false},
        {"shared, mode 1, pinned", true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> companions;
        for (const char16_t* ext : {u"/hash.bt.cfg", u"/hash.bt.dat", u"/hash.bt.dat.vd"}) {
            companions.push_back(Cfg() + ext);
            MakeFile(companions.back());
        }
        CBtTaskFileRemover remover(5, c.deferred);
        Fill(&remover, Fields());
        remover.SetSeedFileShared(c.shared);
        remover.DeleteFiles(c.mode);
        // A companion that stayed is deleted after its check, so each row starts from files it
        // made itself.
        for (const std::u16string& companion : companions) {
            EXPECT_EQ(Exists(companion), !c.gone) << os::ToUtf8(companion);
            (void)os::DeleteFile(companion);
        }
    }
}

TEST_F(BtTaskFileRemoverTest, ATorrentCopyStaysWhileAnotherRemainingTaskNamesIt) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    // A blob literal of 40 hex digits, 20 bytes of 0xAA: the same value the fields get below, so
    // the lookup finds the three rows.
    const std::string hash = "x'" + std::string(40, 'a') + "'";
    // Tasks 1 and 2 share the copy; task 3 has the same hash but its own torrent.
    for (int id : {1, 2, 3}) {
        ASSERT_TRUE(testing::InsertTask(db.set, id));
        const std::u16string seed = id == 3 ? At(u"user.torrent") : Seed();
        ASSERT_TRUE(testing::Exec(db.db(), "INSERT INTO BtTask(TaskId, SeedFile, InfoId) VALUES(" +
                                               std::to_string(id) + ",'" + os::ToUtf8(seed) + "'," +
                                               hash + ")"));
    }
    // Removing task 1 leaves task 2 naming the copy, so it stays. Removing 2 and 1 leaves task 3,
    // which matches by hash but names another torrent, so the copy goes.
    struct Case {
        const char* name;
        std::vector<int64_t> removed;
        bool kept;
    } cases[] = {
        {"its duplicate remains", {1}, true},
        {"removed with its duplicate", {2, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile(Seed());
        BtRemovalFields fields = Fields();
        fields.infoHash.assign(20, 0xAA);
        CBtTaskFileRemover remover(8, 0);
        Fill(&remover, fields);
        // Built after the fill, because GetInfoHash is empty until then and an empty hash gives no
        // lookup.
        auto lookup = BuildSharedTorrentLookup({&remover.GetInfoHash(), 1});
        ASSERT_NE(lookup, nullptr);
        ASSERT_TRUE(db.set.Execute(lookup.get()));
        // Has to run between the fill and DeleteFiles: it compares the rows with the torrent path
        // from the fill, and the mark it sets is read when the torrent is chosen for deletion.
        remover.CheckSeedFileShared(*lookup, c.removed);
        // Mode 0 spares data and companions, but the torrent follows its own rule, so its fate
        // here depends on the shared mark alone.
        remover.DeleteFiles(0);
        EXPECT_EQ(Exists(Seed()), c.kept);
    }
    // One byte short of a 20-byte hash: it is left out, no key remains and there is no lookup to
    // run.
    const std::vector<uint8_t> shortHash(19, 0xAA);
    EXPECT_EQ(BuildSharedTorrentLookup({&shortHash, 1}), nullptr);
}

TEST_F(BtTaskFileRemoverTest, DeferredRemoverCollectsListedDataFiles) {
    MakeFile(Data() + u"/a");
    ScriptList("get_bt_data_file_list_u", {{Data(), u"a"}});
    CBtTaskFileRemover remover(5, 1);
    Fill(&remover, Fields());
    remover.DeleteFiles(1);
    // The listed data file is collected and still on disk after the call. The torrent and
    // companions do not appear, as they are never deferred.
    EXPECT_THAT(Paths(remover.GetCollectedTargets()), ElementsAre(Data() + u"/a"));
    EXPECT_TRUE(Exists(Data() + u"/a"));
    EXPECT_EQ(0u, Calls("notify_hub_deleted_u"));
}

// A torrent may have far more files than 65,536: its list is read whole.
TEST_F(BtTaskFileRemoverTest, ListsOfMoreThan65536FilesAreRead) {
    // One more than 65,536, so a list cut at that size would lose its last entry, f65536, which is
    // checked by name below.
    constexpr uint32_t kFiles = 65537;
    std::vector<Entry> entries;
    entries.reserve(kFiles);
    for (uint32_t i = 0; i < kFiles; ++i)
        entries.push_back({Data(), u"f" + os::FromUtf8(std::to_string(i))});
    ScriptList("get_bt_data_file_list_u", entries);
    entries = {};
    CBtTaskFileRemover remover(5, 1);
    Fill(&remover, Fields());
    remover.DeleteFiles(1);
    ASSERT_EQ(remover.GetCollectedTargets().size(), kFiles);
    EXPECT_EQ(remover.GetCollectedTargets().back().Path(), Data() + u"/f65536");
    EXPECT_EQ(0u, LiveLists());
}

TEST_F(BtTaskFileRemoverTest, FileRowsJoinPathAndName) {
    CBtTaskFileRemover remover(5, 0);
    // From column 1 on: index 0, status 8, folder and name, which join to /a/b/c.
    remover.FillFromRow(StatementId::kSelectBtFileRows,
                        Row({I(1), I(0), I(8), T(u"/a/b"), T(u"c")}), 1);
    // The folder already ends in a separator, so the join adds no second one: /a/d.
    remover.FillFromRow(StatementId::kSelectBtFileRowsList,
                        Row({I(1), I(1), I(0), T(u"/a/"), T(u"d")}), 1);
    // A null folder leaves the bare name as the path, "e" and not "/e". Each row adds one file, in
    // the order the rows arrive.
    remover.FillFromRow(StatementId::kSelectBtFileRows, Row({I(1), I(2), I(0), N(), T(u"e")}), 1);
    ASSERT_EQ(3u, remover.GetFiles().size());
    EXPECT_EQ(u"/a/b/c", remover.GetFiles()[0].path);
    EXPECT_EQ(8u, remover.GetFiles()[0].status);
    EXPECT_EQ(u"/a/d", remover.GetFiles()[1].path);
    EXPECT_EQ(u"e", remover.GetFiles()[2].path);
}

// A task the engine refused because files held its place, and which never
// made its own, deletes nothing the engine lists for its torrent: those files,
// and the record beside the torrent, are another download's or the user's.
// Once it made files, or after another failure, they go as before.
TEST_F(BtTaskFileRemoverTest, FilesHoldingARefusedTasksPlaceStay) {
    // One of each kind that must stay: a listed data file, a listed configuration file and a
    // companion named from the torrent.
    const std::vector<std::u16string> theirs = {Data() + u"/a.bt.vd", Cfg() + u"/T.cfg",
                                                Cfg() + u"/hash.bt.dat"};
    for (const PlaceTakenCase& c : kPlaceTakenCases) {
        SCOPED_TRACE(c.name);
        // In a case that deletes, the emptied data folder goes too, so the next one has to make it
        // again.
        if (!os::DirectoryExists(Data())) MakeFolder(Data());
        for (const std::u16string& p : theirs) MakeFile(p);
        ScriptList("get_bt_data_file_list_u", {{Data(), u"a.bt.vd"}});
        ScriptList("get_bt_cfg_file_list_u", {{Cfg(), u"T.cfg"}});
        // The status matters: the rule that spares these files is skipped for a task that
        // succeeded.
        CBtTaskFileRemover remover(TS_Failed, 0);
        remover.SetConfigurationFolder(Cfg());
        // The two columns after the info hash, failure code and FileCreated, decide together
        // whether others hold the task's place.
        remover.FillFromRow(
            StatementId::kSelectBtTaskFileRow,
            Row({I(1), T(Save()), T(u"T"), T(Seed()), B({1}), I(c.failureCode), I(c.fileCreated)}),
            1);
        remover.DeleteFiles(1);
        for (const std::u16string& p : theirs) EXPECT_EQ(Exists(p), !c.deletes) << os::ToUtf8(p);
        // The result is 1 in both kinds of case: sparing the files is no failure, and neither is
        // the torrent copy, which was never made here.
        EXPECT_EQ(1u, remover.GetResult());
        EXPECT_EQ(0u, LiveLists());
    }
}

}  // namespace
}  // namespace ZkTorvane
