/*
 * Checks the eD2k task object itself: creation from a link or from imported data, the making of
 * its engine task, and the edits of name, folders and description. The tests create a task, often
 * with real files in a temporary folder, call an operation, and compare the result code, the
 * record, the files on disk, the engine's call log and the statements, dispatches and events that
 * m_manager collected. m_control can make chosen engine calls fail. Refused operations are checked
 * for what they leave untouched as much as for their result.
 */
#include "family/emule/EmuleTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/DownloadInterface.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/emule/EmuleTestSupport.h"
#include "foundation/PathUtil.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "task/record/TaskExtraRecord.h"

namespace ZkTorvane {
namespace {

using testing::EmuleTaskTest;

// Owns a BSTR for the length of a scope; the destructor frees it, so a test passes value on
// without giving up ownership.
struct BstrHolder {
    explicit BstrHolder(const std::u16string& text) : value(os::SysAllocString(text)) {}
    ~BstrHolder() { os::SysFreeString(value); }
    os::BSTR value;
};

// Takes over the string a getter handed out: the text is copied first, then the BSTR is freed and
// must not be used again.
std::u16string TakeText(os::BSTR text) {
    std::u16string value = os::BstrToString(text);
    os::SysFreeString(text);
    return value;
}

TEST_F(EmuleTaskTest, ANewTaskTakesTheLinkAndStandsBy) {
    EmuleTaskCreation args;
    args.link = testing::kEmuleLink;
    args.savePath = m_dir.path().c_str();  // no trailing separator
    // The doubled separator shows the clean-up: the record below holds "/cfg/", just as the save
    // path gains the separator it lacks here.
    args.configurationPath = u"/cfg//";
    os::ComPtr<ITask> handed;
    ASSERT_EQ(CreateNewEmuleTask(&m_manager, args, handed.Put()), S_OK);
    CEmuleTask* task = Adopt(std::move(handed));
    const CEmuleTaskRecord& r = task->Record();
    EXPECT_EQ(r.savePath, m_folder);
    EXPECT_EQ(r.configurationFilePath, u"/cfg/");
    EXPECT_EQ(r.resourceSize, 10000u);
    EXPECT_EQ(r.fileHash[0], 0x00);
    EXPECT_EQ(r.fileHash[15], 0xFF);
    // An eD2k link carries a file name, but the record takes size and hash from it and leaves the
    // name empty when the arguments give none.
    EXPECT_TRUE(r.name.empty());
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_StandBy));
    EXPECT_EQ(task->GetTaskBasic()->GetTypeValue(), 3u);
    uint8_t id[20];
    EXPECT_EQ(task->GetCid(id), kIdNotReceived);
    EXPECT_EQ(task->GetGcid(id), kIdNotReceived);
    ASSERT_NE(task->EmuleDetail(), nullptr);
    EXPECT_EQ(task->EmuleDetail()->IsCidReceived(), S_FALSE);
    // The task, and its extra, which the family held while it built the task.
    EXPECT_EQ(m_manager.registered, 2);
}

TEST_F(EmuleTaskTest, ALinkTheEngineCannotParseRegistersNothing) {
    EmuleTaskCreation args;
    // Size and hash are absent, so the link fails to parse. The refusal comes before registration,
    // and the last task id stays where it was.
    args.link = u"ed2k://|file|broken|";
    args.savePath = m_dir.path().c_str();
    os::ComPtr<ITask> handed;
    EXPECT_EQ(CreateNewEmuleTask(&m_manager, args, handed.Put()), E_FAIL);
    EXPECT_EQ(handed.Get(), nullptr);
    EXPECT_EQ(m_manager.registered, 0);
    EXPECT_EQ(m_manager.lastTaskId, 0x4000000);
}

TEST_F(EmuleTaskTest, AnImportedTaskSitsOnItsDataFile) {
    std::u16string module;
    zk::win32::GetModuleFolder(&module);
    os::ComPtr<ITask> handed;
    EXPECT_EQ(CreateImportedEmuleTask(&m_manager, nullptr, handed.Put()), E_INVALIDARG);
    ASSERT_EQ(
        CreateImportedEmuleTask(
            &m_manager, ImportResult(testing::kEmuleLink, Path(u"movie.avi")).Get(), handed.Put()),
        S_OK);
    CEmuleTask* task = Adopt(std::move(handed));
    // The one path in the import result is split at its last separator into the folder, separator
    // included, and the name.
    EXPECT_EQ(task->Record().savePath, m_folder);
    EXPECT_EQ(task->Record().name, u"movie.avi");
    // The download helper has no configuration folder: the module's is taken.
    EXPECT_EQ(task->Record().configurationFilePath, module.empty() ? u"" : module);
    // This flag makes a later start look for temporary data to continue, as the rows with
    // fileCreated in RestartMatrix show.
    EXPECT_TRUE(task->Record().flags & kTaskRecordFileCreated);
    EXPECT_TRUE(task->IsImported());
}

TEST_F(EmuleTaskTest, CreationRefusesANameThatIsNotOneFileName) {
    // Each would place the file outside the save folder or in a subfolder of it, or names no file
    // at all.
    for (const char16_t* name : {u"../../outside.bin", u"..", u"sub/a.avi"}) {
        SCOPED_TRACE(os::ToUtf8(name));
        EmuleTaskCreation args;
        args.link = testing::kEmuleLink;
        args.savePath = m_dir.path().c_str();
        args.name = name;
        os::ComPtr<ITask> handed;
        EXPECT_EQ(CreateNewEmuleTask(&m_manager, args, handed.Put()), E_INVALIDARG);
        EXPECT_EQ(handed.Get(), nullptr);
    }
    // The data file gives the imported task its folder and name.
    for (const std::u16string& dataFile : {Path(u".."), Path(u""), std::u16string(u"rel/a.avi")}) {
        SCOPED_TRACE(os::ToUtf8(dataFile));
        os::ComPtr<ITask> handed;
        EXPECT_EQ(CreateImportedEmuleTask(
                      &m_manager, ImportResult(testing::kEmuleLink, dataFile).Get(), handed.Put()),
                  E_INVALIDARG);
        EXPECT_EQ(handed.Get(), nullptr);
    }
    EXPECT_EQ(m_manager.registered, 0);
}

// What CreateEngineTask does for each restart situation, files on disk included.
TEST_F(EmuleTaskTest, RestartMatrix) {
    // The three file flags describe what the record claims and what the disk holds. A null refused
    // lets the engine answer normally, and a null created means that no engine task may come out.
    struct Case {
        const char* name;
        bool fileCreated;
        bool tempOnDisk;
        bool finishedOnDisk;
        const char* refused;  // an engine function answering -1
        HRESULT result;
        const char* created;  // the engine function that made the task, or null
        bool tempAfter;
        uint32_t statusAfter;
    } cases[] = {
        {"new download", false, false, false, nullptr, S_OK, "create_new_emule_task_u", true,
         TS_StandBy},
        {"temporary data continued", true, true, false, nullptr, S_OK,
         "create_continued_emule_task_u", true, TS_StandBy},
        {"finished file on disk", true, false, true, nullptr, S_OK, nullptr, false, TS_Succeeded},
        {"data gone: anew", true, false, false, nullptr, kEngineTaskCreatedAnew,
         "create_new_emule_task_u", true, TS_StandBy},
        {"continuation refused keeps the data", true, true, false, "create_continued_emule_task_u",
         E_FAIL, nullptr, true, TS_StandBy},
        {"unanswered test keeps the data", true, true, false, "is_emule_temp_file_exist_u", E_FAIL,
         nullptr, true, TS_StandBy},
        {"engine refuses a new task", false, false, false, "create_new_emule_task_u", E_FAIL,
         nullptr, false, TS_Failed},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own name, f0.avi, f1.avi and so on, so files left by one row cannot
        // decide the next.
        const std::u16string name = u"f" + std::u16string(1, char16_t(u'0' + index++)) + u".avi";
        CEmuleTask* task = NewTask(testing::kEmuleLink, name.c_str());
        task->UpdateFileCreated(c.fileCreated);
        task->EmuleExtra()->SetPreviousStatus(c.fileCreated ? TS_Stopped : TS_StandBy);
        if (c.tempOnDisk) Touch(name + u".emule.vd");
        if (c.finishedOnDisk) Touch(name);
        if (c.refused) m_control.te_ctl_push_result(c.refused, -1);
        // Cleared before the deletions are counted and the engine task is requested, so the single
        // creation call expected below is this row's own.
        m_control.te_ctl_clear_log();
        const uint32_t deletes = Calls("delete_emule_temp_files_u");
        int32_t id = 12345;
        EXPECT_EQ(task->CreateEngineTask(&id), c.result);
        // The out id is overwritten with NoEngineTask in each row, even where an engine task was
        // made; that one is found through GetEngineTask.
        EXPECT_EQ(id, NoEngineTask);
        EXPECT_EQ(task->GetEngineTask() != NoEngineTask, c.created != nullptr);
        if (c.created) {
            EXPECT_EQ(Calls(c.created), 1u);
        }
        EXPECT_EQ(Exists(name + u".emule.vd"), c.tempAfter);
        // Temporary data is deleted only once the engine said it holds none.
        EXPECT_EQ(Calls("delete_emule_temp_files_u") - deletes,
                  c.result == kEngineTaskCreatedAnew ? 1u : 0u);
        // E_FAIL does not fix the status: a refused or unanswered continuation leaves StandBy with
        // the data kept, while a refused new task ends in Failed.
        EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), c.statusAfter);
        task->DestroyEngineTask();
    }
}

TEST_F(EmuleTaskTest, TheEngineRemovesOnlyTheDataFileItMade) {
    CEmuleTask* task = NewTask();
    ASSERT_NE(Start(task), NoEngineTask);
    ASSERT_TRUE(Exists(u"a.avi.emule.vd"));
    // Made by the test under the final name, not by the engine, so the deletion must leave it
    // alone and take only the file with the .emule.vd ending.
    Touch(u"a.avi");
    const std::u16string link = testing::kEmuleLink, name = u"a.avi";
    EXPECT_EQ(CDownloadInterface::Functions().delete_emule_temp_files_u(
                  link.data(), uint32_t(link.size()), m_folder.data(), uint32_t(m_folder.size()),
                  nullptr, 0, name.data(), uint32_t(name.size())),
              0);
    EXPECT_FALSE(Exists(u"a.avi.emule.vd"));
    EXPECT_TRUE(Exists(u"a.avi"));
}

TEST_F(EmuleTaskTest, AFileInTheWayOfTheDataFileFailsTheTaskWithItsOwnCode) {
    CEmuleTask* task = NewTask();
    // The link's target does not exist. Were the data file created through the link, "elsewhere"
    // would come into being, which the last check rules out.
    ASSERT_TRUE(os::CreateSymbolicLink(Path(u"elsewhere"), Path(u"a.avi.emule.vd")));
    int32_t id = NoEngineTask;
    EXPECT_EQ(task->CreateEngineTask(&id), E_FAIL);
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_Failed));
    EXPECT_EQ(task->GetExtraCore()->GetExtraRecord()->failureErrorCode, kFailurePathTaken);
    EXPECT_FALSE(Exists(u"elsewhere"));
}

TEST_F(EmuleTaskTest, RenameNeverReplacesAFile) {
    CEmuleTask* task = NewTask();
    task->GetTaskBasic()->SetStatus(TS_Succeeded);
    Touch(u"a.avi");
    Touch(u"taken.avi");
    // The same name counts as success but changes nothing, so one set of checks after each row
    // fits all three: the name and both files as before.
    struct Case {
        const char* name;
        std::u16string to;
        HRESULT result;
    } cases[] = {
        {"taken name", u"taken.avi", kTargetNameExists},
        {"leaves the folder", u"../out.avi", E_INVALIDARG},
        {"same name", u"a.avi", S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BstrHolder to(c.to);
        EXPECT_EQ(task->Rename(to.value), c.result);
        EXPECT_EQ(task->Record().name, u"a.avi");
        EXPECT_TRUE(Exists(u"a.avi"));
        EXPECT_TRUE(Exists(u"taken.avi"));
    }
    m_manager.ClearLog();
    BstrHolder moved(u"b.avi");
    EXPECT_EQ(task->Rename(moved.value), S_OK);
    EXPECT_EQ(task->Record().name, u"b.avi");
    EXPECT_TRUE(Exists(u"b.avi"));
    EXPECT_FALSE(Exists(u"a.avi"));
    EXPECT_EQ(LastCall("notify_hub_moved_u"), "notify_hub_moved_u(\"" + os::ToUtf8(Path(u"a.avi")) +
                                                  "\",\"" + os::ToUtf8(Path(u"b.avi")) + "\")");
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"NameChanged"});
    ASSERT_TRUE(os::DeleteFile(Path(u"b.avi")));
    BstrHolder gone(u"c.avi");
    EXPECT_EQ(task->Rename(gone.value), kFileNotFound);
    EXPECT_EQ(task->Record().name, u"b.avi");
    // b.avi is still missing, yet the answer is about the status: the status is tested before the
    // disk.
    task->GetTaskBasic()->SetStatusBits(TS_Stopped);
    EXPECT_EQ(task->Rename(gone.value), kNotAllowedInStatus);
}

TEST_F(EmuleTaskTest, SetSavePathOfAFinishedTaskTellsTheEngine) {
    CEmuleTask* task = NewTask();
    task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    task->GetTaskBasic()->SetStatus(TS_Succeeded);
    m_manager.ClearLog();
    // No file is placed on disk, and the call still succeeds: it records the new folder, with the
    // separator added, and reports the old and new paths to the engine.
    BstrHolder folder(u"/elsewhere");
    EXPECT_EQ(task->SetSavePath(folder.value), S_OK);
    EXPECT_EQ(task->Record().savePath, u"/elsewhere/");
    EXPECT_EQ(LastCall("notify_hub_moved_u"),
              "notify_hub_moved_u(\"" + os::ToUtf8(m_folder) + "a.avi\",\"/elsewhere/a.avi\")");
    EXPECT_EQ(m_manager.statements, std::vector<int>{54});
    EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeSavePath});
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"SavePathChanged"});
}

TEST_F(EmuleTaskTest, SettersWriteAndFireOnlyOnAChange) {
    CEmuleTask* task = NewTask();
    task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    BstrHolder text(u"about");
    // The setters run twice per row with the same argument. The first call differs from the fresh
    // record and yields one statement and one event; the second finds the value already there,
    // answers S_OK and does neither.
    struct Case {
        const char* name;
        std::function<HRESULT()> set;
        int statement;
        const char* event;
    } cases[] = {
        {"description", [&] { return task->SetDescription(text.value); }, 59, "DescriptionChanged"},
        {"file safety flag", [&] { return task->SetFileSafetyFlag(3); }, 71,
         "FileSafetyFlagChanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_manager.ClearLog();
        EXPECT_EQ(c.set(), S_OK);
        EXPECT_EQ(m_manager.statements, std::vector<int>{c.statement});
        EXPECT_EQ(m_manager.events, std::vector<std::string>{c.event});
        m_manager.ClearLog();
        EXPECT_EQ(c.set(), S_OK);
        EXPECT_TRUE(m_manager.statements.empty());
        EXPECT_TRUE(m_manager.events.empty());
    }
}

TEST_F(EmuleTaskTest, AConfigurationFolderThatIsNotAbsoluteIsRefusedAndNotWritten) {
    CEmuleTask* task = NewTask();
    task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    // A valid folder goes in first, so that a refused path wrongly stored would be seen to replace
    // it.
    BstrHolder folder(u"/cfg");
    ASSERT_EQ(task->SetConfigurationFilePath(folder.value), S_OK);
    EXPECT_EQ(task->Record().configurationFilePath, u"/cfg/");
    for (const char16_t* path : {u"", u"cfg", u"../cfg/"}) {
        SCOPED_TRACE(os::ToUtf8(path));
        m_manager.ClearLog();
        BstrHolder refused(path);
        EXPECT_EQ(task->SetConfigurationFilePath(refused.value), E_INVALIDARG);
        EXPECT_EQ(task->Record().configurationFilePath, u"/cfg/");
        EXPECT_TRUE(m_manager.statements.empty());
    }
}

TEST_F(EmuleTaskTest, AConfigurationFolderIsKeptOnlyWhenItsRowWriteIsSubmitted) {
    CEmuleTask* task = NewTask();
    task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    BstrHolder folder(u"/cfg");
    ASSERT_EQ(task->SetConfigurationFilePath(folder.value), S_OK);
    // Without its executor the write cannot be submitted.
    m_manager.executor = nullptr;
    BstrHolder other(u"/other");
    // The failed submission is reported and the old folder stays in the record, so the record does
    // not run ahead of the stored row.
    EXPECT_EQ(task->SetConfigurationFilePath(other.value), E_FAIL);
    EXPECT_EQ(task->Record().configurationFilePath, u"/cfg/");
    m_manager.executor = &m_host.executor();
    // The same folder is accepted once the executor is back, so the failed attempt does not stand
    // in the way of a retry.
    EXPECT_EQ(task->SetConfigurationFilePath(other.value), S_OK);
    EXPECT_EQ(task->Record().configurationFilePath, u"/other/");
}

TEST_F(EmuleTaskTest, ACopyKeepsTheEd2kFields) {
    CEmuleTask* task = NewTask();
    task->Record().referenceUrl = u"http://ref/";
    BstrHolder config(u"/cfg");
    ASSERT_EQ(task->SetConfigurationFilePath(config.value), S_OK);
    os::ComPtr<ITask> copy;
    ASSERT_EQ(task->CreateCopy(copy.Put()), S_OK);
    // Both casts are unchecked and go down from ITask through CTaskT; they hold only because the
    // copy of an eD2k task is an eD2k task itself.
    auto* emule = static_cast<CEmuleTask*>(static_cast<CTaskT*>(copy.Get()));
    EXPECT_EQ(emule->Record().link, task->Record().link);
    EXPECT_EQ(emule->Record().referenceUrl, u"http://ref/");
    EXPECT_EQ(emule->Record().configurationFilePath, u"/cfg/");
    EXPECT_EQ(emule->Record().fileHash, task->Record().fileHash);
    os::BSTR url = nullptr;
    ASSERT_EQ(emule->GetEd2kUrl(&url), S_OK);
    EXPECT_EQ(TakeText(url), testing::kEmuleLink);
}

}  // namespace
}  // namespace ZkTorvane
