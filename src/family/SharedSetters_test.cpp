// The setters the three families share have one body: each runs here against
// every family. A folder is taken absolute and normalised, and a creation
// refuses an empty or relative one; every setter writes its column before
// memory changes, answers a write that storage refuses with memory as it was
// and nothing announced, and announces a kept change once. Their creations
// share one contract, and each counts its live records.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "family/bt/BtTestSupport.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "family/p2sp/P2spTestSupport.h"
#include "platform/DebugOutput.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"
#include "storage/StorageTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/record/LiveRecordCounters.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// A link the engine parses.
constexpr char16_t kEd2kLink[] = u"ed2k://|file|a.avi|10000|00112233445566778899AABBCCDDEEFF|/";

// Fixture that gives each test its own engine state, database and fake manager. The three creators
// share one signature, so a test can loop over the families and treat them as a table. The fixture
// keeps every reference; tests work with raw pointers.
class SharedSettersTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so TearDown has to
    // cope with empty task lists.
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_db.OpenVerified());
        m_host.SetStatementSet(&m_db.set);
        ASSERT_TRUE(m_host.Init());
        m_manager.executor = &m_host.executor();
        m_seed = m_dir.path() + u"/Root.torrent";
        // The torrent holds a single file, a.bin of 10 bytes, so index 0 in CreateBt selects all
        // of it.
        ASSERT_TRUE(os::WriteFile(m_seed, MakeTorrent("Root", {{{"a.bin"}, 10}})));
    }
    // Tasks go first, while the executor still runs, and the executor is shut down last.
    void TearDown() override {
        m_bt.Unload();
        for (auto& task : m_p2sp) UnloadP2spTask(task.Get());
        for (auto& task : m_emule) {
            // The basic object is fetched before the reference is dropped, because afterwards the
            // task can no longer be asked for it.
            CTaskBasic* basic = static_cast<CTaskT*>(task.Get())->GetTaskBasic();
            task = nullptr;
            UnlinkEmuleTask(basic);
        }
        m_host.executor().Shutdown();
    }

    // The family's creation with folder: its answer; the task, committed, in *ppTask.
    HRESULT CreateP2sp(const std::u16string& folder, CTaskT** ppTask) {
        os::ComPtr<ITask> task;
        HRESULT hr = CreateNewP2spTask(&m_manager,
                                       {.url = u"http://host/a.bin",
                                        .referenceUrl = u"",
                                        .folder = folder.c_str(),
                                        .name = m_name.c_str(),
                                        .description = u""},
                                       task.Put());
        // A refusal returns before *ppTask is touched, so a caller that started with null can
        // check that it is still null.
        if (FAILED(hr)) return hr;
        // The list holds the task past this call; the raw pointer handed to the test stays valid
        // because of it.
        m_p2sp.emplace_back(os::ImplementationOf<CP2spTask>(task.Get()));
        return Keep(m_p2sp.back().Get(), ppTask);
    }
    HRESULT CreateBt(const std::u16string& folder, CTaskT** ppTask) {
        os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(m_seed);
        // No test expects this code from a creation, so an unreadable seed cannot pass for a
        // refused folder or name.
        if (!info) return E_UNEXPECTED;
        BtTaskCreation source;
        source.seedFile = m_seed;
        source.info = info.Get();
        source.saveFolder = folder;
        source.name = m_name;
        const uint32_t selected[] = {0};
        source.selected = selected;
        // Only one BitTorrent task is held at a time. A second call ends the first task, even if
        // the new creation is then refused, so a pointer from an earlier call must not be used
        // after it. The other two families collect their tasks until TearDown.
        m_bt.Unload();
        os::ComPtr<ITask> made;
        HRESULT hr = CreateNewBtTask({&m_manager, &m_services}, source, made.Put());
        if (FAILED(hr)) return hr;
        m_bt.task = os::ComPtr<CBtTask>(os::ImplementationOf<CBtTask>(made.Get()));
        m_bt.basic = os::ComPtr<CTaskBasic>(m_bt.task->GetTaskBasic());
        return Keep(m_bt.task.Get(), ppTask);
    }
    HRESULT CreateEmule(const std::u16string& folder, CTaskT** ppTask) {
        EmuleTaskCreation args;
        args.link = kEd2kLink;
        args.savePath = folder.c_str();
        args.name = m_name.c_str();
        os::ComPtr<ITask> task;
        HRESULT hr = CreateNewEmuleTask(&m_manager, args, task.Put());
        if (FAILED(hr)) return hr;
        m_emule.push_back(task);
        return Keep(static_cast<CTaskT*>(task.Get()), ppTask);
    }
    // Every command submitted so far has completed.
    void Settle() {
        // A false answer fails the expectation but does not leave the test, so the caller's
        // clean-up still runs.
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
    }
    // The flag is or-ed in, which leaves the record's other flags as the creation set them.
    HRESULT Keep(CTaskT* task, CTaskT** ppTask) {
        task->GetTaskRecord()->flags |= kTaskRecordCommitted;
        *ppTask = task;
        return S_OK;
    }

    using Create = HRESULT (SharedSettersTest::*)(const std::u16string&, CTaskT**);
    // One row of the family table: a label for traces, a pointer to the member that creates the
    // task, called as (this->*family.create)(...), and the engine call to count.
    struct Family {
        const char* name;
        Create create;
        const char* hubMoved;  // the engine call that hears of a moved file
    };
    // The order is relied on: tests take index 0 as P2SP and 2 as eMule, and the redownload test
    // pairs its extras with these rows by position. Their static_casts are unchecked, so a
    // reordered table would cast tasks to the wrong class.
    static constexpr Family kFamilies[] = {
        {"p2sp", &SharedSettersTest::CreateP2sp, "notify_hub_moved_u"},
        {"bt", &SharedSettersTest::CreateBt, "notify_hub_bt_moved_u"},
        {"emule", &SharedSettersTest::CreateEmule, "notify_hub_moved_u"}};

    // Members are destroyed in reverse order, so the task holders at the end go before the
    // manager, the services, the host and the database they were made with. A new member belongs
    // after whatever it uses.
    zk::testing::FakeClock m_clock{5000};
    zk::testing::EngineControl m_control;
    testing::TestDatabase m_db;
    zk::testing::CommandHost m_host;
    // The kernel's column writer over m_db, for the tests that need the file's answer.
    CTaskUpdateSubmitter m_submitter{&m_host.executor()};
    zk::testing::TempDir m_dir;
    // Built from m_dir, which therefore has to be declared before it. The trailing slash matches
    // the form a stored folder has, so tests compare it with savePath directly.
    const std::u16string m_folder = m_dir.path() + u"/";
    std::u16string m_name;  // the name every creation asks for
    // Stands in for the task manager: updateResult scripts what storage answers, while statements,
    // dispatches and events log what a setter caused. ClearLog empties those logs between steps.
    CFakeP2spTaskManager m_manager;
    CFakeBtServices m_services;
    std::u16string m_seed;
    BtTaskHandle m_bt;
    std::vector<os::ComPtr<CP2spTask>> m_p2sp;
    std::vector<os::ComPtr<ITask>> m_emule;
};

TEST_F(SharedSettersTest, SetSavePathTakesOnlyAnAbsoluteFolderAndOnlyWhenItIsWritten) {
    // The length is given because the pointer alone would stop at the NUL and yield "/new", a
    // folder the setter accepts. All 7 characters have to reach it for the case to mean anything.
    const std::u16string withNul(u"/new\0/x", 7);
    // Rows that expect E_INVALIDARG leave storage at S_OK, so the error can come only from the
    // check of the folder, not from the write.
    struct Case {
        const char* name;
        std::u16string folder;
        HRESULT storage;
        HRESULT expected;
    };
    // The accepted row also shows the normalising: "/new//" goes in and "/new/" is stored. A
    // parent step is refused wherever it stands, and a backslash counts as a separator when
    // looking for one.
    const Case cases[] = {
        {"absolute", u"/new//", S_OK, S_OK},
        {"empty", u"", S_OK, E_INVALIDARG},
        {"relative", u"new/x", S_OK, E_INVALIDARG},
        {"NUL inside", withNul, S_OK, E_INVALIDARG},
        {"storage refuses", u"/new", E_FAIL, E_FAIL},
        {"a parent step", u"/new/../../etc/", S_OK, E_INVALIDARG},
        {"a parent step at the end", u"/new/..", S_OK, E_INVALIDARG},
        {"a parent step behind a backslash", u"/new\\..\\x", S_OK, E_INVALIDARG},
    };
    for (const Family& family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            CTaskT* task = nullptr;
            // Each case gets a new task, so the old value to compare with is m_folder every time,
            // whatever an earlier case stored.
            ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
            m_manager.ClearLog();
            m_manager.updateResult = c.storage;
            EXPECT_EQ(task->SetSavePath(TestBstr(c.folder)), c.expected);
            // Reset at once, or the next round's creation would run against a storage that
            // refuses.
            m_manager.updateResult = S_OK;
            if (c.expected == S_OK) {
                EXPECT_EQ(task->GetTaskRecord()->savePath, u"/new/");
                // Comparing whole vectors checks the count too: a second write, dispatch or event
                // would fail as much as a missing one.
                EXPECT_EQ(m_manager.statements, std::vector<int>{54});
                EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeSavePath});
                EXPECT_EQ(m_manager.events, std::vector<std::string>{"SavePathChanged"});
            } else {
                EXPECT_EQ(task->GetTaskRecord()->savePath, m_folder);
                // Holds for the refused write as well as for the refused folder, since the fake
                // logs a statement only when it accepts it.
                EXPECT_TRUE(m_manager.statements.empty());
                EXPECT_TRUE(m_manager.dispatches.empty());
                EXPECT_TRUE(m_manager.events.empty());
            }
        }
    }
}

// A refused write leaves the value as it was, so the same value again is
// still a change; an accepted one is not.
TEST_F(SharedSettersTest, ValueSettersAnnounceOnlyAWriteThatWasSubmitted) {
    const TestBstr words(u"words");
    // One row per setter: the call, a check that the value reads back, and the traces an accepted
    // change leaves. An empty dispatches list or a null event asserts that none is sent.
    struct Setter {
        const char* name;
        std::function<HRESULT(CTaskT*)> set;
        std::function<bool(CTaskT*)> changed;
        int statement;
        std::vector<uint32_t> dispatches;
        const char* event;  // null: the setter has none
    };
    const Setter setters[] = {
        {"description",
         [&](CTaskT* t) { return t->SetDescription(words); },
         [](CTaskT* t) { return t->GetTaskRecord()->description == u"words"; },
         59,
         {kTaskChangeDescription},
         "DescriptionChanged"},
        {"file safety flag",
         [](CTaskT* t) { return t->SetFileSafetyFlag(3); },
         [](CTaskT* t) { return t->GetTaskRecord()->fileSafetyFlag == 3; },
         71,
         {},
         "FileSafetyFlagChanged"},
        {"owner id",
         [](CTaskT* t) { return t->SetOwnerProductId(21, true); },
         [](CTaskT* t) {
             // The id and the background mark are set by one call and one statement, so both must
             // have changed for the row to count as changed; a refused write must leave the pair
             // unset.
             uint32_t id = 0;
             return t->GetOwnerProductId(&id) == S_OK && id == 21 && t->IsOwnerBackground() == S_OK;
         },
         82,
         {},
         nullptr},
    };
    struct Case {
        const char* name;
        HRESULT storage;
    };
    const Case cases[] = {{"accepted", S_OK}, {"storage refuses", E_FAIL}};
    for (const Family& family : kFamilies) {
        for (const Setter& setter : setters) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(family.name) + ", " + setter.name + ": " + c.name);
                CTaskT* task = nullptr;
                ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
                m_manager.ClearLog();
                m_manager.updateResult = c.storage;
                // The setter passes storage's answer on unchanged, so the scripted result is also
                // the expected one.
                EXPECT_EQ(setter.set(task), c.storage);
                m_manager.updateResult = S_OK;
                const bool kept = c.storage == S_OK;
                EXPECT_EQ(setter.changed(task), kept);
                const int announced = kept && setter.event ? 1 : 0;
                // Round brackets matter: (1, 59) is one element of value 59 and (0, 59) is none,
                // while braces would make a list of two numbers.
                EXPECT_EQ(m_manager.statements, std::vector<int>(kept ? 1 : 0, setter.statement));
                EXPECT_EQ(m_manager.dispatches, kept ? setter.dispatches : std::vector<uint32_t>{});
                EXPECT_EQ(m_manager.events,
                          std::vector<std::string>(announced, setter.event ? setter.event : ""));
                // The same value again: a change only if the refused write left it out.
                m_manager.ClearLog();
                EXPECT_EQ(setter.set(task), S_OK);
                // Accepted: the first call logs one statement and the repeat none, yet still
                // answers S_OK. Refused: the first logs none and the repeat one. A setter that
                // changed memory before the write would skip the repeat here.
                EXPECT_EQ(m_manager.statements.size(), kept ? 0u : 1u);
                EXPECT_TRUE(setter.changed(task));
            }
        }
    }
}

// The eD2k and P2SP extras share the statistics URL setter: a refused write
// leaves the URL as it was, so the same URL again is still a change.
TEST_F(SharedSettersTest, TheStatisticsUrlIsKeptOnlyWhenItIsWritten) {
    // The two setters take different arguments, so the lambdas bring them to one shape. The URL is
    // a plain pointer to let a null through.
    struct ExtraFamily {
        const char* name;
        Create create;
        std::function<HRESULT(CTaskT*, const char16_t*)> set;
        std::function<std::u16string(CTaskT*)> get;
        const char* event;
    };
    const ExtraFamily families[] = {
        {"p2sp", kFamilies[0].create,
         [](CTaskT* t, const char16_t* url) {
             return static_cast<CP2spTask*>(t)->GetP2spExtra()->SetStatisticsReferenceUrl(url, 950);
         },
         [](CTaskT* t) {
             // An expectation rather than an assertion, because a fatal assertion cannot be used
             // in a function that returns a value.
             OutBstr url;
             EXPECT_EQ(static_cast<CP2spTask*>(t)->GetP2spExtra()->GetStatisticsReferenceUrl(&url),
                       S_OK);
             return url.str();
         },
         "P2spExtraPropertyChanged 4"},
        {"emule", kFamilies[2].create,
         [](CTaskT* t, const char16_t* url) {
             // The string is made only for a real URL, so null reaches the setter as null and not
             // as an empty string. The optional keeps it alive through the call.
             std::optional<TestBstr> text;
             if (url) text.emplace(url);
             return static_cast<CEmuleTask*>(t)->EmuleExtra()->SetStatisticsReferenceUrl(
                 text ? os::BSTR(*text) : nullptr);
         },
         [](CTaskT* t) {
             OutBstr url;
             EXPECT_EQ(static_cast<CEmuleTask*>(t)->EmuleExtra()->GetStatisticsReferenceUrl(&url),
                       S_OK);
             return url.str();
         },
         "EmuleExtraPropertyChanged 0"},
    };
    struct Case {
        const char* name;
        HRESULT storage;
    };
    const Case cases[] = {{"accepted", S_OK}, {"storage refuses", E_FAIL}};
    for (const ExtraFamily& family : families) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            CTaskT* task = nullptr;
            ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
            m_manager.ClearLog();
            // Storage still accepts at this point, so the refusal is the setter's own. The log is
            // not cleared afterwards: the single statement expected below also proves that the
            // null call wrote nothing.
            EXPECT_EQ(family.set(task, nullptr), E_INVALIDARG);
            m_manager.updateResult = c.storage;
            EXPECT_EQ(family.set(task, u"http://stat/"), c.storage);
            m_manager.updateResult = S_OK;
            const bool kept = c.storage == S_OK;
            EXPECT_EQ(family.get(task), kept ? u"http://stat/" : u"");
            EXPECT_EQ(m_manager.statements, std::vector<int>(kept ? 1 : 0, 48));
            EXPECT_EQ(m_manager.events, std::vector<std::string>(kept ? 1 : 0, family.event));
            // The same URL again: a change only if the refused write left it out.
            m_manager.ClearLog();
            EXPECT_EQ(family.set(task, u"http://stat/"), S_OK);
            EXPECT_EQ(m_manager.statements.size(), kept ? 0u : 1u);
            EXPECT_EQ(family.get(task), u"http://stat/");
        }
    }
}

// A redownload starts every family's statistics again: the failure code of the
// run before is forgotten in memory.
TEST_F(SharedSettersTest, ARedownloadForgetsTheFailureCode) {
    // Listed in the order of kFamilies, as the loop uses one index for both.
    const std::function<CTaskExtra*(CTaskT*)> extras[] = {
        [](CTaskT* t) -> CTaskExtra* { return static_cast<CP2spTask*>(t)->GetP2spExtra(); },
        [](CTaskT* t) -> CTaskExtra* { return static_cast<CBtTask*>(t)->GetBtExtra(); },
        [](CTaskT* t) -> CTaskExtra* { return static_cast<CEmuleTask*>(t)->EmuleExtra(); }};
    for (size_t i = 0; i < std::size(kFamilies); ++i) {
        SCOPED_TRACE(kFamilies[i].name);
        CTaskT* task = nullptr;
        ASSERT_EQ((this->*kFamilies[i].create)(m_folder, &task), S_OK);
        CTaskExtra* extra = extras[i](task);
        ASSERT_NE(extra, nullptr);
        extra->SetFailureErrorCode(7);
        task->ResetStatistics();
        // Starts at neither 7 nor 0, so a getter that answers S_OK without writing the value is
        // caught too.
        uint32_t code = 1;
        EXPECT_EQ(extra->GetFailureErrorCode(&code), S_OK);
        EXPECT_EQ(code, 0u);
    }
}

// A written flag the file did not keep comes back, heard as its change was.
TEST_F(SharedSettersTest, AFileSafetyFlagNotKeptComesBackWithItsEvent) {
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        CTaskT* task = nullptr;
        ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
        // Drops the completions left from creation and from the family before, so that index 0
        // below is the flag's own write.
        m_manager.writesUnderWay.clear();
        ASSERT_EQ(task->SetFileSafetyFlag(3), S_OK);
        ASSERT_EQ(m_manager.writesUnderWay.size(), 1u);
        // Forgets the event of the change itself; the one expected below is then that of the
        // return to 0. The waiting completion survives this call.
        m_manager.ClearLog();
        // Plays the storage's late answer: false reports that the write was not kept, after the
        // setter had already returned S_OK.
        m_manager.writesUnderWay[0](false);
        EXPECT_EQ(task->GetTaskRecord()->fileSafetyFlag, 0u);
        EXPECT_EQ(m_manager.events, std::vector<std::string>{"FileSafetyFlagChanged"});
    }
    m_manager.writesUnderWay.clear();
}

// Rename moves a succeeded task's file beside itself, never over another,
// and only when the new name is stored: a write that storage refuses puts the
// file back.
TEST_F(SharedSettersTest, RenameMovesTheFileOnlyWhenTheNameIsWritten) {
    m_name = u"a.bin";
    // Apart from the expected answer, most rows differ from "moved" in one respect, so each
    // refusal has one cause. An empty target stands for null here, so an empty string as a name is
    // not covered.
    struct Case {
        const char* name;
        std::u16string to;  // empty: a null name
        uint32_t status;
        bool fileThere;
        HRESULT storage;
        HRESULT expected;
    };
    const Case cases[] = {
        {"moved", u"b.bin", TS_Succeeded, true, S_OK, S_OK},
        {"null", u"", TS_Succeeded, true, S_OK, E_INVALIDARG},
        {"leaves the folder", u"../b.bin", TS_Succeeded, true, S_OK, E_INVALIDARG},
        {"not finished", u"b.bin", TS_Stopped, true, S_OK, kNotAllowedInStatus},
        {"its own name", u"a.bin", TS_Succeeded, true, S_OK, S_OK},
        {"name taken", u"taken.bin", TS_Succeeded, true, S_OK, kTargetNameExists},
        {"file missing", u"b.bin", TS_Succeeded, false, S_OK, kFileNotFound},
        {"storage refuses", u"b.bin", TS_Succeeded, true, E_FAIL, E_FAIL},
    };
    for (const Family& family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            // A new directory for each case keeps a file moved by one case from being taken for
            // the source or the target of another.
            zk::testing::TempDir dir;
            const std::u16string folder = dir.path() + u"/";
            CTaskT* task = nullptr;
            ASSERT_EQ((this->*family.create)(folder, &task), S_OK);
            // Read from the record, since the family decides the final name; the checks below
            // follow it rather than the name asked for.
            const std::u16string from = task->GetTaskRecord()->name;
            ASSERT_FALSE(from.empty());
            if (c.fileThere) {
                ASSERT_TRUE(os::WriteFile(folder + from, "mine"));
            }
            ASSERT_TRUE(os::WriteFile(folder + u"taken.bin", "theirs"));
            task->GetTaskBasic()->SetStatus(c.status);
            // The engine's counter keeps growing over the loop, so only the difference from here
            // on is compared.
            const uint32_t hubNotices = m_control.te_ctl_call_count(family.hubMoved);
            m_manager.ClearLog();
            m_manager.updateResult = c.storage;
            std::optional<TestBstr> to;
            if (!c.to.empty()) to.emplace(c.to);
            EXPECT_EQ(task->Rename(to ? os::BSTR(*to) : nullptr), c.expected);
            m_manager.updateResult = S_OK;
            // Renaming to its own name succeeds but is no move: with "a.bin" on both sides this is
            // false, and no statement, event or engine notice may follow.
            const bool moved = c.expected == S_OK && c.to != from;
            EXPECT_EQ(task->GetTaskRecord()->name, moved ? c.to : from);
            // With a refused write the file must be under its old name at the end, so a rename
            // that moved it and did not put it back fails here.
            EXPECT_EQ(os::FileExists(folder + from), c.fileThere && !moved);
            if (moved) {
                // A file that cannot be read counts as empty text, so a missing one fails the
                // comparison instead of ending the test.
                EXPECT_EQ(os::ReadRegularFile(folder + c.to, 64).value_or(""), "mine");
            }
            EXPECT_EQ(os::ReadRegularFile(folder + u"taken.bin", 64).value_or(""), "theirs");
            EXPECT_EQ(m_manager.statements, std::vector<int>(moved ? 1 : 0, 55));
            EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>(moved ? 1 : 0, kTaskChangeName));
            EXPECT_EQ(m_manager.events, std::vector<std::string>(moved ? 1 : 0, "NameChanged"));
            // The engine hears of a finished move only; the refused write adds no notice, neither
            // for a move nor for its return.
            EXPECT_EQ(m_control.te_ctl_call_count(family.hubMoved) - hubNotices, moved ? 1u : 0u);
        }
    }
}

// A new name the file does not keep (another connection holds the write lock)
// comes back once its outcome arrives, and the file goes back under it, heard
// as the move was; a file that took the old name meanwhile is never replaced:
// the renamed one stays where it is, and the debug output says so.
TEST_F(SharedSettersTest, ARenamedFileFollowsItsNameBackWhenTheNameIsNotKept) {
    m_name = u"a.bin";
    // From here the manager's writes go through the real submitter to the database, so their
    // outcome arrives later instead of being scripted.
    m_manager.sink = &m_submitter;
    sqlite3_busy_timeout(m_db.db(), 1);  // the lock does not go: fail at once
    std::vector<std::u16string> debug;
    const os::DebugSink previousSink = os::SetDebugSink(
        [&](std::u16string_view text) { debug.emplace_back(text.begin(), text.end()); });
    const struct Case {
        const char* name;
        bool oldNameTaken;
    } cases[] = {{"moved back", false}, {"old name taken meanwhile", true}};
    for (const Family& family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            zk::testing::TempDir dir;
            const std::u16string folder = dir.path() + u"/";
            CTaskT* task = nullptr;
            ASSERT_EQ((this->*family.create)(folder, &task), S_OK);
            const std::u16string from = task->GetTaskRecord()->name;
            ASSERT_TRUE(os::WriteFile(folder + from, "mine"));
            task->GetTaskBasic()->SetStatus(TS_Succeeded);
            Settle();  // the status is written before the lock is taken
            const uint32_t hubNotices = m_control.te_ctl_call_count(family.hubMoved);
            m_manager.ClearLog();
            debug.clear();
            {
                // The lock spans both the rename and Settle, so the write meets it and fails. The
                // scope's end frees it before the next case, whose creation and status writes need
                // the database.
                testing::WriteLock lock(m_db.path);
                // S_OK means only that the write was submitted. Name and file have already changed
                // by now, and the failure is learned in Settle.
                ASSERT_EQ(task->Rename(TestBstr(u"b.bin")), S_OK);
                EXPECT_EQ(task->GetTaskRecord()->name, u"b.bin");
                if (c.oldNameTaken) {
                    // Possible because the rename has just freed this name; it plays another
                    // program's file that appears before the outcome is known.
                    ASSERT_TRUE(os::WriteFile(folder + from, "theirs"));
                }
                Settle();
            }
            // The record takes the old name back in both cases, even when the file cannot follow
            // it.
            EXPECT_EQ(task->GetTaskRecord()->name, from);
            EXPECT_EQ(os::ReadRegularFile(folder + from, 64).value_or(""),
                      c.oldNameTaken ? "theirs" : "mine");
            EXPECT_EQ(os::ReadRegularFile(folder + u"b.bin", 64).value_or(""),
                      c.oldNameTaken ? "mine" : "");
            // One pair for the rename and one for the name's return, also when the file stays
            // where it is.
            EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>(2, kTaskChangeName));
            EXPECT_EQ(m_manager.events, std::vector<std::string>(2, "NameChanged"));
            // Engine notices count file moves, not names: two when the file goes and comes back,
            // one when it has to stay as b.bin.
            EXPECT_EQ(m_control.te_ctl_call_count(family.hubMoved) - hubNotices,
                      c.oldNameTaken ? 1u : 2u);
            // Searches for the full path of the file left behind rather than for a message text.
            // The check below also demands that nothing names that path when the file did go back.
            const bool told = std::any_of(debug.begin(), debug.end(), [&](const auto& line) {
                return line.find(folder + u"b.bin") != std::u16string::npos;
            });
            EXPECT_EQ(told, c.oldNameTaken);
        }
    }
    // The sink writes into the local vector debug, so it must be replaced before that vector goes
    // out of scope.
    os::SetDebugSink(previousSink);
    m_manager.sink = nullptr;
}

TEST_F(SharedSettersTest, CreationRefusesAnEmptyOrRelativeFolderOrOneWithAParentStep) {
    // Both are absolute, so only the parent step can be the reason for refusal. The second starts
    // inside the folder, but its two steps up from sub/ lead out of it again, to a sibling x/.
    const std::u16string up = m_folder + u"../";
    const std::u16string through = m_folder + u"sub/../../x/";
    for (const Family& family : kFamilies) {
        for (const char16_t* folder : {u"", u"rel", u"rel/sub/", up.c_str(), through.c_str()}) {
            SCOPED_TRACE(std::string(family.name) + ": \"" + os::ToUtf8(folder) + "\"");
            CTaskT* task = nullptr;
            EXPECT_EQ((this->*family.create)(folder, &task), E_INVALIDARG);
            EXPECT_EQ(task, nullptr);
        }
    }
    // Checked once after the loop, as no creation in this test succeeds: a single registration by
    // any family would show.
    EXPECT_EQ(m_manager.registered, 0);
}

// The live record counts, which the task manager reports and trims by: a
// made task counts one task record and one extra record, a refused creation
// leaves none behind.
TEST_F(SharedSettersTest, CreationCountsOneLiveTaskAndExtraRecord) {
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        // Counts are compared with a start value taken for each family, because the tasks of the
        // families before are still held and counted.
        const uint32_t tasks = GetTaskRecordCount();
        const uint32_t extras = GetTaskExtraRecordCount();
        CTaskT* task = nullptr;
        // The refusal comes first, against the same start values; a record it left behind would
        // also upset the counts after the real creation.
        ASSERT_EQ((this->*family.create)(u"rel", &task), E_INVALIDARG);
        EXPECT_EQ(GetTaskRecordCount(), tasks);
        EXPECT_EQ(GetTaskExtraRecordCount(), extras);
        ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
        ASSERT_NE(task->GetExtraCore(), nullptr);
        EXPECT_EQ(GetTaskRecordCount(), tasks + 1);
        EXPECT_EQ(GetTaskExtraRecordCount(), extras + 1);
    }
}

// A BitTorrent name comes from the torrent and is made one component instead
// (BtTaskTest.AHostileNameBecomesOneComponent).
TEST_F(SharedSettersTest, CreationTakesOnlyAnEmptyNameOrOnePathComponent) {
    struct Case {
        std::u16string name;
        HRESULT expected;
    };
    // Both slashes count as separators. "." and ".." contain none, yet are refused, since as path
    // components they name a folder and not a new entry.
    const Case cases[] = {{u"", S_OK},
                          {u"a.bin", S_OK},
                          {u"sub/a.bin", E_INVALIDARG},
                          {u"sub\\a.bin", E_INVALIDARG},
                          {u"..", E_INVALIDARG},
                          {u".", E_INVALIDARG}};
    // Rows 0 and 2 of the table, P2SP and eMule, leaving BitTorrent out.
    for (const Family& family : {kFamilies[0], kFamilies[2]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": \"" + os::ToUtf8(c.name) + "\"");
            m_name = c.name;
            const int registered = m_manager.registered;
            CTaskT* task = nullptr;
            EXPECT_EQ((this->*family.create)(m_folder, &task), c.expected);
            EXPECT_EQ(task != nullptr, c.expected == S_OK);
            EXPECT_EQ(m_manager.registered != registered, c.expected == S_OK);
        }
    }
}

// Every family's creation refuses an out pointer that already holds a task,
// leaves it as it was and registers nothing.
TEST_F(SharedSettersTest, CreationRefusesAnOutPointerThatHoldsATask) {
    // An eMule task fills the pointer for all three families, so the refusal cannot depend on the
    // held task being of the family's own kind.
    CTaskT* held = nullptr;
    ASSERT_EQ(CreateEmule(m_folder, &held), S_OK);
    const int registered = m_manager.registered;
    os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(m_seed);
    ASSERT_TRUE(info);
    // The arguments are otherwise usable, which leaves the filled pointer as the reason for
    // E_INVALIDARG. The struct takes a plain pointer from info, which stays in scope until the
    // calls are done.
    BtTaskCreation bt;
    bt.seedFile = m_seed;
    bt.info = info.Get();
    bt.saveFolder = m_folder;
    EmuleTaskCreation emule;
    emule.link = kEd2kLink;
    emule.savePath = m_folder.c_str();
    struct Creation {
        const char* name;
        std::function<HRESULT(ITask**)> create;
    };
    // The fixture's creators are passed over here because each starts from an empty pointer of its
    // own and could not show this case.
    const Creation creations[] = {
        {"p2sp",
         [&](ITask** ppTask) {
             return CreateNewP2spTask(
                 &m_manager, {.url = u"http://host/a", .folder = m_folder.c_str()}, ppTask);
         }},
        {"bt",
         [&](ITask** ppTask) {
             return CreateNewBtTask({&m_manager, &m_services}, bt, ppTask);
         }},
        {"emule", [&](ITask** ppTask) { return CreateNewEmuleTask(&m_manager, emule, ppTask); }},
    };
    for (const Creation& c : creations) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each family, so a creation that overwrote it could not spoil the next
        // round or held itself.
        ITask* out = held;
        EXPECT_EQ(c.create(&out), E_INVALIDARG);
        EXPECT_EQ(out, held);
    }
    EXPECT_EQ(m_manager.registered, registered);
}

}  // namespace
}  // namespace ZkTorvane
