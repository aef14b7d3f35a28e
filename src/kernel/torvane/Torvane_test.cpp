/*
 * Drives one kernel object through start-up, failure, retry, shutdown and release, over an engine
 * whose answers and call counts the tests control and a fake category side. The kernel is made by
 * the fixture, started by Start and then moved on by pumping this thread's messages, because the
 * outcome of a boot comes back as a message. The caller, the event log and the fake categories
 * write into one shared list of lines, so comparing that list checks both what was told and in
 * which order. Storage tests open TaskDb.dat themselves once the kernel has uninitialised, or
 * compare its bytes before and after.
 */
#include "kernel/torvane/Torvane.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/DownloadInterface.h"
#include "foundation/KernelResults.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/torvane/ModuleObject.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SecretFile.h"
#include "platform/text/Text.h"
#include "storage/StorageBootCommand.h"
#include "storage/StorageCommand.h"
#include "storage/StorageTestSupport.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StorageStatement.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using testing::CCaller;
using testing::CEventLog;
using testing::CFakeCategoryMgr;

// Members are destroyed from last to first. The fixture's kernel reference therefore goes while
// the caller, the event log and m_log, which the fakes reach through plain pointers, still exist.
// A new member that the kernel writes to belongs above m_kernel.
class TorvaneTest : public ::testing::Test {
protected:
    // The engine is reset before the kernel exists, so call counts start at zero and tests can
    // expect absolute numbers such as one init_u.
    void SetUp() override {
        ASSERT_TRUE(m_engine.Load());
        ASSERT_EQ(m_engine.te_ctl_reset(), 1);
        m_events = os::ComObject<CEventLog>::Create();
        m_events->sharedLog = &m_log;
        m_caller = os::ComObject<CCaller>::Create();
        m_caller->log = &m_log;
        MakeKernel(S_OK);
    }
    // Null when a test has released the kernel itself. A test that has already uninitialised it
    // needs no special case, since a second Uninitialize answers S_OK.
    void TearDown() override {
        if (m_kernel) (void)m_kernel->Uninitialize();
    }
    // Replaces m_kernel: the new kernel is created before the assignment drops the old one, so
    // both live for a moment, and for longer if a test holds another reference. With a failing
    // categoryResult, the retry tests count on a later start of the same kernel getting past the
    // categories.
    void MakeKernel(HRESULT categoryResult) {
        // A local copy of the pointer lets the factory capture by value. It then holds nothing of
        // this call's stack if the kernel runs it after MakeKernel has returned.
        std::vector<std::string>* log = &m_log;
        m_kernel = os::ComObject<CTorvane>::Create(
            [log, categoryResult](os::IUnknown* outer, ITorvaneCategoryOwner*) {
                return std::make_unique<CFakeCategoryMgr>(outer, log, categoryResult);
            });
        // Attached before any start, so Initialized cannot be missed. Every kernel made here
        // reports to the same log, which is why tests with two kernels clear m_log in between.
        ASSERT_EQ(m_kernel->AttachEvent(static_cast<ITorvaneEvents*>(m_events.Get())), S_OK);
    }
    // Both halves, in the test's folder.
    HRESULT Start(uint32_t flags, uint32_t cookie) {
        // A repeated first half answers S_FALSE, which is not a failure, so Start can be called
        // again on the same kernel. A refusal such as kStorageFolderInUse returns here before the
        // second half, and the caller then gets no Complete line.
        HRESULT hr = m_kernel->InitializeInitially(Folder().c_str());
        if (FAILED(hr)) return hr;
        return m_kernel->InitializeAsync(
            flags, static_cast<IKernelInitializeCallback*>(m_caller.Get()), cookie);
    }
    // Pumps until the log holds line.
    bool WaitFor(const std::string& line) {
        // Looks for a whole, equal line anywhere in the log, so a line from an earlier start
        // satisfies it at once. Clear m_log before waiting for the same line a second time.
        return zk::testing::PumpUntil(
            [&] { return std::find(m_log.begin(), m_log.end(), line) != m_log.end(); });
    }
    // Counts from the last te_ctl_reset. Tests that care about one step read it before and after
    // and compare the difference.
    uint32_t Calls(const char* function) { return m_engine.te_ctl_call_count(function); }
    // Ends in a slash because file names are appended to it directly, as in Folder() +
    // u"TaskDb.dat".
    std::u16string Folder() const { return m_dir.path() + u"/"; }

    zk::testing::EngineControl m_engine;
    zk::testing::TempDir m_dir;
    std::vector<std::string> m_log;
    os::ComPtr<CEventLog> m_events;
    os::ComPtr<CCaller> m_caller;
    os::ComPtr<CTorvane> m_kernel;
};

TEST_F(TorvaneTest, StartsUpInTwoHalvesAndTellsTheCallerBeforeInitialized) {
    // The answers follow the state: S_FALSE before a start and after a failed one, E_PENDING while
    // one is under way, S_OK once up. The flags pointer may be null.
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
    ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
    // The first folder stays: the other path is ignored with S_FALSE, and GetStoragePath below
    // still gives the test's folder.
    EXPECT_EQ(m_kernel->InitializeInitially(u"/elsewhere"), S_FALSE);
    os::BSTR path = nullptr;
    ASSERT_EQ(m_kernel->GetStoragePath(&path), S_OK);
    EXPECT_EQ(os::BstrToString(path), Folder());
    os::SysFreeString(path);
    EXPECT_EQ(m_kernel->GetStoragePath(nullptr), E_INVALIDARG);

    ASSERT_EQ(Start(0, 7), S_OK);
    // No message has been pumped since Start, so the end of the boot cannot have been handled yet
    // and the pending state is certain, however fast the worker was.
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), E_PENDING);
    EXPECT_EQ(m_kernel->IsBusy(), S_OK);
    EXPECT_NE(m_kernel->GetTimerId(), 0u);
    ASSERT_TRUE(WaitFor("Initialized"));
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"categories loaded", "Complete 0 #7", "Initialized"}));
    // 99 is a value the kernel would not give here, so reading 0 afterwards shows that the flags
    // were really written.
    uint32_t flags = 99;
    EXPECT_EQ(m_kernel->GetInitializationInfo(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(Calls("init_u"), 1u);
    EXPECT_EQ(Calls("register_client"), 1u);

    m_log.clear();
    // On a running kernel the caller is told inside the call: the log is compared without pumping,
    // and no second Initialized appears.
    EXPECT_EQ(Start(0, 9), S_FALSE);
    EXPECT_EQ(m_log, std::vector<std::string>{"Complete 0 #9"}) << "told at once";
}

TEST_F(TorvaneTest, ASecondStartUpWhileTheFirstIsQueuedIsTakenOverAndInitializedFiresOnce) {
    ASSERT_EQ(Start(0, 1), S_OK);
    // E_PENDING means taken over, not refused: caller 2 still gets its own Complete line, after
    // caller 1 and Initialized, while the engine is initialised just once.
    EXPECT_EQ(Start(0, 2), E_PENDING);
    ASSERT_TRUE(WaitFor("Complete 0 #2"));
    // Handles whatever is still queued after the awaited line, so a stray second Initialized would
    // show up in the comparison.
    zk::testing::PumpReady();
    EXPECT_EQ(m_log, (std::vector<std::string>{"categories loaded", "Complete 0 #1", "Initialized",
                                               "Complete 0 #2"}));
    EXPECT_EQ(Calls("init_u"), 1u);
    EXPECT_EQ(Calls("register_callback_func"), 1u);
}

TEST_F(TorvaneTest, AStartUpTakenOverByAFailingOneFailsTooAndARetryWorks) {
    MakeKernel(E_OUTOFMEMORY);
    // The failure is returned at once, but the Complete line for it arrives later through the
    // message loop. Until then the start-up counts as under way, which is why the next Start gets
    // E_PENDING and shares the failure.
    EXPECT_EQ(Start(0, 1), E_OUTOFMEMORY);
    EXPECT_EQ(Start(0, 2), E_PENDING);
    const std::string failed = "Complete " + std::to_string(E_OUTOFMEMORY);
    ASSERT_TRUE(WaitFor(failed + " #2"));
    zk::testing::PumpReady();
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"categories loaded", failed + " #1", failed + " #2"}));
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);

    m_log.clear();
    ASSERT_EQ(Start(0, 3), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"categories loaded", "Complete 0 #3", "Initialized"}));
}

TEST_F(TorvaneTest, TheFlagsLeaveOutTheEngineTheCategoriesOrTheProcessThread) {
    struct Case {
        uint32_t flags;
        bool engineCalls;
        bool categories;
    } cases[] = {{kStartWithoutEngine, false, true},
                 {kStartWithoutCategories, true, false},
                 {kStartWithoutProcessThread, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        MakeKernel(S_OK);
        m_log.clear();
        // The first half runs before the engine log is cleared, so only calls from the second half
        // onwards count. The call inside Start then answers S_FALSE and does nothing more.
        ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
        m_engine.te_ctl_clear_log();
        const uint32_t processThreads = Calls("start_process_thread");
        ASSERT_EQ(Start(c.flags, 1), S_OK);
        ASSERT_TRUE(WaitFor("Initialized"));
        // Started once per process: only the flags that hold it back show here.
        if (c.flags != kStartWithoutCategories) {
            EXPECT_EQ(Calls("start_process_thread"), processThreads);
        }
        // Held back by its flag, the process thread is still to be started: the first request
        // answers S_OK and the next S_FALSE. The other two flags give S_FALSE straight away.
        if (c.flags == kStartWithoutProcessThread) {
            EXPECT_EQ(m_kernel->StartDownloadProcess(), S_OK);
            EXPECT_EQ(m_kernel->StartDownloadProcess(), S_FALSE);
        } else {
            EXPECT_EQ(m_kernel->StartDownloadProcess(), S_FALSE);
        }
        // Uninitialises before the engine log is read, so shutdown is covered too: with
        // kStartWithoutEngine the log must stay empty through start and stop.
        ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
        EXPECT_EQ(m_engine.te_ctl_log_size() != 0, c.engineCalls);
        const bool loaded =
            std::find(m_log.begin(), m_log.end(), "categories loaded") != m_log.end();
        const bool uninitialised =
            std::find(m_log.begin(), m_log.end(), "categories uninitialised") != m_log.end();
        EXPECT_EQ(loaded, c.categories);
        EXPECT_EQ(uninitialised, c.categories);
        ASSERT_EQ(m_engine.te_ctl_reset(), 1);
    }
}

TEST_F(TorvaneTest, AStepFailingAfterTheBootWasQueuedFailsTheStartUpAndARetryRunsItAgain) {
    struct Case {
        const char* function;  // the engine call that fails, or null for the categories
        HRESULT answer;
        uint32_t initCalls;  // init_u calls by the failed start and the retry
    } cases[] = {{"register_callback_func", E_FAIL, 1},
                 {"init_u", kProxyTypeInvalid, 2},
                 {"init_u", E_FAIL, 2},
                 {nullptr, E_OUTOFMEMORY, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function ? c.function : "categories");
        // Zeroes the counts for each case, since initCalls is an absolute total over the failed
        // start and its retry. A failing init_u is called again, giving 2; after a category
        // failure the engine is already up and is not started twice, giving 1.
        ASSERT_EQ(m_engine.te_ctl_reset(), 1);
        MakeKernel(c.function ? S_OK : E_OUTOFMEMORY);
        m_log.clear();
        // The engine's raw result is picked from the HRESULT expected: -1 from init_u must come
        // back as kProxyTypeInvalid, while 5 must come back as E_FAIL.
        if (c.function) m_engine.te_ctl_push_result(c.function, c.answer == E_FAIL ? 5 : -1);
        EXPECT_EQ(Start(0, 1), c.answer);
        const std::string told = "Complete " + std::to_string(c.answer) + " #1";
        ASSERT_TRUE(WaitFor(told));
        zk::testing::PumpReady();
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "Initialized"), 0);
        EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
        EXPECT_EQ(m_kernel->GetTimerId(), 0u);
        // The engine and the categories now answer: the retry runs the failed steps.
        ASSERT_EQ(Start(0, 2), S_OK);
        ASSERT_TRUE(WaitFor("Initialized"));
        EXPECT_EQ(Calls("init_u"), c.initCalls);
        // Taken just before shutdown, so any uninit during the failed start or the retry is left
        // out and exactly one more is expected.
        const uint32_t uninits = Calls("uninit");
        ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
        EXPECT_EQ(Calls("uninit"), uninits + 1);
    }
}

TEST_F(TorvaneTest, ARetryWithoutTheEngineStillStopsTheEngineTheFailedStartStarted) {
    MakeKernel(E_OUTOFMEMORY);
    EXPECT_EQ(Start(0, 1), E_OUTOFMEMORY);
    ASSERT_TRUE(WaitFor("Complete " + std::to_string(E_OUTOFMEMORY) + " #1"));
    // The flag only keeps this start from starting the engine. The one already running from the
    // failed start still belongs to the kernel, so Uninitialize must stop it.
    ASSERT_EQ(Start(kStartWithoutEngine, 2), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    const uint32_t uninits = Calls("uninit");
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(Calls("uninit"), uninits + 1);
    EXPECT_EQ(m_engine.te_ctl_crash(1), 0) << "the engine forgot the call-back";
}

// Appends a Configuration row the file must keep.
std::unique_ptr<CStorageCommand> ConfigurationWrite(CConfigurationStore* store) {
    // Only builds the command. The row exists once the worker has run it, so finding the value 7
    // in the file proves that it ran.
    auto command = std::make_unique<CStorageCommand>();
    command->AddStatement(store->BuildSetStatement(u"Probe", 7, u""));
    return command;
}

// Holds the serial worker for a while, so that what is queued behind it is still
// queued when the kernel stops.
class CWorkerGate final : public CSerialCommand {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("5C1B7E30-2D4A-4F8B-9E61-0A7D3C2B1F45");
    const os::GUID* GetTypeId() override { return &kTypeId; }
    HRESULT Execute() override {
        // Nothing ever signals this event, so the wait lasts for its full timeout and the worker
        // stays occupied.
        os::Event never(true, false);
        (void)never.Wait(300);
        return 1;
    }
};

TEST_F(TorvaneTest, UninitializeLetsQueuedStorageCommandsRunBeforeItStops) {
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    CCommandProcessor* executor = m_kernel->GetCommandExecutor();
    // The gate goes in first. Without it the worker could finish the write before Uninitialize was
    // called, and the test would show nothing about commands still queued.
    ASSERT_EQ(executor->Submit(std::make_unique<CWorkerGate>()), S_OK);
    ASSERT_EQ(executor->Submit(ConfigurationWrite(m_kernel->GetConfigurationStore())), S_OK);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);

    CSqliteDatabase db;
    ASSERT_TRUE(db.Open(Folder() + u"TaskDb.dat"));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.GetHandle(), "SELECT KeyName, ValueBigint FROM Configuration",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    // Stays -1 if no Probe row is found, which tells a lost write from a wrong value.
    int64_t value = -1;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) ==
            "Probe")
            value = sqlite3_column_int64(statement, 1);
    }
    // The statement is finalised before the close, because SQLite does not fully close a
    // connection that still has one open.
    sqlite3_finalize(statement);
    db.Close();
    EXPECT_EQ(value, 7);
}

// Uninitialize before the boot's end arrived ends the start-up and the one it
// took over: both callers hear E_ABORT first, and no Initialized follows.
TEST_F(TorvaneTest, UninitializeEndsAStartUpUnderWayWithoutInitialized) {
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_EQ(Start(0, 2), E_PENDING);
    // Called with no pumping since the two starts, so the boot's end cannot have been delivered,
    // whether or not the worker has finished.
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    zk::testing::PumpReady();
    const std::string aborted = "Complete " + std::to_string(E_ABORT);
    EXPECT_EQ(m_log, (std::vector<std::string>{"categories loaded", aborted + " #1",
                                               aborted + " #2", "Uninitializing",
                                               "categories uninitialised", "Uninitialized"}));
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
}

TEST_F(TorvaneTest, AReleaseWithoutUninitializeShutsDownFirst) {
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    const uint32_t uninits = Calls("uninit");
    m_kernel = nullptr;
    EXPECT_EQ(Calls("uninit"), uninits + 1);
    EXPECT_EQ(CTorvane::GetInstance(), nullptr);
    EXPECT_EQ(m_engine.te_ctl_crash(1), 0) << "the engine forgot the call-back";
}

TEST_F(TorvaneTest, AKernelReleasedWithItsBootQueuedShutsDownAndIsFreed) {
    ASSERT_EQ(Start(0, 1), S_OK);
    const uint32_t uninits = Calls("uninit");
    // Drops the last reference while the boot is still queued. The live count of zero right after
    // it shows that the queued work keeps no reference to the kernel.
    m_kernel = nullptr;
    EXPECT_EQ(CModuleObject::GetLiveCount(), 0u) << "the client's reference was the last";
    EXPECT_EQ(Calls("uninit"), uninits + 1);
    ASSERT_FALSE(m_log.empty());
    EXPECT_EQ(m_log.back(), "Uninitialized");
    // Dispatches anything the ended boot left in the queue, which must not reach the freed kernel.
    zk::testing::PumpReady();
}

TEST_F(TorvaneTest, ACallerThatReleasesTheKernelInItsCallbackEndsItAfterTheDispatch) {
    ASSERT_EQ(Start(0, 1), S_OK);
    // Gives up the client's reference from inside the kernel's own callback. The kernel has to
    // outlive that dispatch: Initialized is still logged after Complete, and only then does
    // shutdown begin.
    m_caller->onComplete = [this] { m_kernel = nullptr; };
    ASSERT_TRUE(WaitFor("Uninitialized"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"categories loaded", "Complete 0 #1", "Initialized",
                                               "Uninitializing", "categories uninitialised",
                                               "Uninitialized"}));
    EXPECT_EQ(CModuleObject::GetLiveCount(), 0u);
}

TEST_F(TorvaneTest, TheProcessWideKernelIsTheNewestStillAlive) {
    // A second reference, because MakeKernel overwrites m_kernel and would otherwise release the
    // first kernel.
    os::ComPtr<CTorvane> first = m_kernel;
    MakeKernel(S_OK);
    EXPECT_EQ(CTorvane::GetInstance(), m_kernel.Get());
    EXPECT_EQ(CModuleObject::GetLiveCount(), 2u);
    m_kernel = nullptr;
    EXPECT_EQ(CTorvane::GetInstance(), first.Get()) << "the older one lives on";
    first = nullptr;
    EXPECT_EQ(CTorvane::GetInstance(), nullptr);
    EXPECT_EQ(CModuleObject::GetLiveCount(), 0u);
}

TEST_F(TorvaneTest, UninitializeKeepsSevenListsAndTellsTheEventsListenersLast) {
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    // One reference is the fixture's and 14 are held by the kernel after a single AttachEvent.
    // Uninitialize gives back 7 of them, leaving 1 + 7 = 8.
    EXPECT_EQ(m_events->references, 15u);
    m_log.clear();
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Uninitializing", "categories uninitialised",
                                               "Uninitialized"}));
    EXPECT_EQ(m_events->references, 1u + 7u);
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
    EXPECT_EQ(m_kernel->Uninitialize(), S_OK) << "again, on the stopped parts";
}

TEST_F(TorvaneTest, TheWindowHandlesForeignTimersAndRefusesACallWithoutItsObject) {
    ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
    os::HWND window = m_kernel->GetMessageWindow()->GetHandle();
    // Starts at 5 so that the 0 checked below must have been written by the timer's handling.
    os::LRESULT result = 5;
    EXPECT_TRUE(m_kernel->ProcessWindowMessage(window, os::WM_TIMER, 0xBEEF, 0, &result, 0));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(m_kernel->ProcessWindowMessage(window, os::WM_TIMER, 0xBEEF, 0, &result, 1))
        << "map id 1";
    EXPECT_NE(m_kernel->GetInterfaceCalledMessage(), 0u);
    EXPECT_FALSE(m_kernel->ProcessWindowMessage(window, m_kernel->GetInterfaceCalledMessage(), 0, 0,
                                                &result, 0));
    EXPECT_FALSE(m_kernel->ProcessWindowMessage(window, os::WM_USER + 1, 0, 0, &result, 0));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(TorvaneTest, ADamagedFileFailsTheBootAndIsLeftAsItWas) {
    // The first 15 bytes match SQLite's header text, but the real header has a zero byte next and
    // this has 0x5A. The first half of the start-up lets the file through and the boot then fails
    // on it.
    const std::string damaged = "SQLite format 3" + std::string(200, '\x5A');
    ASSERT_TRUE(os::WriteFile(Folder() + u"TaskDb.dat", damaged));
    ASSERT_EQ(Start(0, 3), S_OK);
    // The worker may have failed the boot before the next call: its outcome is
    // still on its way to this thread, so the start-up is still under way.
    os::Sleep(300);
    EXPECT_EQ(Start(0, 4), E_PENDING);
    ASSERT_TRUE(WaitFor("FatalError 0"));
    ASSERT_TRUE(WaitFor("Complete " + std::to_string(kTaskDatabaseNotOpened) + " #3"));
    EXPECT_TRUE(WaitFor("Complete " + std::to_string(kTaskDatabaseNotOpened) + " #4"))
        << "the start-up it took over never runs either";
    zk::testing::PumpReady();
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "Initialized"), 0);
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(os::ReadRegularFile(Folder() + u"TaskDb.dat", 1 << 20), damaged);
}

// A start-up refused for a damaged file can be tried again in the same
// process: once the file is mended, the next InitializeAsync starts the kernel.
TEST_F(TorvaneTest, AStartUpFailedByADamagedFileSucceedsOnceTheFileIsMended) {
    ASSERT_TRUE(os::WriteFile(Folder() + u"TaskDb.dat", "SQLite format 3" + std::string(200, 'Z')));
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Complete " + std::to_string(kTaskDatabaseNotOpened) + " #1"));
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "FatalError 0"), 1);
    // Mending here means removing the file, so the retry creates a new database on the same kernel
    // object.
    ASSERT_TRUE(os::DeleteFile(Folder() + u"TaskDb.dat"));
    ASSERT_EQ(Start(0, 2), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    EXPECT_TRUE(WaitFor("Complete 0 #2"));
    uint32_t flags = 9;
    EXPECT_EQ(m_kernel->GetInitializationInfo(&flags), S_OK);
}

// A file another program keeps locked is busy, not damaged: the start-up ends
// with the busy code and no FatalError, the file is left as it was, and a later
// start-up in the same process succeeds once the lock is gone.
TEST_F(TorvaneTest, AFileLockedElsewhereAnswersBusyAndALaterStartUpSucceeds) {
    // A complete first run leaves a valid database behind, so the lock is the only thing standing
    // in the way of the second kernel.
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    MakeKernel(S_OK);
    const auto before = os::ReadRegularFile(Folder() + u"TaskDb.dat", 1 << 20);
    // Two failed reads would also compare equal, so the comparison further down needs this one to
    // have succeeded.
    ASSERT_TRUE(before);
    m_log.clear();
    // Held by pointer so that the lock can be dropped in the middle of the test, before the retry.
    auto lock = std::make_unique<testing::WriteLock>(Folder() + u"TaskDb.dat");
    ASSERT_EQ(Start(0, 2), S_OK);
    ASSERT_TRUE(WaitFor("Complete " + std::to_string(kStorageBusy) + " #2"));
    zk::testing::PumpReady();
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(),
                            [](const std::string& line) { return line.rfind("Fatal", 0) == 0; }),
              0);
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
    lock.reset();
    EXPECT_EQ(os::ReadRegularFile(Folder() + u"TaskDb.dat", 1 << 20), before);
    ASSERT_EQ(Start(0, 3), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    EXPECT_TRUE(WaitFor("Complete 0 #3"));
}

TEST_F(TorvaneTest, RefusesAStorageFolderOrKeyFileItCannotUse) {
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"plain"), "x"));
    ASSERT_TRUE(os::CreateDirectory(m_dir.File(u"folderKey")));
    ASSERT_TRUE(os::CreateDirectory(m_dir.File(u"folderKey/TaskDb.key")));
    ASSERT_TRUE(os::CreateDirectory(m_dir.File(u"openKey")));
    // The key has the expected 32 bytes, so its length is not what gets this folder refused.
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"openKey/TaskDb.key"), std::string(32, 'k')));
    for (const char16_t* folder : {u"missing", u"plain/below", u"folderKey", u"openKey"}) {
        SCOPED_TRACE(os::ToUtf8(folder));
        MakeKernel(S_OK);
        EXPECT_EQ(m_kernel->InitializeInitially(m_dir.File(folder).c_str()),
                  kTaskDatabaseNotOpened);
        EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
    }
    EXPECT_FALSE(os::FileExists(m_dir.File(u"openKey/TaskDb.dat"))) << "refused before it opens";
}

TEST_F(TorvaneTest, AFirstStartMakesAPrivateKeyAndIndexesTasksByCategory) {
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    std::vector<uint8_t> key;
    EXPECT_TRUE(os::ReadSecretFile(Folder() + u"TaskDb.key", 32, &key)) << "0600, 32 bytes";
    CSqliteDatabase db;
    ASSERT_TRUE(db.Open(Folder() + u"TaskDb.dat"));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.GetHandle(),
                                 "SELECT sql FROM sqlite_master WHERE name='TaskBaseCategoryIndex'",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // sqlite_master keeps the text of the CREATE statement, so this compares wording: even a
    // harmless respelling in the schema has to be repeated here.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                 "CREATE INDEX TaskBaseCategoryIndex ON TaskBase(CategoryId)");
    sqlite3_finalize(statement);
    db.Close();
}

// The files a kernel keeps in its folder, for comparing before and after.
std::vector<std::optional<std::string>> StoredFiles(const std::u16string& folder) {
    // The database comes first and the key second, each empty if it cannot be read. Callers check
    // both before comparing, since two missing files would be equal as well.
    return {os::ReadRegularFile(folder + u"TaskDb.dat", 1 << 24),
            os::ReadRegularFile(folder + u"TaskDb.key", 64)};
}

TEST_F(TorvaneTest, ASecondKernelOnTheFolderIsRefusedUntilTheFirstUninitializes) {
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(WaitFor("Initialized"));
    const auto stored = StoredFiles(Folder());
    ASSERT_TRUE(stored[0] && stored[1]);
    os::ComPtr<CTorvane> first = m_kernel;
    m_log.clear();
    MakeKernel(S_OK);
    // Another spelling of the same folder is the same folder.
    for (const std::u16string& folder : {Folder(), m_dir.path() + u"/./"}) {
        EXPECT_EQ(m_kernel->InitializeInitially(folder.c_str()), kStorageFolderInUse);
        // Called directly because Start would stop at the first half. The second half must repeat
        // the refusal by itself and tell the caller nothing.
        EXPECT_EQ(m_kernel->InitializeAsync(
                      0, static_cast<IKernelInitializeCallback*>(m_caller.Get()), 2),
                  kStorageFolderInUse);
    }
    os::BSTR path = nullptr;
    ASSERT_EQ(m_kernel->GetStoragePath(&path), S_OK);
    EXPECT_EQ(os::BstrToString(path), u"");
    os::SysFreeString(path);
    zk::testing::PumpReady();
    EXPECT_EQ(m_log, std::vector<std::string>{}) << "the first kernel heard nothing either";
    EXPECT_EQ(first->GetInitializationInfo(nullptr), S_OK);
    EXPECT_EQ(StoredFiles(Folder()), stored);

    ASSERT_EQ(first->Uninitialize(), S_OK);
    // The refused kernel itself gets the folder now, so a refusal does not spoil the object for a
    // later attempt.
    EXPECT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK) << "the lock went with it";
}

// The first kernel runs in a child process; this one is refused, and the
// child's files stay as they were, until the child is gone.
TEST_F(TorvaneTest, AKernelOfAnotherProcessKeepsTheFolderForItsWholeLife) {
    os::ChildProcess child;
    ASSERT_TRUE(child.Start([this](os::ChildProcess::Reporter& report) {
        // This fixture's own kernel, as the child's copy of it.
        const int64_t up = Start(kStartWithoutEngine, 1) == S_OK && WaitFor("Initialized");
        (void)report.Write(&up, sizeof up);
        // Keeps the child and its kernel alive, and with them the hold on the folder, until the
        // parent kills it.
        for (;;) (void)os::PumpMessages([] { return false; }, 1000);  // until killed
        return 0;
    }));
    int64_t up = 0;
    // The parent goes on only with the child's report, so the child's kernel is up and its files
    // exist before they are read for comparison.
    ASSERT_EQ(child.Read(&up, sizeof up), sizeof up);
    ASSERT_EQ(up, 1);
    const auto stored = StoredFiles(Folder());
    ASSERT_TRUE(stored[0] && stored[1]);

    EXPECT_EQ(m_kernel->InitializeInitially(Folder().c_str()), kStorageFolderInUse);
    EXPECT_EQ(Start(0, 2), kStorageFolderInUse);
    zk::testing::PumpReady();
    EXPECT_EQ(m_log, std::vector<std::string>{});
    EXPECT_EQ(StoredFiles(Folder()), stored);

    // Killing leaves the child no chance to uninitialise, so the folder must come free through the
    // end of the process alone. The Wait that follows makes sure the process is gone before the
    // retry.
    ASSERT_TRUE(child.Kill());
    int code = 0, signal = 0;
    ASSERT_TRUE(child.Wait(&code, &signal));
    ASSERT_EQ(Start(0, 3), S_OK) << "the lock went with the process";
    EXPECT_TRUE(WaitFor("Initialized"));
}

// Another program's SQLite file is not the kernel's to add tables to: refused
// at once, by both halves of the start-up, and left byte for byte as it was.
TEST_F(TorvaneTest, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas) {
    {
        CSqliteDatabase other;
        ASSERT_TRUE(other.Open(Folder() + u"TaskDb.dat"));
        // A sound database with a foreign table, unlike the damaged files above: here the first
        // half already refuses, so no boot is queued and no FatalError is heard.
        ASSERT_TRUE(
            other.Exec(u"CREATE TABLE Notes(Id INTEGER PRIMARY KEY, Text TEXT);"
                       u"INSERT INTO Notes(Text) VALUES ('kept')"));
        other.Close();
    }
    const auto stored = os::ReadRegularFile(Folder() + u"TaskDb.dat", 1 << 20);
    ASSERT_TRUE(stored);
    EXPECT_EQ(m_kernel->InitializeInitially(Folder().c_str()), kTaskDatabaseNotOurs);
    EXPECT_EQ(Start(0, 1), kTaskDatabaseNotOurs);
    zk::testing::PumpReady();
    EXPECT_EQ(m_log, std::vector<std::string>{});
    // Shutting down a kernel that was refused also succeeds, and it comes before the comparison so
    // that a write during shutdown would be noticed.
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(os::ReadRegularFile(Folder() + u"TaskDb.dat", 1 << 20), stored);
    // Neither a journal nor a key may be left beside the file: the refusal comes before the kernel
    // creates anything of its own in the folder.
    EXPECT_FALSE(os::FileExists(Folder() + u"TaskDb.dat-journal"));
    EXPECT_FALSE(os::FileExists(Folder() + u"TaskDb.key"));
}

}  // namespace
}  // namespace ZkTorvane
