/*
 * Drives P2SP tasks against a scriptable engine and a recording manager, with real files in a
 * temporary folder. A test makes a task, acts on it and then compares the record, the status, the
 * logged statements and events, the engine's call counts and the files on disk. ClearLog parts the
 * entries of the set-up from those of the step under test, and a pushed result makes a chosen
 * engine function give a chosen answer.
 */
#include "family/p2sp/P2spTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "family/p2sp/P2spTestSupport.h"
#include "family/p2sp/import/P2spTaskImporter.h"
#include "foundation/links/PrivateLink.h"
#include "platform/com/Variant.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "task/property/TaskPropertyList.h"
#include "task/record/TaskExtraRecord.h"
#include "testing/EngineControl.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

class P2spTaskTest : public P2spTaskFixture {
protected:
    // The default name matters to the tests that look for file.bin, file.bin.vd and
    // file.bin.vd.cfg on disk. A null name leaves the naming to the engine.
    CP2spTask* NewTask(const char16_t* url = u"http://host/dir/file.bin",
                       const char16_t* name = u"file.bin") {
        return NewCommittedTask(url, name);
    }
    std::u16string File(const std::u16string& name) const { return m_dir.File(name); }
    // RestartMatrix resets the control for each row and expects exact counts, so the count must
    // start again at zero with ResetInitialised.
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
};

TEST_F(P2spTaskTest, CreationStoresTheValuesAndTheOfflineLinksIds) {
    // The link ends in two slashes and a backslash; the record must hold it with the whole run
    // reduced to one slash.
    CP2spTask* task = NewTask(u"http://host/a//\\");
    const CP2spTaskRecord& r = task->GetP2spRecord();
    EXPECT_EQ(r.url, u"http://host/a/");
    EXPECT_EQ(r.referenceUrl, u"http://ref/");
    EXPECT_EQ(r.savePath, m_folder);
    EXPECT_EQ(r.name, u"file.bin");
    EXPECT_EQ(r.description, u"about");
    EXPECT_EQ(Status(task), uint32_t(TS_StandBy));
    EXPECT_EQ(task->GetTaskBasic()->GetTypeValue(), 1u);
    ASSERT_NE(task->GetP2spExtra(), nullptr);
    ASSERT_NE(task->GetP2spStatusDetail(), nullptr);
    // Creating a task must not send column updates through the manager; those belong to later
    // changes.
    EXPECT_TRUE(m_manager.statements.empty());

    // A zvod link carries its CID: the task takes it; no GCID came with it.
    CP2spTask* vod = NewTask(
        u"http://dl.example.com/f.zv?type=zvod&tcid=0102030405060708090a0b0c0d0e0f1011121314"
        u"&name=movie&ext=.mkv&filesize=1000");
    // The 40 hex digits of tcid decode to 20 bytes, the size of this buffer, so the first byte is
    // 0x01 and the last 0x14.
    uint8_t cid[20] = {};
    ASSERT_EQ(vod->GetCid(cid), S_OK);
    EXPECT_EQ(cid[0], 0x01);
    EXPECT_EQ(cid[19], 0x14);
    // The buffer is used again only as a place to write to; the return code is what counts here.
    EXPECT_EQ(vod->GetGcid(cid), kIdNotReceived);
    // The two kinds of link differ here: the zvod task takes part in the block refresh, the plain
    // http task skips it.
    EXPECT_EQ(vod->SkipsBlockRefresh(), 0);
    EXPECT_EQ(task->SkipsBlockRefresh(), 1);

    // Folder and name are where files go: neither may leave the folder nor
    // depend on the working directory.
    struct Refused {
        // The first three rows have a bad folder (empty, relative, null) with a good name; the
        // last two have a good folder with a name that climbs out of it or holds a separator.
        const char16_t* folder;
        const char16_t* name;
    } refused[] = {
        {u"", u"a"}, {u"relative/", u"a"}, {nullptr, u"a"}, {u"/d/", u"../a"}, {u"/d/", u"x/y"}};
    for (const Refused& c : refused) {
        os::ComPtr<ITask> made;
        EXPECT_EQ(
            CreateNewP2spTask(
                &m_manager, {.url = u"http://h/a", .folder = c.folder, .name = c.name}, made.Put()),
            E_INVALIDARG);
        // A refused creation must leave the out pointer empty, so that a caller cannot go on with
        // a half-made task.
        EXPECT_FALSE(made);
    }
}

// An importer result that answers no ICodePage: its code pages are unknown.
class CResultWithoutCodePages : public IP2spTaskImporterResult {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskImporterResult>;
    CResultWithoutCodePages(std::u16string url, std::u16string dataFile)
        : m_url(std::move(url)), m_dataFile(std::move(dataFile)) {}
    // Both strings are allocated for the caller to free, as is usual for BSTR out parameters. The
    // missing reference link is given as empty text, not as null.
    HRESULT GetUrl(os::BSTR* pUrl, os::BSTR* pReferenceUrl) override {
        *pUrl = os::SysAllocString(m_url);
        *pReferenceUrl = os::SysAllocString(u"");
        return S_OK;
    }
    HRESULT GetDataFile(os::BSTR* pText) override {
        *pText = os::SysAllocString(m_dataFile);
        return S_OK;
    }

protected:
    // Protected, so that the object ends through its reference count and not by a direct delete.
    virtual ~CResultWithoutCodePages() = default;

private:
    std::u16string m_url;
    std::u16string m_dataFile;
};

// Builds the result as the importer would after a find. Only the link's code page is set; the
// reference link's keeps its default, which the import test expects to come out as kNoCodePage.
os::ComPtr<IP2spTaskImporterResult> ImporterResult(const std::u16string& url,
                                                   const std::u16string& dataFile,
                                                   uint32_t urlCodePage) {
    auto result = os::ComObject<CP2spTaskImporterResult>::Create(dataFile);
    P2spImportResult found;
    found.url = url;
    found.referenceUrl = u"http://host/";
    found.urlCodePage = urlCodePage;
    result->Assign(found);
    return os::ComPtr<IP2spTaskImporterResult>(result.Get());
}

// The views' resource count (property 11) is the detail's count of resources in use.
TEST_F(P2spTaskTest, TheViewsResourceCountIsTheResourcesInUse) {
    CP2spTask* task = NewTask();
    // Counter 1 is the detail's first family word, the one GetUsingResourceCount reads. Setting it
    // directly spares the test a running download.
    task->GetP2spStatusDetail()->SetFamilyCounter1(5);
    os::ComPtr<CTaskPropertyList> list;
    ASSERT_EQ(CTaskPropertyList::Create(list.Put()), S_OK);
    const uint32_t id = 11;
    task->GetTaskBasic()->GetPropertyValue(&id, 1, list.Get());
    os::ScopedVariant v;
    ASSERT_EQ(list->GetValue(11, v.get()), S_OK);
    // The 32-bit count reaches the property list as a 64-bit integer, hence llVal.
    EXPECT_EQ(v.value().llVal, 5);
}

TEST_F(P2spTaskTest, AnImportedTaskKeepsItsFileAndItsName) {
    // Both results name the same link and file and go through the same checks. Only the expected
    // code page differs: 936 is carried over from the first, while the second cannot tell one and
    // yields kNoCodePage.
    struct Case {
        const char* name;
        os::ComPtr<IP2spTaskImporterResult> result;
        uint32_t urlCodePage;
    } cases[] = {
        {"the importer's result",
         ImporterResult(u"http://host/x/imported.bin", File(u"imported.bin"), 936), 936},
        {"a result without code pages",
         os::ComObject<CResultWithoutCodePages>::Create(u"http://host/x/imported.bin",
                                                        File(u"imported.bin")),
         kNoCodePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::ComPtr<ITask> made;
        ASSERT_EQ(CreateImportedP2spTask(&m_manager, c.result.Get(), made.Put()), S_OK);
        os::ComPtr<CP2spTask> task(os::ImplementationOf<CP2spTask>(made.Get()));
        // The list holds a reference of its own, so the task outlives this pass of the loop.
        m_tasks.push_back(task);
        const CP2spTaskRecord& r = task->GetP2spRecord();
        EXPECT_EQ(r.url, u"http://host/x/imported.bin");
        // The importer gives one full path, which the task splits: the folder part becomes
        // savePath and the last part the name.
        EXPECT_EQ(r.savePath, m_folder);
        EXPECT_EQ(r.name, u"imported.bin");
        EXPECT_EQ(r.urlCodePage, c.urlCodePage);
        EXPECT_EQ(r.referenceUrlCodePage, kNoCodePage);
        EXPECT_EQ(task->IsFileNameFixed(), S_OK);
        // The flag is set by the import itself; this test never writes imported.bin. A later start
        // therefore looks for data to continue instead of beginning a new download.
        EXPECT_TRUE(r.flags & kTaskRecordFileCreated);
    }

    // One pointer serves all three refusals (no result, an empty link, a relative data file) and
    // must still be empty after the last.
    os::ComPtr<ITask> refused;
    EXPECT_EQ(CreateImportedP2spTask(&m_manager, nullptr, refused.Put()), E_INVALIDARG);
    EXPECT_EQ(CreateImportedP2spTask(&m_manager, ImporterResult(u"", File(u"a.bin"), 0).Get(),
                                     refused.Put()),
              E_INVALIDARG);
    EXPECT_EQ(
        CreateImportedP2spTask(&m_manager, ImporterResult(u"http://h/a", u"relative.bin", 0).Get(),
                               refused.Put()),
        E_INVALIDARG);
    EXPECT_FALSE(refused);
}

// Restarting a task whose file was created before: the engine's temporary file
// is continued, a finished file completes the task, and only the engine's
// answer "no temporary file" lets the download start anew over it.
TEST_F(P2spTaskTest, RestartMatrix) {
    // TempFiles means the pair file.bin.vd and file.bin.vd.cfg without file.bin; Finished means
    // file.bin alone.
    enum class Disk { Nothing, TempFiles, Finished };
    // The fields up to answer set the scene; those from result on are what StartTask must return
    // and leave behind.
    struct Case {
        const char* name;
        Disk disk;
        bool fileCreated;
        uint32_t previous;
        // Null means that the engine answers by its own rules, and answer is then ignored.
        const char* scripted;  // function whose next answer is pushed
        int32_t answer;
        HRESULT result;
        uint32_t status;
        bool engineTask;
        const char* creates;  // the creation function called, or ""
        bool tempDeleted;
        Disk after;
    } cases[] = {
        {"temporary file present", Disk::TempFiles, true, TS_Stopped, nullptr, 0, S_OK, TS_StandBy,
         true, "create_continued_task_u", false, Disk::TempFiles},
        {"none, the file on disk", Disk::Finished, true, TS_Stopped, nullptr, 0, S_OK, TS_Succeeded,
         false, "", false, Disk::Finished},
        {"none and no file", Disk::Nothing, true, TS_Stopped, nullptr, 0, kEngineTaskCreatedAnew,
         TS_StandBy, true, "create_new_task_u", true, Disk::TempFiles},
        {"continuation pending", Disk::TempFiles, true, TS_Stopped, "create_continued_task_u",
         EngineResultPending, E_FAIL, TS_StandBy, false, "create_continued_task_u", false,
         Disk::TempFiles},
        {"continuation failing", Disk::TempFiles, true, TS_Stopped, "create_continued_task_u", -1,
         E_FAIL, TS_Failed, false, "create_continued_task_u", false, Disk::TempFiles},
        {"test failing", Disk::TempFiles, true, TS_Stopped, "is_tempfile_exist_u", -1, E_FAIL,
         TS_Failed, false, "", false, Disk::TempFiles},
        // A new download never takes over files it did not make: another
        // download's (or the user's) stay as they are and the task fails.
        {"never started, files of another there", Disk::TempFiles, false, TS_StandBy, nullptr, 0,
         E_FAIL, TS_Failed, false, "create_new_task_u", false, Disk::TempFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the call counts and any scripted answer of the row before, so that the exact
        // counts below hold for this row alone.
        ASSERT_TRUE(m_control.ResetInitialised());
        CP2spTask* task = NewTask();
        const std::u16string file = File(u"file.bin");
        // Each row uses the same file name, so leftovers of the last row must go first. The result
        // is ignored because a file may well be absent.
        for (const char16_t* suffix : {u"", u".vd", u".vd.cfg"})
            (void)os::DeleteFile(file + suffix);
        if (c.disk == Disk::TempFiles) {
            ASSERT_TRUE(os::WriteFile(file + u".vd", "part"));
            ASSERT_TRUE(os::WriteFile(file + u".vd.cfg", "cfg"));
        }
        if (c.disk == Disk::Finished) {
            ASSERT_TRUE(os::WriteFile(file, "whole"));
        }
        (void)task->UpdateFileCreated(c.fileCreated);
        // StartTask weighs the flag and the previous status, so both have to be in place before it
        // runs.
        task->GetExtraCore()->SetPreviousStatus(c.previous);
        if (c.scripted) m_control.te_ctl_push_result(c.scripted, c.answer);

        int32_t adopt = NoEngineTask;
        // With NoEngineTask there is nothing to adopt and the task must make its own. In the row
        // "none and no file" the file was created once but nothing is left: the temporary files
        // are deleted, create_new_task_u is called once and the result is kEngineTaskCreatedAnew.
        EXPECT_EQ(task->StartTask(&adopt), c.result);
        EXPECT_EQ(Status(task), c.status);
        EXPECT_EQ(task->GetEngineTask() != NoEngineTask, c.engineTask);
        for (const char* creation : {"create_continued_task_u", "create_new_task_u"}) {
            // The empty text matches neither name, so such a row demands zero calls of both
            // functions.
            EXPECT_EQ(Calls(creation), std::string(c.creates) == creation ? 1u : 0u) << creation;
        }
        EXPECT_EQ(Calls("delete_tempfile_u"), c.tempDeleted ? 1u : 0u);
        EXPECT_EQ(os::FileExists(file), c.after == Disk::Finished);
        EXPECT_EQ(os::FileExists(file + u".vd"), c.after == Disk::TempFiles);
        EXPECT_EQ(os::FileExists(file + u".vd.cfg"), c.after == Disk::TempFiles);
        // Existing data must survive every row that starts with it, whether it is continued, fails
        // or belongs to another download. The limit of 16 exceeds both texts, so appended bytes
        // would show too.
        if (c.disk == Disk::TempFiles) {
            EXPECT_EQ(os::ReadRegularFile(file + u".vd", 16), "part");
            EXPECT_EQ(os::ReadRegularFile(file + u".vd.cfg", 16), "cfg");
        }
        // The task is unloaded before its reference is dropped, and before the next row makes
        // another task for the same path.
        UnloadP2spTask(task);
        m_tasks.clear();
    }
}

// A link under a data file's name: the engine refuses the new task and the
// task fails with the path-taken code.
TEST_F(P2spTaskTest, AFileInTheWayOfTheDataFilesFailsTheTaskWithItsOwnCode) {
    CP2spTask* task = NewTask();
    // The target is never made, so the link dangles. A check that followed the link would find
    // nothing in the way.
    ASSERT_TRUE(os::CreateSymbolicLink(File(u"elsewhere"), File(u"file.bin.vd")));
    int32_t adopt = NoEngineTask;
    EXPECT_EQ(task->StartTask(&adopt), E_FAIL);
    EXPECT_EQ(Status(task), uint32_t(TS_Failed));
    // The general E_FAIL does not tell why; the reason is kept in the extra record.
    EXPECT_EQ(task->GetExtraCore()->GetExtraRecord()->failureErrorCode, kFailurePathTaken);
    // Had the engine opened the data file through the link, the target would exist now.
    EXPECT_FALSE(os::FileExists(File(u"elsewhere")));
}

TEST_F(P2spTaskTest, AFinishedEngineTaskLeavesTheFileAndDeleteDataFilesRemovesWhatIsThere) {
    CP2spTask* task = NewTask();
    int32_t adopt = NoEngineTask;
    ASSERT_EQ(task->StartTask(&adopt), S_OK);
    const std::u16string file = File(u"file.bin");
    EXPECT_TRUE(os::FileExists(file + u".vd"));
    EXPECT_EQ(task->IsContinuable(), S_OK);
    // Reaching the complete state makes the test engine swap its two temporary files for the
    // finished one, which the next three checks confirm.
    m_control.te_ctl_set_task_state(task->GetEngineTask(), TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(os::FileExists(file));
    EXPECT_FALSE(os::FileExists(file + u".vd"));
    EXPECT_FALSE(os::FileExists(file + u".vd.cfg"));

    // DeleteDataFiles asks the engine once and deletes what its answer names.
    (void)task->UpdateFileCreated(true);
    task->SetContinuability(0);
    task->DeleteDataFiles();
    // The temporary files went at completion, so the finished file is what had to be deleted.
    EXPECT_FALSE(os::FileExists(file));
}

TEST_F(P2spTaskTest, WithoutANameTheEngineNamesItsFilesFromTheUrl) {
    // The engine takes the last part of the link's path and drops the query, so dir/got.bin?x=1
    // gives got.bin.
    CP2spTask* task = NewTask(u"http://host/dir/got.bin?x=1", nullptr);
    int32_t adopt = NoEngineTask;
    ASSERT_EQ(task->StartTask(&adopt), S_OK);
    EXPECT_TRUE(os::FileExists(File(u"got.bin.vd")));
    EXPECT_TRUE(os::FileExists(File(u"got.bin.vd.cfg")));
    // A scripted answer wins over the disk.
    const std::u16string path = File(u"got.bin");
    // Starts at 9, which is neither yes nor no, so a 0 afterwards proves that the call wrote it.
    uint32_t exists = 9;
    const uint64_t none = 0;
    m_control.te_ctl_set_answer_values("is_tempfile_exist_u", &none, 1);
    // Goes to the engine's function table directly, past the task. The temporary files do exist at
    // this point, so only the scripted value can explain the 0.
    ASSERT_EQ(CDownloadInterface::Functions().is_tempfile_exist_u(path.data(),
                                                                  uint32_t(path.size()), &exists),
              TE_OK);
    EXPECT_EQ(exists, 0u);
}

TEST_F(P2spTaskTest, ChangeUrlStoresTheDecodedPrivateLink) {
    CP2spTask* task = NewTask();
    int32_t adopt = NoEngineTask;
    ASSERT_EQ(task->StartTask(&adopt), S_OK);
    // Drops what creation and start have logged, so the lists below can be compared whole.
    m_manager.ClearLog();
    std::string link;
    zk::win32::MakePrivateLink(&link, "http://other/new.bin");
    const std::u16string linkText = os::FromUtf8(link);
    EXPECT_EQ(task->ChangeUrl(linkText.c_str(), nullptr, 65001, kNoCodePage), S_OK);
    const CP2spTaskRecord& r = task->GetP2spRecord();
    EXPECT_EQ(r.url, u"http://other/new.bin");
    EXPECT_EQ(r.urlCodePage, 936u);  // the code page the engine detected
    EXPECT_EQ(r.referenceUrl, u"");
    EXPECT_EQ(m_manager.statements, std::vector<int>{42});
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"UrlChanged"});
    std::string cfg = os::ReadRegularFile(File(u"file.bin.vd.cfg"), 4096).value_or("");
    // The engine's own file holds the plain link too, so the private link was decoded before it
    // was handed over.
    EXPECT_EQ(cfg, "http://other/new.bin");

    // The engine refusing the change changes nothing.
    m_manager.ClearLog();
    // The engine is asked before the record changes, so its refusal must leave the link and the
    // statement log as they were.
    m_control.te_ctl_push_result("update_datafile_u", -1);
    EXPECT_EQ(task->ChangeUrl(u"http://third/x", u"r"), E_FAIL);
    // r refers to the task's live record and not to a copy, so this reads the value after the
    // failed call.
    EXPECT_EQ(r.url, u"http://other/new.bin");
    EXPECT_TRUE(m_manager.statements.empty());
}

TEST_F(P2spTaskTest, SetFileNameOnAFixedNameNeedsForce) {
    CP2spTask* task = NewTask();
    int32_t adopt = NoEngineTask;
    ASSERT_EQ(task->StartTask(&adopt), S_OK);
    ASSERT_EQ(task->SetFileNameFixed(true), S_OK);
    m_manager.ClearLog();

    // The refusal comes before any change: name, naming type and statement log stay as they were.
    EXPECT_EQ(task->SetFileName(u"new.bin", false, false), kFileNameFixed);
    EXPECT_EQ(task->GetP2spRecord().name, u"file.bin");
    EXPECT_EQ(task->GetP2spRecord().namingType, kNamingTypeNone);
    EXPECT_TRUE(m_manager.statements.empty());

    EXPECT_EQ(task->SetFileName(u"new.bin", true, true), S_OK);
    EXPECT_EQ(task->GetP2spRecord().name, u"new.bin");
    EXPECT_EQ(task->GetP2spRecord().namingType, kNamingTypeCompleteFileName);
    EXPECT_EQ(task->IsFileNameFixed(), S_OK);
    // The vectors are compared element by element, so the order of the two writes is checked as
    // well.
    EXPECT_EQ(m_manager.statements, (std::vector<int>{56, 55}));
    EXPECT_EQ(Calls("set_complete_file_name_u"), 1u);
    // The engine's data files follow the name.
    EXPECT_TRUE(os::FileExists(File(u"new.bin.vd")));

    // The name is still fixed here, yet bad names are answered with E_INVALIDARG and not with
    // kFileNameFixed.
    EXPECT_EQ(task->SetFileName(u"../up.bin", false, true), E_INVALIDARG);
    EXPECT_EQ(task->SetFileName(nullptr, false, true), E_INVALIDARG);
}

TEST_F(P2spTaskTest, RenameMovesTheFinishedFileWithoutReplacing) {
    CP2spTask* task = NewTask();
    // A new task is in TS_StandBy, and its name cannot be changed this way before the download has
    // succeeded.
    EXPECT_EQ(task->Rename(TestBstr(u"b.bin")), kNotAllowedInStatus);
    // Sets the status by hand, without a download, so the test has to write the finished file
    // itself.
    task->GetTaskBasic()->SetStatus(TS_Succeeded);
    ASSERT_TRUE(os::WriteFile(File(u"file.bin"), "mine"));
    ASSERT_TRUE(os::WriteFile(File(u"taken.bin"), "theirs"));

    // The two contents tell the files apart: after the refusal each must still lie under its old
    // name, and the record must not have moved on.
    EXPECT_EQ(task->Rename(TestBstr(u"taken.bin")), kTargetNameExists);
    EXPECT_EQ(os::ReadRegularFile(File(u"file.bin"), 64).value_or(""), "mine");
    EXPECT_EQ(os::ReadRegularFile(File(u"taken.bin"), 64).value_or(""), "theirs");
    EXPECT_EQ(task->GetP2spRecord().name, u"file.bin");

    // The task's own name counts as success although a file of that name exists; it is not taken
    // for a clash.
    EXPECT_EQ(task->Rename(TestBstr(u"file.bin")), S_OK);
    EXPECT_EQ(task->Rename(TestBstr(u"../out.bin")), E_INVALIDARG);
    EXPECT_EQ(task->Rename(TestBstr(u"b.bin")), S_OK);
    EXPECT_EQ(os::ReadRegularFile(File(u"b.bin"), 64).value_or(""), "mine");
    EXPECT_EQ(task->GetP2spRecord().name, u"b.bin");
    // Of the five calls so far only the last moved a file, so the engine hears of one move.
    EXPECT_EQ(Calls("notify_hub_moved_u"), 1u);

    ASSERT_TRUE(os::DeleteFile(File(u"b.bin")));
    // With the source gone the move fails, and the record must keep b.bin and not run ahead to
    // c.bin.
    EXPECT_EQ(task->Rename(TestBstr(u"c.bin")), kFileNotFound);
    EXPECT_EQ(task->GetP2spRecord().name, u"b.bin");
}

TEST_F(P2spTaskTest, SavePathAndDescriptionAreWrittenAndAnnounced) {
    CP2spTask* task = NewTask();
    m_manager.ClearLog();
    EXPECT_EQ(task->SetSavePath(TestBstr(m_dir.path() + u"/sub")), S_OK);
    // The path was given without a closing separator; the record gets one, so that a file name can
    // be appended directly.
    EXPECT_EQ(task->GetP2spRecord().savePath, m_dir.path() + u"/sub/");
    EXPECT_EQ(task->SetDescription(TestBstr(u"new words")), S_OK);
    // One write for each change, in the order of the calls; the events and the dispatches below
    // follow the same order.
    EXPECT_EQ(m_manager.statements, (std::vector<int>{54, 59}));
    EXPECT_EQ(m_manager.events,
              (std::vector<std::string>{"SavePathChanged", "DescriptionChanged"}));
    EXPECT_EQ(m_manager.dispatches,
              (std::vector<uint32_t>{kTaskChangeSavePath, kTaskChangeDescription}));
    // An empty folder would be the root once a separator is appended.
    EXPECT_EQ(task->SetSavePath(TestBstr(u"")), E_INVALIDARG);
    EXPECT_EQ(task->SetSavePath(TestBstr(u"rel")), E_INVALIDARG);
    // Both refused folders leave the last good one in the record.
    EXPECT_EQ(task->GetP2spRecord().savePath, m_dir.path() + u"/sub/");
}

TEST_F(P2spTaskTest, ATaskWithoutFolderTouchesNoFileRelativeToTheWorkingDirectory) {
    CP2spTask* task = NewTask();
    // Cleared in the record directly, because SetSavePath refuses an empty folder.
    task->GetP2spRecord().savePath.clear();
    (void)task->UpdateFileCreated(true);
    // Without a folder the path is empty. A bare file.bin would be looked up in the working
    // directory.
    EXPECT_EQ(task->FullFilePath(), u"");
    EXPECT_EQ(task->IsContinuable(), S_FALSE);
    task->DeleteDataFiles();
    // IsContinuable and DeleteDataFiles must both stop before the engine, since either could
    // otherwise reach a file that is not the task's.
    EXPECT_EQ(Calls("is_tempfile_exist_u"), 0u);
    EXPECT_EQ(Calls("delete_tempfile_u"), 0u);
    EXPECT_EQ(task->ChangeUrl(u"http://h/b", nullptr), E_FAIL);
    int32_t adopt = NoEngineTask;
    // The start fails ahead of the engine call, and the task ends up in TS_Failed instead of
    // staying in standby.
    EXPECT_EQ(task->StartTask(&adopt), E_INVALIDARG);
    EXPECT_EQ(Status(task), uint32_t(TS_Failed));
    EXPECT_EQ(Calls("create_new_task_u"), 0u);
}

TEST_F(P2spTaskTest, AGivenEngineTaskGoesWhenTheExtraIsNotLoaded) {
    CP2spTask* task = NewTask();
    // This reference keeps the extra alive while the task is without it, so that it can be put
    // back at the end.
    os::ComPtr<ITaskExtraCore> extra(task->GetExtraCore());
    task->SetExtra(nullptr);
    int32_t given = zk::testing::EngineControl::NewP2spTask();
    // A copy is needed because CreateEngineTask resets given, and the check on the engine still
    // needs the number.
    const int32_t id = given;
    // The call takes over the given engine task even when it fails: it is removed from the engine,
    // the caller's variable is reset and the task does not keep it. Otherwise nobody would be left
    // to end it.
    EXPECT_EQ(task->CreateEngineTask(&given), kExtraNotLoaded);
    EXPECT_EQ(given, NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_task_exists(id), 0);
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
    // Restored so that the task does not meet its clean-up without an extra.
    task->SetExtra(extra.Get());
}

TEST_F(P2spTaskTest, StatusDetailCarriesTheRecordsFlags) {
    CP2spTask* task = NewTask();
    (void)task->UpdateP2spFlag(kP2spOriginResourceUsed, true);
    (void)task->UpdateCid(CHashId20(std::string(20, 'c').data(), 20));
    // Carries the record's flags over to the detail, so it has to follow the two updates above.
    task->SyncStatusDetailFlags();
    os::ComPtr<ITaskStatusDetail> detail;
    ASSERT_EQ(task->GetStatusDetail(detail.Put()), S_OK);
    os::ComPtr<IP2spTaskStatusDetail> p2sp;
    // The task hands out the common interface; the P2SP getters are reached by asking that same
    // detail for theirs.
    ASSERT_EQ(detail->QueryInterface(IP2spTaskStatusDetail::kIid, p2sp.PutVoid()), S_OK);
    EXPECT_EQ(p2sp->IsOriginResourceUsed(), S_OK);
    EXPECT_EQ(p2sp->IsOriginResourceSupportRange(), S_OK);  // the record's initial flag
    EXPECT_EQ(p2sp->IsCidReceived(), S_OK);
    // Only a CID was stored, so the GCID flag must answer S_FALSE, in step with kIdNotReceived
    // from the task below.
    EXPECT_EQ(p2sp->IsGcidReceived(), S_FALSE);
    uint8_t cid[20] = {};
    EXPECT_EQ(task->GetCid(cid), S_OK);
    EXPECT_EQ(task->GetGcid(cid), kIdNotReceived);
    os::ComPtr<ITask> owner;
    // The detail can lead back to its task for as long as the task is there.
    EXPECT_EQ(detail->GetTask(owner.Put()), S_OK);
}

}  // namespace
}  // namespace ZkTorvane
