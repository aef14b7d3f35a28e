/*
 * Runs the redownload command against a real database, real folders on disk and a scripted engine.
 * Each case first puts files or links in place, then Given writes the task's rows and builds a
 * matching basic, and ReDownload queues the command and waits for it to end. Afterwards the case
 * compares four things: what is left on disk, the starts the manager logged, the results the
 * callback got and the stored status. Cases of one test share the folders, the database and the
 * manager, so each clears the logs it checks exactly.
 */
#include "family/ReDownloadFileRemovers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/helper/RemoverTestSupport.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "storage/task/TaskStorageTestSupport.h"
#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CStartCallback = CRecordingCallback<ITaskStartCallback>;

// A Succeeded task 7 in the database whose files lie in save/, redownloaded
// through the command with the real removers; outside/ is no task's folder.
class ReDownloadFileRemoversTest : public RemoverTestBase {
protected:
    void SetUp() override {
        RemoverTestBase::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be
        // noticed here before the storage and folders are built on top of it.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_storage.Init());
        for (const char16_t* folder : {u"save", u"cfg", u"outside", u"outside/sub"})
            MakeFolder(At(folder));
        for (const char16_t* name : {u"outside/a", u"outside/sub/a", u"outside/sub/b"})
            ASSERT_TRUE(os::WriteFile(At(name), "theirs"));
    }
    std::u16string Save() const { return At(u"save"); }
    std::u16string Seed() const { return At(u"cfg/hash.torrent"); }

    // The stored rows of a task of type named name, and its basic.
    void Given(uint32_t type, const std::u16string& name, uint32_t status = TS_Succeeded) {
        // Name and folder reach the removers through these rows, while type and status are read
        // from the basic, so the two halves of Given must describe the same task. The text is
        // pasted between single quotes unescaped; a name or path used here must not contain one.
        ASSERT_TRUE(ZkTorvane::testing::Exec(
            m_storage.db.db(),
            "UPDATE TaskBase SET Status=" + std::to_string(status) + ", SavePath='" +
                os::ToUtf8(Save()) + "/', Name='" + os::ToUtf8(name) + "' WHERE TaskId=7;" +
                "UPDATE BtTask SET SeedFile='" + os::ToUtf8(Seed()) + "' WHERE TaskId=7"));
        ASSERT_EQ(CTaskBasic::Create(&m_manager, &m_basic), S_OK);
        m_basic->SetTaskId(ZkTorvane::testing::kTask);
        m_basic->SetType(type);
        m_basic->SetStatusBits(status);
    }
    // S_OK from ReDownloadAsync means only that the command was accepted; a delete that fails
    // later is reported through the callback. The wait is given a running total, so m_finished
    // goes up by one for each command of the whole test and must not be reset between cases.
    void ReDownload() {
        ASSERT_EQ(
            m_basic->ReDownloadAsync(false, static_cast<ITaskStartCallback*>(m_callback.Get()), 3),
            S_OK);
        ASSERT_TRUE(m_storage.WaitFinished(++m_finished));
    }
    void ExpectOutsideUntouched() {
        for (const char16_t* name : {u"outside/a", u"outside/sub/a", u"outside/sub/b"})
            EXPECT_EQ(os::ReadRegularFile(At(name), 64), "theirs") << os::ToUtf8(name);
    }

    ZkTorvane::testing::TaskStorageFixture m_storage;
    // Declared after the storage and before the manager: members are destroyed in reverse order,
    // so the manager goes before the executor and the removers whose addresses it was given.
    CReDownloadFileRemovers m_removers{At(u"cfg"), nullptr};
    CCommandTaskManager m_manager{&m_storage.host.executor(), &m_removers};
    os::ComPtr<CTaskBasic> m_basic;
    os::ComPtr<CStartCallback> m_callback = os::ComObject<CStartCallback>::Create();
    size_t m_finished = 0;
};

TEST_F(ReDownloadFileRemoversTest, EachFamilyDeletesItsFilesInsideItsFolderAndStartsAgain) {
    MakeFile(Save() + u"/neighbour");
    MakeFile(Seed());
    struct Case {
        uint32_t type;
        const char16_t* name;
        std::vector<std::u16string> files;  // below save/
        const char* start;
    } cases[] = {
        {kTaskTypeP2sp, u"a.bin", {u"a.bin"}, "Start 0 -12 callback"},
        {kTaskTypeEmule, u"a.avi", {u"a.avi"}, "Start 0 -12 callback"},
        {kTaskTypeBt, u"T", {u"T/a", u"T/sub/b"}, "BtStart 0 -12 callback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_manager.operations.clear();
        if (c.type == kTaskTypeBt) {
            MakeFolder(Save() + u"/T");
            MakeFolder(Save() + u"/T/sub");
            // Each pair is a folder and a file name. The first folder has no trailing slash and
            // the second has one, and both must lead to the right file: save/T/a and save/T/sub/b.
            ScriptList("get_bt_data_file_list_u",
                       {{Save() + u"/T", u"a"}, {Save() + u"/T/sub/", u"b"}});
        }
        for (const std::u16string& file : c.files) MakeFile(Save() + u"/" + file);
        Given(c.type, c.name);
        ReDownload();
        for (const std::u16string& file : c.files)
            EXPECT_FALSE(Exists(Save() + u"/" + file)) << os::ToUtf8(file);
        EXPECT_EQ(m_manager.operations, std::vector<std::string>{c.start});
    }
    // With T/a and T/sub/b deleted, both folders are empty and have to go as well, T/sub before T.
    // The neighbour in save/ belongs to none of the tasks and must outlive all three cases.
    EXPECT_FALSE(os::DirectoryExists(Save() + u"/T"));
    EXPECT_TRUE(Exists(Seed())) << "the torrent stays for the new download";
    EXPECT_TRUE(Exists(Save() + u"/neighbour"));
    EXPECT_TRUE(m_callback->results.empty());
}

// In the first two cases the name sub/a leads through the link save/sub to outside/sub/a, a file
// that exists, so a remover that followed the link would delete it. In the BitTorrent cases the
// link is the data folder T itself, or T/sub inside a real T. The refusal has to come back as
// E_ACCESSDENIED, with no start.
TEST_F(ReDownloadFileRemoversTest, LinksAtTheDataFolderOrBelowAreRefusedAndReported) {
    struct Case {
        uint32_t type;
        const char16_t* name;
        const char16_t* link;    // below save/, naming the outside folder
        const char16_t* target;  // below outside/
    } cases[] = {
        {kTaskTypeP2sp, u"sub/a", u"sub", u"sub"},
        {kTaskTypeEmule, u"sub/a", u"sub", u"sub"},
        {kTaskTypeBt, u"T", u"T", u""},
        {kTaskTypeBt, u"T", u"T/sub", u"sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(std::u16string(c.name) + u" " + c.link));
        m_manager.operations.clear();
        m_callback->results.clear();
        const std::u16string link = Save() + u"/" + c.link;
        // Only the last case needs T as a real folder. In the case before it the link itself takes
        // the name T, so making the folder for every case would leave no room for the link.
        if (std::u16string_view(c.link) == u"T/sub") MakeFolder(Save() + u"/T");
        // An empty target links to outside/ itself: T/a would then name outside/a, and T/sub/b
        // would name outside/sub/b.
        ASSERT_TRUE(os::CreateSymbolicLink(At(u"outside/") + c.target, link));
        ScriptList("get_bt_data_file_list_u", {{Save() + u"/T", u"a"}, {Save() + u"/T/sub", u"b"}});
        Given(c.type, c.name);
        ReDownload();
        ExpectOutsideUntouched();
        EXPECT_TRUE(m_manager.operations.empty()) << "no start over files that stayed";
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_ACCESSDENIED});
        EXPECT_EQ(m_storage.Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "1");
        // The next case may need the same name, as save/sub serves both P2SP and eD2k, so the link
        // has to go before the loop continues.
        ASSERT_TRUE(os::DeleteFile(link));
    }
}

// Here the link is the last component of the path and not a folder on the way to it. Deleting the
// name removes the link alone, so this is no refusal and the task starts again.
TEST_F(ReDownloadFileRemoversTest, ADataFileThatIsALinkGoesItselfAndItsTargetStays) {
    for (uint32_t type : {kTaskTypeP2sp, kTaskTypeEmule}) {
        SCOPED_TRACE(type);
        m_manager.operations.clear();
        // Made anew for each type, because the pass before has deleted it.
        ASSERT_TRUE(os::CreateSymbolicLink(At(u"outside/a"), Save() + u"/a.bin"));
        Given(type, u"a.bin");
        ReDownload();
        EXPECT_FALSE(os::IsSymbolicLink(Save() + u"/a.bin"));
        ExpectOutsideUntouched();
        EXPECT_EQ(m_manager.operations, std::vector<std::string>{"Start 0 -12 callback"});
    }
    EXPECT_TRUE(m_callback->results.empty());
}

// Separates a file that is gone already, which lets the task start, from one that could not be
// deleted or even named, which answers E_FAIL. A missing name, torrent or file list counts as
// failure, since the remover then cannot tell what it left behind.
TEST_F(ReDownloadFileRemoversTest, OnlyWhatCouldNotGoOrBeFoundKeepsTheTaskFromStarting) {
    // A non-empty folder by the data file's name: unlinking it fails.
    MakeFolder(Save() + u"/full.bin");
    MakeFile(Save() + u"/full.bin/inside");
    // With a plain file called plain, the path plain/a.bin cannot exist, so that case counts as a
    // file already gone.
    MakeFile(Save() + u"/plain");
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t status;
        const char16_t* name;
        const char* failingCall;   // the engine function that answers an error, if any
        const char* storedChange;  // SQL run on the rows after they are written, if any
        HRESULT result;            // S_OK: the task starts again
    } cases[] = {
        {"a data file that stays", kTaskTypeP2sp, TS_Succeeded, u"full.bin", nullptr, nullptr,
         E_FAIL},
        {"a failed temporary delete", kTaskTypeP2sp, TS_Stopped, u"a.bin", "delete_tempfile_u",
         nullptr, E_FAIL},
        {"a failed eD2k delete", kTaskTypeEmule, TS_Stopped, u"a.avi", "delete_emule_temp_files_u",
         nullptr, E_FAIL},
        {"no data file list", kTaskTypeBt, TS_Succeeded, u"T", "get_bt_data_file_list_u", nullptr,
         E_FAIL},
        {"no torrent to list the files by", kTaskTypeBt, TS_Succeeded, u"T", nullptr,
         "UPDATE BtTask SET SeedFile=NULL WHERE TaskId=7", E_FAIL},
        {"no name to find the data file by", kTaskTypeP2sp, TS_Succeeded, u"", nullptr, nullptr,
         E_FAIL},
        {"a data file already gone", kTaskTypeP2sp, TS_Succeeded, u"gone.bin", nullptr, nullptr,
         S_OK},
        {"a plain file where a folder would be", kTaskTypeP2sp, TS_Succeeded, u"plain/a.bin",
         nullptr, nullptr, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_manager.operations.clear();
        m_callback->results.clear();
        if (c.failingCall) m_control.te_ctl_push_result(c.failingCall, TE_ERROR_GENERIC);
        Given(c.type, c.name, c.status);
        // Must run after Given, which writes SeedFile afresh for every case, and before
        // ReDownload, whose command reads the rows.
        if (c.storedChange) {
            ASSERT_TRUE(ZkTorvane::testing::Exec(m_storage.db.db(), c.storedChange));
        }
        ReDownload();
        if (c.result == S_OK) {
            EXPECT_EQ(m_manager.operations, std::vector<std::string>{"Start 0 -12 callback"});
            EXPECT_TRUE(m_callback->results.empty());
        } else {
            EXPECT_TRUE(m_manager.operations.empty()) << "no start over files that stayed";
            EXPECT_EQ(m_callback->results, std::vector<HRESULT>{c.result});
            // The cases begin with either of two statuses, yet each failed one must end with 1
            // stored.
            EXPECT_EQ(m_storage.Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "1");
        }
    }
    EXPECT_TRUE(Exists(Save() + u"/full.bin/inside"));
}

}  // namespace
}  // namespace ZkTorvane
