/*
 * Builds BitTorrent tasks from a small torrent on a test-controlled engine and checks their
 * status, file table, engine task, files on disk and logged events. The fixture loads the engine
 * and writes the torrent. A test then calls Make, which parses the torrent through that engine and
 * fills m_task, the handle to the task, its extra and its basic. Tests set a status directly
 * instead of running a download, so data that a step needs on disk has to be written by the test.
 * Engine failures are queued with te_ctl_push_result just before the call meant to meet them, and
 * events are counted by name in m_services.
 */
#include "family/bt/BtTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskStatusDetail.h"
#include "family/bt/BtTestSupport.h"
#include "family/bt/file/BtFile.h"
#include "platform/file/File.h"
#include "platform/file/SymbolicLink.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// A torrent "Root" of four files: a.bin, a padding file, Thumbs.db and "../x"
// (which the parse keeps inside as "x").
std::string FourFileTorrent() {
    // The sizes add up to offsets 0, 100, 150 and 160, 190 bytes in all. Files left out of the
    // task still take their space, so "x" begins at 160 and keeps torrent index 3.
    return MakeTorrent(
        "Root",
        {{{"a.bin"}, 100}, {{"pad"}, 50, true}, {{"sub", "Thumbs.db"}, 10}, {{"..", "x"}, 30}});
}

// Members are destroyed in reverse order, so m_task, declared last, goes before the manager and
// services it was built with, and the engine control goes last. Keep that order when adding
// members.
class BtTaskTest : public ::testing::Test {
protected:
    // The engine must be loaded before a test calls Make, because the torrent is parsed by an
    // engine function. The save folder is created here but the task's own folder, Data(), is not;
    // tests that put files there make it first.
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_seed = m_dir.File(u"Root.torrent");
        ASSERT_TRUE(os::WriteFile(m_seed, FourFileTorrent()));
        m_save = m_dir.path() + u"/dl";
        ASSERT_TRUE(os::CreateDirectory(m_save));
    }
    void TearDown() override { m_task.Unload(); }

    // The numbers are positions in the task's file table, not torrent indexes: 0 is a.bin and 1 is
    // x. An earlier task in the handle is unloaded first. If the torrent does not parse or the
    // creation fails, the handle stays empty.
    BtTaskHandle& Make(std::vector<uint32_t> selected = {0, 1}) {
        MakeBtTask(&m_task, &m_manager, &m_services, m_seed, m_save, u"Root", std::move(selected));
        return m_task;
    }
    // Takes a table position, so File(1) is x although its torrent index is 3. The extra is null
    // once the task is unloaded, so call it only between Make and Unload.
    CBtFile* File(uint32_t position) { return m_task.extra->GetFileObject(position, false); }
    uint32_t Status() { return m_task.basic->GetStatusValue(); }
    // Holds only while the task is named Root; after a rename the folder is elsewhere.
    std::u16string Data() { return m_save + u"/Root/"; }

    zk::testing::EngineControl m_control;
    zk::testing::TempDir m_dir;
    zk::testing::FakeClock m_clock{5000};
    CFakeTaskManager m_manager;
    CFakeBtServices m_services;
    std::u16string m_seed;
    std::u16string m_save;
    BtTaskHandle m_task;
};

// Selects position 1 and the unknown 7, so the test covers both the filtering of files and the
// filtering of the selection.
TEST_F(BtTaskTest, BuildsTheFilesOfTheTorrentInTorrentOrder) {
    Make({1, 7});
    ASSERT_TRUE(m_task.task);
    EXPECT_EQ(Status(), TS_StandBy);
    EXPECT_EQ(m_task.task->GetTaskRecord()->savePath, m_save + u"/") << "a separator appended";
    // The padding file and Thumbs.db are no content: two files remain.
    ASSERT_EQ(m_task.task->FileTable().Size(), 2u);
    ASSERT_EQ(m_task.extra->GetFileEntryCount(), 2u);
    EXPECT_EQ(m_task.task->FileTable().SelectedPositions(), std::vector<uint32_t>{1})
        << "7 is out of range";
    // x keeps the offset 100 + 50 + 10 = 160 and the primitive index 3 that the two skipped files
    // leave it with, while its table position is 1.
    const struct {
        std::u16string name;
        uint64_t size, offset;
        uint32_t primitive;
    } expected[] = {{u"a.bin", 100, 0, 0}, {u"x", 30, 160, 3}};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(File(i)->GetPath(), u"") << i;
        EXPECT_EQ(File(i)->GetName(), expected[i].name) << i;
        EXPECT_EQ(File(i)->GetSize(), expected[i].size) << i;
        EXPECT_EQ(File(i)->GetOffset(), expected[i].offset) << i;
        EXPECT_EQ(m_task.task->FileTable().GetPrimitiveIndex(i), expected[i].primitive);
    }
    // Only x is selected, so its 30 bytes count and the 100 of a.bin do not.
    EXPECT_EQ(m_task.task->GetTaskRecord()->resourceSize, 30u) << "the selected files";
    EXPECT_EQ(m_task.task->FindFileByPrimitiveIndex(3, 0, 0), 1u);
}

// Both separators of "../../etc" turn into underscores, so the name cannot climb out of the save
// folder: the data folder stays directly below it.
TEST_F(BtTaskTest, AHostileNameBecomesOneComponent) {
    MakeBtTask(&m_task, &m_manager, &m_services, m_seed, m_save, u"../../etc", {0});
    ASSERT_TRUE(m_task.task);
    EXPECT_EQ(m_task.task->GetTaskRecord()->name, u".._.._etc");
    EXPECT_EQ(m_task.task->DataFolder(), m_save + u"/.._.._etc/");
}

// The continuation rule: the data goes only after the engine said that no
// temporary file holds it; a failed answer or continuation fails the start.
TEST_F(BtTaskTest, CreatedDataIsDeletedOnlyWhenTheEngineHasNoTemporaryFile) {
    struct Case {
        const char* name;
        bool keepTemporaryRecord;
        const char* failing;  // an engine function answering -1, or null
        HRESULT result;
        bool engineTask;
        bool dataKept;
    };
    // A kept temporary record with no failure continues the old data. Without the record the
    // creation succeeds with its own code and starts anew. In the last two cases one engine
    // function answers -1, which must leave no engine task and the old data untouched.
    const Case cases[] = {
        {"continued", true, nullptr, S_OK, true, true},
        {"no temporary file", false, nullptr, kEngineTaskCreatedAnew, true, false},
        {"the test fails", true, "is_bt_tempfile_exist_u", E_FAIL, false, true},
        {"the continuation fails", true, "create_continued_bt_task_u", E_FAIL, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a reset engine and a new task, so nothing carries over from the case
        // before.
        ASSERT_TRUE(m_control.ResetInitialised());
        Make();
        // A first run made the data: the temporary record and the ".bt.vd" files.
        int32_t id = NoEngineTask;
        ASSERT_EQ(m_task.task->CreateEngineTask(&id), S_OK);
        m_task.task->DestroyEngineTask();
        // What the first run received; a new engine task starts the file empty.
        ASSERT_TRUE(os::WriteFile(Data() + u"a.bin.bt.vd", "old"));
        // These three calls put the task in the state of one stopped after an earlier run: its
        // files are marked as created, the continuability is set to 0 and the status is Stopped.
        m_task.task->UpdateFileCreated(true);
        m_task.task->SetContinuability(0);
        m_task.basic->SetStatus(TS_Stopped);
        if (!c.keepTemporaryRecord) {
            // The deletion must succeed, which also proves that the first creation wrote the
            // record.
            ASSERT_TRUE(os::DeleteFile(m_dir.File(u"Root.bt.dat")));
        }
        // Queued only after the first creation, which would otherwise use up the failure meant for
        // the second.
        if (c.failing) m_control.te_ctl_push_result(c.failing, -1);
        EXPECT_EQ(m_task.task->CreateEngineTask(&id), c.result);
        EXPECT_EQ(m_task.task->GetEngineTask() != NoEngineTask, c.engineTask);
        // The three bytes of "old" tell kept data from data made anew; a missing file counts as
        // size 0 and so as not kept.
        EXPECT_EQ(os::GetFileSize(Data() + u"a.bin.bt.vd").value_or(0) == 3, c.dataKept);
        m_task.Unload();
    }
}

// The creation itself answers a plain E_FAIL; the particular reason is read from the extra's
// failure code.
TEST_F(BtTaskTest, AFileInTheWayOfTheDataFailsTheCreationWithItsOwnCode) {
    Make();
    ASSERT_TRUE(os::CreateDirectory(Data()));
    // The link sits at the name the data is received under, and the test never makes its target. A
    // check that follows links would find nothing there, yet the name is taken.
    ASSERT_TRUE(os::CreateSymbolicLink(m_dir.File(u"elsewhere"), Data() + u"a.bin.bt.vd"));
    int32_t id = NoEngineTask;
    EXPECT_EQ(m_task.task->CreateEngineTask(&id), E_FAIL);
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    uint32_t code = 0;
    ASSERT_EQ(m_task.extra->GetFailureErrorCode(&code), S_OK);
    EXPECT_EQ(code, kFailurePathTaken);
}

// The first call meets the queued -1 and the second asks the engine again; the third uses the
// second's answer, hence two engine calls for three questions.
TEST_F(BtTaskTest, ContinuabilityIsAskedOnceAndAFailedAnswerAgain) {
    Make();
    m_control.te_ctl_push_result("is_bt_tempfile_exist_u", -1);
    EXPECT_EQ(m_task.task->IsContinuable(), S_FALSE);
    EXPECT_EQ(m_task.task->IsContinuable(), S_FALSE);
    EXPECT_EQ(m_task.task->IsContinuable(), S_FALSE);
    EXPECT_EQ(m_control.te_ctl_call_count("is_bt_tempfile_exist_u"), 2u)
        << "asked again after the failure, then kept";
}

// One call of SetDownloadFile: the positions passed, the expected result and the selection
// expected afterwards.
struct SelectionCase {
    const char* name;
    std::vector<uint32_t> positions;
    HRESULT result;
    std::vector<uint32_t> selected;
};

// Unknown positions and duplicates are dropped before the selection is judged. {1, 1, 42} leaves
// {1}, while {99} leaves nothing and is refused with the old selection kept.
TEST_F(BtTaskTest, SelectionKeepsOnlyPositionsOfTheTask) {
    const std::vector<SelectionCase> cases = {
        {"out of range only", {99}, kEmptySelection, {0, 1}},
        {"duplicates and an unknown", {1, 1, 42}, S_OK, {1}},
        {"the same files", {1, 0}, S_OK, {0, 1}},
        {"empty", {}, kEmptySelection, {0, 1}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make({0, 1});
        m_task.basic->SetStatus(TS_Stopped);
        m_services.events.clear();
        // data() of an empty vector may be null; the dummy gives the empty case a valid pointer,
        // so that the count of 0 is what gets tested.
        const uint32_t dummy = 0;
        EXPECT_EQ(m_task.task->SetDownloadFile(c.positions.empty() ? &dummy : c.positions.data(),
                                               uint32_t(c.positions.size())),
                  c.result);
        EXPECT_EQ(m_task.task->FileTable().SelectedPositions(), c.selected);
        EXPECT_EQ(Status(), TS_Stopped) << "no selection of nothing passes for complete";
        // {1, 0} is stored as {0, 1}, the same selection as before, so it succeeds without an
        // event.
        const bool changed = c.selected != std::vector<uint32_t>{0, 1};
        EXPECT_EQ(m_services.Count("DownloadFileChanged"), changed ? 1 : 0);
        m_task.Unload();
    }
}

// Follows one task through both directions: dropping its unfinished file completes it, and taking
// that file back ends its seeding.
TEST_F(BtTaskTest, SelectionChangesMoveFinishedAndStoppedTasks) {
    Make({0, 1});
    // File 0 complete, file 1 not: deselecting 1 completes the Stopped task.
    File(0)->UpdateStatus(3);
    m_task.basic->SetStatus(TS_Stopped);
    const uint32_t only0[] = {0};
    ASSERT_EQ(m_task.task->SetDownloadFile(only0, 1), S_OK);
    EXPECT_EQ(Status(), TS_Succeeded);
    EXPECT_NE(m_task.task->GetTaskRecord()->completionTime.GetValue(), 0u);
    EXPECT_EQ(m_task.task->GetTaskRecord()->resourceSize, 100u);
    // Selecting the incomplete file of a seeding task stops and destroys its engine task.
    ASSERT_EQ(m_task.task->StartSeeding(), kEngineRefusedSeeding) << "the data is not on disk";
    // Seeding was just refused for lack of data, so the seeding state is put together by hand: an
    // engine task from CreateEngineTask, then the status.
    int32_t id = NoEngineTask;
    ASSERT_EQ(m_task.task->CreateEngineTask(&id), S_OK);
    m_task.basic->SetStatus(TS_Seeding);
    const uint32_t both[] = {0, 1};
    ASSERT_EQ(m_task.task->SetDownloadFile(both, 2), S_OK);
    EXPECT_EQ(Status(), TS_Stopped);
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    // Both files count again, 100 + 30.
    EXPECT_EQ(m_task.task->GetTaskRecord()->resourceSize, 130u);
}

// Meets the conditions one at a time: the status, the data on disk, the engine's start and the
// torrent file. Each refused start must leave no engine task behind, or the next attempt would not
// begin from a clean state.
TEST_F(BtTaskTest, SeedingNeedsASucceededTaskItsTorrentAndItsData) {
    Make({0});
    EXPECT_EQ(m_task.task->StartSeeding(), kNotAllowedInStatus);
    m_task.basic->SetStatus(TS_Succeeded);
    EXPECT_EQ(m_task.task->StartSeeding(), kEngineRefusedSeeding) << "a.bin is not whole";
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    ASSERT_TRUE(os::CreateDirectory(Data()));
    // The finished data has the plain name without ".bt.vd" and exactly the 100 bytes the torrent
    // gives for a.bin.
    ASSERT_TRUE(os::WriteFile(Data() + u"a.bin", std::string(100, 'a')));
    // Lets the engine task be created but not started, the one failure here that leaves something
    // to undo.
    m_control.te_ctl_push_result("start_task", -1);
    EXPECT_EQ(m_task.task->StartSeeding(), E_FAIL);
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask) << "an unstarted seeding task goes";
    EXPECT_EQ(m_control.te_ctl_task_count(), 0u);
    ASSERT_EQ(m_task.task->StartSeeding(), S_OK);
    EXPECT_EQ(Status(), TS_Seeding);
    EXPECT_EQ(m_task.task->GetSeedingStartTick(), 0xFFFFFFFFu);
    ASSERT_TRUE(os::DeleteFile(m_seed));
    // The status goes back to Succeeded by hand; from Seeding the call could be refused for its
    // status before it looked for the torrent.
    m_task.basic->SetStatus(TS_Succeeded);
    EXPECT_EQ(m_task.task->StartSeeding(), kSeedFileMissing);
    // Of the four refused starts in this test, just one is announced.
    EXPECT_EQ(m_services.Count("SeedingFailed"), 1);
}

// A seeding task comes out of the recovery still seeding but with another engine id. The count of
// 1 shows that the old engine task was not left beside the new one.
TEST_F(BtTaskTest, RecoveryOfASeedingTaskReplacesItsEngineTask) {
    Make({0});
    ASSERT_TRUE(os::CreateDirectory(Data()));
    ASSERT_TRUE(os::WriteFile(Data() + u"a.bin", std::string(100, 'a')));
    m_task.basic->SetStatus(TS_Succeeded);
    ASSERT_EQ(m_task.task->StartSeeding(), S_OK);
    const int32_t before = m_task.task->GetEngineTask();
    m_task.task->RecoverEngineTask();
    EXPECT_EQ(Status(), TS_Seeding);
    EXPECT_NE(m_task.task->GetEngineTask(), before);
    EXPECT_FALSE(m_control.te_ctl_task_exists(before)) << "the old engine task went first";
    EXPECT_EQ(m_control.te_ctl_task_count(), 1u);
    // Unload (the keeper's delete) frees task and extra once: ASan checks both.
}

// A call with no URLs is refused and logs nothing, so the two events belong to the two accepted
// calls. The second list replaces the first: two trackers remain, not five.
TEST_F(BtTaskTest, TrackersAndDisplayNameAnnounceChanges) {
    Make();
    os::BSTR urls[3] = {os::SysAllocString(u"http://a"), os::SysAllocString(u"http://b"),
                        os::SysAllocString(u"http://c")};
    EXPECT_EQ(m_task.task->SetTrackerUrl(urls, 0), E_INVALIDARG);
    EXPECT_EQ(m_task.task->SetTrackerUrl(urls, 3), S_OK);
    EXPECT_EQ(m_task.task->SetTrackerUrl(urls, 2), S_OK);
    EXPECT_EQ(m_task.task->Trackers(), (std::vector<std::u16string>{u"http://a", u"http://b"}));
    EXPECT_EQ(m_services.Count("TrackerUrlChanged"), 2);
    for (os::BSTR url : urls) os::SysFreeString(url);
    // A temporary task keeps a new display name in memory only.
    ASSERT_EQ(m_task.extra->SetTemporary(true), S_OK);
    os::BSTR name = os::SysAllocString(u"Shown");
    EXPECT_EQ(m_task.task->SetDisplayName(name), S_OK);
    // Freed before the check, so the record must hold its own copy of the text.
    os::SysFreeString(name);
    EXPECT_EQ(m_task.task->Record().displayName, u"Shown");
    EXPECT_EQ(m_services.Count("DisplayNameChanged"), 0);
}

// The steps build on each other: the refusals leave the folder Root in place, and only the last
// call moves it.
TEST_F(BtTaskTest, RenameMovesOnlyInsideTheSaveFolderAndNeverReplaces) {
    Make();
    ASSERT_TRUE(os::CreateDirectory(Data()));
    ASSERT_TRUE(os::CreateDirectory(m_save + u"/Taken"));
    const auto rename = [&](const char16_t* text) {
        os::BSTR name = os::SysAllocString(text);
        const HRESULT hr = m_task.task->Rename(name);
        os::SysFreeString(name);
        return hr;
    };
    EXPECT_EQ(rename(u"New"), kNotAllowedInStatus);
    m_task.basic->SetStatus(TS_Succeeded);
    EXPECT_EQ(rename(u"Root"), S_OK) << "its own name";
    EXPECT_EQ(rename(u"../Out"), E_INVALIDARG);
    EXPECT_EQ(rename(u"Taken"), kTargetNameExists);
    EXPECT_TRUE(os::DirectoryExists(Data()));
    EXPECT_EQ(rename(u"New"), S_OK);
    EXPECT_TRUE(os::DirectoryExists(m_save + u"/New"));
    EXPECT_EQ(m_task.task->GetTaskRecord()->name, u"New");
}

// The first argument is the file's position and the second the number of the bit; position 2 is
// past the two files of the task.
TEST_F(BtTaskTest, PropertyVerifyReadsOnlyTheOptionBitOfThatNumber) {
    Make();
    File(1)->SetOptionBit(1, true);
    EXPECT_EQ(m_task.extra->IsPropertyVerify(1, 1), S_OK);
    // A 32-bit shift by 33 would wrap to bit 1 on common processors and wrongly find it set.
    EXPECT_EQ(m_task.extra->IsPropertyVerify(1, 33), S_FALSE) << "33 is not bit 1";
    EXPECT_EQ(m_task.extra->IsPropertyVerify(1, 2), S_OK);
    EXPECT_EQ(m_task.extra->IsPropertyVerify(2, 1), kIndexOutOfRange);
}

// The selected a.bin, moved to offset 10, covers 10 to 110. The block from 0 to 200 is cut at
// those two edges. The block from 12 to 18 lies inside the file and adds no range of its own. The
// unselected x, at 160 to 190, cuts nothing.
TEST_F(BtTaskTest, ResourceRangesJoinBlocksAndSelectedFiles) {
    Make({0});
    File(0)->UpdateOffset(10);
    CTaskChannelInfo* info = m_task.extra->ChannelInfo();
    const struct {
        ChannelBlock block;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    } cases[] = {
        {{0, 200, 0}, {{0, 10}, {10, 110}, {110, 200}}},
        {{12, 18, 0}, {{10, 110}}},
    };
    for (const auto& c : cases) {
        info->SetBlocks({c.block});
        std::vector<TaskByteRange> ranges;
        m_task.extra->OnResourceSizeKnown(&ranges);
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (const TaskByteRange& r : ranges) got.emplace_back(r.begin, r.end);
        EXPECT_EQ(got, c.ranges);
    }
}

// The channel information a script takes from the extra leads back to its
// task; once the task leaves the kernel it leads nowhere.
TEST_F(BtTaskTest, TheChannelInformationHandsOutItsTask) {
    // The test's reference to the channel information outlives the task, so the link back must be
    // cut when the task unloads instead of being left to dangle.
    Make({0});
    os::ComPtr<ITaskChannelInfo> info;
    ASSERT_EQ(m_task.extra->GetChannelInfo(info.Put()), S_OK);
    os::ComPtr<ITask> owner;
    ASSERT_EQ(info->GetTask(owner.Put()), S_OK);
    EXPECT_EQ(owner.Get(), static_cast<ITask*>(m_task.task.Get()));
    // Drops the test's own reference, so that it does not keep the task alive through Unload, and
    // empties the pointer for the second call.
    owner = nullptr;
    m_task.Unload();
    EXPECT_EQ(info->GetTask(owner.Put()), E_FAIL);
}

}  // namespace
}  // namespace ZkTorvane
