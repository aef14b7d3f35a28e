/*
 * Checks a CTaskBasic that MakeLinkedTask ties to a task, its extra data and its status detail,
 * with CFakeTaskManager in place of the real manager. A call on the basic changes the in-memory
 * records, and the fake keeps what reaches it: numbered statements, stored rows, dispatches,
 * events and submitted operations. Tests usually put the basic in a status with SetStatusBits,
 * which bypasses the transition rules, then make the call under test and compare its return value,
 * the records and the fake's lists. Those lists accumulate, so a test clears them after its setup
 * when it expects an exact list.
 */
#include "task/basic/TaskBasic.h"
#include "task/TaskCategoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/Variant.h"
#include "task/TaskCoreTestSupport.h"
#include "task/property/TaskPropertyList.h"

namespace ZkTorvane {
namespace {

// As a signed 64-bit column this is the same bit pattern as the record's stamp of all ones,
// ~uint64_t{0}, which marks a background task outside the bin.
constexpr int64_t kBackgroundColumn = -1;

// What a reload makes of the stored RemovingToRecycleTime (a negated removal
// stamp is a background task in the bin).
struct Reloaded {
    bool inRecycle;
    bool background;
};
// One column carries both facts, so -1 has to be excluded from the bin test although it is not
// zero. With a removal stamp of 500: 0 reloads as neither, -1 as background only, 500 as in the
// bin only, and -500 as both.
Reloaded Reload(const StoredTaskRow& row) {
    return {row.removingToRecycleTime != 0 && row.removingToRecycleTime != kBackgroundColumn,
            row.removingToRecycleTime < 0};
}

// Keeps every completion in two parallel vectors, so a test can check how often it was answered as
// well as with what. The protected destructor keeps it off the stack and away from a plain delete;
// tests create it through os::ComObject and hold it in a ComPtr.
class CStartCallback : public ITaskStartCallback {
public:
    using Interfaces = os::InterfaceMap<ITaskStartCallback>;
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        results.push_back(result);
        cookies.push_back(cookie);
        return S_OK;
    }
    std::vector<HRESULT> results;
    std::vector<uint32_t> cookies;

protected:
    ~CStartCallback() = default;
};

// Members are destroyed in reverse order, so m_task goes first. It has to, because the linked
// objects were given pointers to m_manager and m_log, and the fake task still writes to the log
// when it is destroyed.
class TaskBasicTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_task = MakeLinkedTask(&m_manager, &m_log);
        // MakeLinkedTask leaves the record uncommitted, and a background change of an uncommitted
        // task is neither written nor announced. The flag makes the fixture's task behave as a
        // stored one.
        m_task.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
        m_manager.ClearLog();
    }
    int64_t Id() const { return m_task.basic->GetTaskId(); }
    // Looks the row up by the current id on each call. ClearLog leaves the rows in place, so a
    // test can still compare a row after clearing the statements that wrote it.
    const StoredTaskRow& Row() { return m_manager.rows[Id()]; }

    CFakeTaskManager m_manager;
    std::vector<std::string> m_log;
    LinkedTask m_task;
};

// The timer steps fit one reference held in StartWaiting, StartPending, PreDownloading, Started
// and Seeding and none in StandBy, Stopped, Succeeded or Failed. The step is then the target's
// share minus the source's: StandBy to StartPending is 1 - 0 = +1, StartWaiting to StartPending is
// 1 - 1 = 0, Seeding to Stopped is 0 - 1 = -1.
TEST_F(TaskBasicTest, SetStatusTransitionsWriteCountNotifyAndFireOnce) {
    struct Case {
        uint32_t from, to;
        int timerStep;
    } cases[] = {
        {TS_StandBy, TS_StartPending, +1},   {TS_StartWaiting, TS_StartPending, 0},
        {TS_Seeding, TS_Stopped, -1},        {TS_Started, TS_Succeeded, -1},
        {TS_Stopped, TS_PreDownloading, +1}, {TS_Stopped, TS_Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        // The starting status is placed before the log and the timer count are cleared, so what is
        // measured below comes from SetStatus alone.
        m_task.basic->SetStatusBits(c.from);
        m_manager.ClearLog();
        m_manager.timerReferences = 0;

        EXPECT_EQ(m_task.basic->SetStatus(c.to), 1);
        EXPECT_EQ(m_task.basic->GetStatusValue(), c.to);
        EXPECT_EQ(m_manager.timerReferences, c.timerStep);
        // A single statement carries both the status and its change time; the row checks below
        // rely on that one write.
        EXPECT_EQ(m_manager.statements, std::vector<int>{62});
        EXPECT_EQ(Row().status, int32_t(c.to));
        EXPECT_EQ(uint64_t(Row().statusChangeTime), m_manager.stamp);
        EXPECT_EQ(m_task.extra->record.statusChangeTime.GetValue(), m_manager.stamp);
        EXPECT_EQ(m_task.extra->previousStatus, c.from);
        EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeStatus});
        // The event carries the status that was left, not the one entered, the same value that
        // previousStatus keeps.
        EXPECT_EQ(m_manager.events,
                  std::vector<std::string>{"StatusChanged " + std::to_string(c.from)});
    }
}

// IsStatusTransition accepts equal statuses, so this passes the assertion and returns 0 before
// anything is written, counted or announced.
TEST_F(TaskBasicTest, SetStatusToTheSameStatusChangesNothing) {
    m_task.basic->SetStatusBits(TS_Started);
    EXPECT_EQ(m_task.basic->SetStatus(TS_Started), 0);
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_TRUE(m_manager.events.empty());
    EXPECT_EQ(m_manager.timerReferences, 0);
}

#ifndef NDEBUG
// Started may follow the running statuses, StartWaiting or Succeeded, but not Stopped; a stopped
// task reaches it by way of StartPending. The check is an assert, which NDEBUG compiles out, so
// the test exists in debug builds only. The pattern matches the asserted expression in the message
// printed on death.
TEST_F(TaskBasicTest, SetStatusAssertsAMoveItsTableRefuses) {
    m_task.basic->SetStatusBits(TS_Stopped);
    EXPECT_DEATH((void)m_task.basic->SetStatus(TS_Started), "IsStatusTransition");
}
#endif

// Task deletion writes its status this way and reads whether it was new.
TEST_F(TaskBasicTest, SetStatusBitsAnswersAChangeAndKeepsTheRecycleBit) {
    // The transition table has eleven entries, 0 to 10, so status 11 could not be entered through
    // SetStatus from any other status. The last row shows the mask: only the low seven bits count,
    // so Failed with 0x80 added is still Failed. The answer is 0, and the extra bit does not turn
    // on the recycle flag.
    const struct {
        bool inRecycle;
        uint32_t from;
        uint32_t to;
        int changed;
    } cases[] = {
        {false, TS_Stopped, 11, 1},
        {true, TS_Stopped, 11, 1},
        {true, 11, 11, 0},
        {false, TS_Failed, TS_Failed | 0x80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        m_task.basic->SetLoadedFlags(c.inRecycle, false, false, false);
        (void)m_task.basic->SetStatusBits(c.from);
        EXPECT_EQ(m_task.basic->SetStatusBits(c.to), c.changed);
        EXPECT_EQ(m_task.basic->GetStatusValue(), c.to & 0x7F);
        EXPECT_EQ(m_task.basic->IsInRecycleFlag(), c.inRecycle);
    }
    EXPECT_TRUE(m_manager.events.empty()) << "no state machine, no events";
}

// While a decode is due, a request for Succeeded is turned into Started before it is compared with
// the current status. The first call therefore moves StartPending to Started and writes once. The
// second finds Started already set and returns 0 without a write, yet still starts the decode.
TEST_F(TaskBasicTest, SucceededWithGzipDecodeDueStoresStartedAndStartsTheDecode) {
    m_task.extra->needsGzipDecode = 1;
    m_task.basic->SetStatusBits(TS_StartPending);
    EXPECT_EQ(m_task.basic->SetStatus(TS_Succeeded), 1);
    EXPECT_EQ(m_task.basic->GetStatusValue(), TS_Started);
    EXPECT_EQ(Row().status, TS_Started);
    EXPECT_EQ(m_task.extra->gzipDecodes, 1);
    // The status does not change again, but the due decode still starts.
    EXPECT_EQ(m_task.basic->SetStatus(TS_Succeeded), 0);
    EXPECT_EQ(m_task.extra->gzipDecodes, 2);
    EXPECT_EQ(m_manager.statements.size(), 1u);
}

// The status event for Started is fired before the decode is started, so a listener can settle the
// decode in between. When the start then fails, needsGzipDecode is looked at again: if it is clear
// the task ends as Succeeded, if it is still set the task ends as Failed with kFailureGeneral.
// SetStatus returns 1 either way.
TEST_F(TaskBasicTest, ADueGzipDecodeThatCannotStartFailsTheTaskAndOneNoLongerDueSucceeds) {
    struct Case {
        const char* what;
        HRESULT startResult;
        bool listenerClearsTheDecode;
        uint32_t status;
        uint32_t code;
    } cases[] = {
        {"the decode cannot start", E_FAIL, false, TS_Failed, kFailureGeneral},
        {"no decode due: a listener settled it", E_UNEXPECTED, true, TS_Succeeded, 0},
        {"no decode, yet still due", E_UNEXPECTED, false, TS_Failed, kFailureGeneral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_task.extra->needsGzipDecode = 1;
        m_task.extra->gzipStartResult = c.startResult;
        m_manager.onStatusEvent = [&] {
            if (c.listenerClearsTheDecode) m_task.extra->needsGzipDecode = 0;
        };
        m_task.basic->SetStatusBits(TS_StartPending);
        EXPECT_EQ(m_task.basic->SetStatus(TS_Succeeded), 1);
        EXPECT_EQ(m_task.basic->GetStatusValue(), c.status);
        EXPECT_EQ(Row().status, int32_t(c.status));
        // The cases share one record. The second expects 0 although the first left kFailureGeneral
        // there, so ending in Succeeded also has to clear an older code.
        EXPECT_EQ(m_task.extra->record.failureErrorCode, c.code);
    }
    // The handler captures the loop's locals by reference, while the manager belongs to the
    // fixture and outlives this body. Left in place, it could be called with dangling references.
    m_manager.onStatusEvent = nullptr;
}

TEST_F(TaskBasicTest, OnlyFailedKeepsTheFailureCode) {
    for (uint32_t status : {TS_Failed, TS_Stopped}) {
        SCOPED_TRACE(status);
        m_task.basic->SetStatusBits(TS_Started);
        // Set before the status change, because SetStatus decides whether the code survives: 42
        // stays on the move to Failed and becomes 0 on the move to Stopped.
        m_task.extra->record.failureErrorCode = 42;
        m_task.basic->SetStatus(status);
        EXPECT_EQ(m_task.extra->record.failureErrorCode, status == TS_Failed ? 42u : 0u);
    }
}

// With persistent at 0 the statements are dropped but the events still fire. The 1 in the first
// event is StandBy, the status a new task starts from. The recycle bin refuses the task because it
// is in StartPending by then.
TEST_F(TaskBasicTest, TemporaryTaskChangesStayInMemory) {
    m_task.extra->persistent = 0;
    m_task.basic->SetStatus(TS_StartPending);
    EXPECT_EQ(m_task.basic->SetUserRead(true), S_OK);
    EXPECT_EQ(m_task.basic->RemoveToRecycle(), kRefusedInStatus);
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_EQ(m_manager.events, (std::vector<std::string>{"StatusChanged 1", "UserReadChanged"}));
}

TEST_F(TaskBasicTest, RemoveToRecycleOnlyInIdleStatusesAndOnce) {
    m_task.basic->SetStatusBits(TS_Started);
    EXPECT_EQ(m_task.basic->RemoveToRecycle(), kRefusedInStatus);
    EXPECT_EQ(m_task.basic->IsInRecycle(), S_FALSE);

    m_task.basic->SetStatusBits(TS_Stopped);
    EXPECT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    EXPECT_EQ(m_task.basic->IsInRecycle(), S_OK);
    EXPECT_EQ(m_task.basic->GetStatusValue(), TS_Stopped);
    // Two stamps are drawn in one removal, first the removal time and then the status change time,
    // so the removal is one below the manager's latest. The change time moves although the status
    // stays Stopped.
    const uint64_t removal = m_manager.stamp - 1;
    EXPECT_EQ(m_task.task->GetTaskRecord()->removingToRecycleTime.GetValue(), removal);
    EXPECT_EQ(uint64_t(Row().removingToRecycleTime), removal);
    EXPECT_EQ(uint64_t(Row().statusChangeTime), m_manager.stamp);
    EXPECT_EQ(m_task.extra->record.statusChangeTime.GetValue(), m_manager.stamp);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"InRecycleStateChanged"});
    EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeRecycle});

    // A second removal answers S_OK but is silent, and the stored removal time stays as it was.
    m_manager.ClearLog();
    EXPECT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    EXPECT_TRUE(m_manager.events.empty());
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_TRUE(Reload(Row()).inRecycle);
}

// In the bin it reloads in the bin and background; recovered, as neither.
TEST_F(TaskBasicTest, BackgroundTaskThroughTheRecycleBinReloadsAsNeither) {
    // The first call stores -1 and announces it; the repeat answers S_FALSE and adds no event. The
    // dispatch goes out as a status change, the kind SetStatus uses too.
    EXPECT_EQ(m_task.basic->SetBackground(true), S_OK);
    EXPECT_EQ(m_task.basic->SetBackground(true), S_FALSE);
    EXPECT_EQ(Row().removingToRecycleTime, kBackgroundColumn);
    EXPECT_TRUE(Reload(Row()).background);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"BackgroundChanged"});
    EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeStatus});

    m_task.basic->SetStatusBits(TS_Stopped);
    ASSERT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    // The record keeps the positive stamp and only the column is negated. A removal at 500 is 500
    // in memory and -500 in the row, which reloads as in the bin and background.
    EXPECT_EQ(-Row().removingToRecycleTime,
              int64_t(m_task.task->GetTaskRecord()->removingToRecycleTime.GetValue()));
    EXPECT_TRUE(Reload(Row()).inRecycle);
    EXPECT_TRUE(Reload(Row()).background);
    EXPECT_EQ(m_task.basic->RecoverFromRecycle(), S_OK);
    EXPECT_EQ(m_task.basic->IsInRecycle(), S_FALSE);
    // Only a column of 0 reloads as neither, so recovery has to clear the value completely.
    // Restoring the positive stamp would leave the task in the bin, and -1 would make it
    // background again.
    const Reloaded reloaded = Reload(Row());
    EXPECT_FALSE(reloaded.inRecycle);
    EXPECT_FALSE(reloaded.background);
}

// The column is already in use for the removal time, so the change is kept in memory and not
// written. Storing -1 here would overwrite the stamp, and the task would reload outside the bin.
TEST_F(TaskBasicTest, BackgroundChangeInTheRecycleBinKeepsTheRemovalStamp) {
    m_task.basic->SetStatusBits(TS_Stopped);
    ASSERT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    const int64_t removal = Row().removingToRecycleTime;
    m_manager.ClearLog();

    EXPECT_EQ(m_task.basic->SetBackground(true), S_OK);
    EXPECT_EQ(m_task.basic->IsBackground(), S_OK);
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_EQ(Row().removingToRecycleTime, removal);
    EXPECT_EQ(int64_t(m_task.task->GetTaskRecord()->removingToRecycleTime.GetValue()), removal);
    EXPECT_TRUE(Reload(Row()).inRecycle);
}

TEST_F(TaskBasicTest, BackgroundOfAnUncommittedTaskStaysInItsRecord) {
    m_task.task->GetTaskRecord()->flags &= ~kTaskRecordCommitted;
    EXPECT_EQ(m_task.basic->SetBackground(true), S_OK);
    EXPECT_EQ(m_task.task->GetTaskRecord()->removingToRecycleTime.GetValue(), ~uint64_t{0});
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_TRUE(m_manager.events.empty());
}

// The committed flag lives in the task object's record. A basic without that object has no flag to
// consult and takes the stored path, with both the write and the event.
TEST_F(TaskBasicTest, BackgroundWithoutTaskObjectIsWrittenAsForAStoredTask) {
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(&m_manager, &basic), S_OK);
    basic->SetTaskId(77);
    EXPECT_EQ(basic->SetBackground(true), S_OK);
    EXPECT_EQ(m_manager.rows[77].removingToRecycleTime, kBackgroundColumn);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"BackgroundChanged"});
}

// The flag is set before the write is attempted and stays set when it fails, so IsBackground
// already answers S_OK. The caller gets the manager's error, and listeners hear nothing.
TEST_F(TaskBasicTest, BackgroundWriteThatCannotBeBuiltIsAnsweredWithoutEvent) {
    m_manager.updateResult = E_OUTOFMEMORY;
    EXPECT_EQ(m_task.basic->SetBackground(true), E_OUTOFMEMORY);
    EXPECT_EQ(m_task.basic->IsBackground(), S_OK);
    EXPECT_TRUE(m_manager.events.empty());
}

// Unlike SetBackground, a repeated SetUserRead answers S_OK, so the return value does not tell a
// change from a repeat. The single statement, notice and event show that the second call did
// nothing.
TEST_F(TaskBasicTest, UserReadAndPlayableWriteTheirColumnsWhenChanged) {
    EXPECT_EQ(m_task.basic->SetUserRead(true), S_OK);
    EXPECT_EQ(m_task.basic->SetUserRead(true), S_OK);
    EXPECT_EQ(m_task.basic->SetPlayable(true), S_OK);
    EXPECT_EQ(m_task.basic->IsUserRead(), S_OK);
    EXPECT_EQ(m_task.basic->IsPlayable(), S_OK);
    EXPECT_EQ(m_manager.statements, (std::vector<int>{70, 72}));
    EXPECT_EQ(Row().userRead, 1);
    EXPECT_EQ(Row().playable, 1);
    EXPECT_EQ(m_manager.userReadNotices, 1);
    EXPECT_EQ(m_manager.events, (std::vector<std::string>{"UserReadChanged", "PlayableChanged"}));
}

// PreDownloading is worked out when the status is read: nothing sets the status between the two
// calls, only preDownload changes.
TEST_F(TaskBasicTest, StartedPreDownloadTaskAnswersPreDownloading) {
    m_task.basic->SetStatusBits(TS_Started);
    uint32_t status = 0;
    ASSERT_EQ(m_task.basic->GetStatus(&status), S_OK);
    EXPECT_EQ(status, TS_Started);
    m_task.extra->preDownload = 1;
    ASSERT_EQ(m_task.basic->GetStatus(&status), S_OK);
    EXPECT_EQ(status, TS_PreDownloading);
    EXPECT_EQ(m_task.basic->GetStatus(nullptr), E_INVALIDARG);
}

TEST_F(TaskBasicTest, GetTaskChecksItsOutPointerAndTheLoadLevel) {
    ITask* task = nullptr;
    EXPECT_EQ(m_task.basic->GetTask(nullptr), E_INVALIDARG);
    ASSERT_EQ(m_task.basic->GetTask(&task), S_OK);
    // The out pointer must be non-null and must point to null. The pointer filled by the call
    // before is refused, which keeps a reference the caller still owns from being overwritten.
    EXPECT_EQ(m_task.basic->GetTask(&task), E_INVALIDARG);
    // Takes over the reference that GetTask handed out and releases it when the temporary ends.
    os::ComPtr<ITask>::Adopt(task);
    EXPECT_EQ(m_task.basic->GetLoadLevel(), 2u);

    os::ComPtr<CTaskBasic> bare;
    ASSERT_EQ(CTaskBasic::Create(&m_manager, &bare), S_OK);
    ITask* none = nullptr;
    EXPECT_EQ(bare->GetTask(&none), kTaskObjectNotLoaded);
    EXPECT_EQ(bare->GetLoadLevel(), 0u);
}

// An id without a value, such as 30, is passed over, while 16 ends the walk. Of the seven ids, 9,
// 21, 20 and 1 are stored, and 10 is never reached, so asking the list for it fails.
TEST_F(TaskBasicTest, PropertyValuesFollowTheirIdsAndStopAtId16) {
    CTaskRecord* record = m_task.task->GetTaskRecord();
    // Chosen for the edges: 100 - 150 would be -50, and the stamp is the background mark, not a
    // real removal time. Ids 20 and 21 answer 0 for them.
    record->resourceSize = 100;
    record->totalReceiveValidSize = 150;
    record->removingToRecycleTime = CChangeStamp(~uint64_t{0});
    os::ComPtr<CTaskPropertyList> list;
    ASSERT_EQ(CTaskPropertyList::Create(list.Put()), S_OK);
    const uint32_t ids[] = {9, 30, 21, 20, 1, 16, 10};
    EXPECT_EQ(m_task.basic->GetPropertyValue(ids, 7, list.Get()), S_OK);

    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4u);
    os::ScopedVariant v;
    ASSERT_EQ(list->GetValue(9, v.get()), S_OK);
    EXPECT_EQ(v.value().vt, os::VT_I8);
    EXPECT_EQ(v.value().llVal, 100);
    ASSERT_EQ(list->GetValue(21, v.get()), S_OK);
    EXPECT_EQ(v.value().vt, os::VT_UI8);
    EXPECT_EQ(v.value().ullVal, 0u);
    ASSERT_EQ(list->GetValue(20, v.get()), S_OK);
    EXPECT_EQ(v.value().llVal, 0);
    ASSERT_EQ(list->GetValue(1, v.get()), S_OK);
    EXPECT_EQ(v.value().vt, os::VT_BSTR);
    EXPECT_EQ(list->GetValue(10, v.get()), E_FAIL);
}

// These two figures come from the linked status detail rather than from the task record, so the
// test sets them there.
TEST_F(TaskBasicTest, FigurePropertiesReadTheStatusDetail) {
    m_task.detail->SetReceiveSize(321, false);
    m_task.detail->SetFamilyCounter1(4);
    os::ComPtr<CTaskPropertyList> list;
    ASSERT_EQ(CTaskPropertyList::Create(list.Put()), S_OK);
    const uint32_t ids[] = {3, 11};
    m_task.basic->GetPropertyValue(ids, 2, list.Get());
    os::ScopedVariant v;
    ASSERT_EQ(list->GetValue(3, v.get()), S_OK);
    EXPECT_EQ(v.value().llVal, 321);
    ASSERT_EQ(list->GetValue(11, v.get()), S_OK);
    EXPECT_EQ(v.value().llVal, 4);
}

// No size is set, so there is nothing to divide by. The Succeeded status decides, and the answer
// is a double of exactly 1.0.
TEST_F(TaskBasicTest, ProgressOfASucceededTaskWithoutSizeIsComplete) {
    m_task.basic->SetStatusBits(TS_Succeeded);
    os::ComPtr<CTaskPropertyList> list;
    ASSERT_EQ(CTaskPropertyList::Create(list.Put()), S_OK);
    const uint32_t id = 18;
    m_task.basic->GetPropertyValue(&id, 1, list.Get());
    os::ScopedVariant v;
    ASSERT_EQ(list->GetValue(18, v.get()), S_OK);
    EXPECT_EQ(v.value().vt, os::VT_R8);
    EXPECT_EQ(v.value().dblVal, 1.0);
}

// The count of 1 means that 15 is stored without a task object, and that 0 stops the walk before
// 10 is looked at.
TEST_F(TaskBasicTest, TextPropertiesOfAnUnloadedTaskEndTheWalk) {
    os::ComPtr<CTaskBasic> bare;
    ASSERT_EQ(CTaskBasic::Create(&m_manager, &bare), S_OK);
    os::ComPtr<CTaskPropertyList> list;
    ASSERT_EQ(CTaskPropertyList::Create(list.Put()), S_OK);
    const uint32_t ids[] = {15, 0, 10};
    bare->GetPropertyValue(ids, 3, list.Get());
    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

// A refused start is answered twice, by S_FALSE to the caller and by the reason and cookie through
// the callback, before StartAsync returns. An accepted start is only handed to the manager. The
// fake records it without completing it, so the callback still has one result at the end. The task
// type selects the operation, Start or BtStart.
TEST_F(TaskBasicTest, StartWhileStartWaitingIsRefusedThroughTheCallback) {
    os::ComPtr<CStartCallback> callback = os::ComObject<CStartCallback>::Create();
    m_task.basic->SetStatusBits(TS_StartWaiting);
    EXPECT_EQ(m_task.basic->StartAsync(callback.Get(), 7), S_FALSE);
    EXPECT_EQ(callback->results, std::vector<HRESULT>{kAlreadyStartWaiting});
    EXPECT_EQ(callback->cookies, std::vector<uint32_t>{7});
    EXPECT_TRUE(m_manager.operations.empty());

    m_task.basic->SetStatusBits(TS_Stopped);
    EXPECT_EQ(m_task.basic->StartAsync2(true, callback.Get(), 7), S_OK);
    m_task.basic->SetType(kTaskTypeBt);
    EXPECT_EQ(m_task.basic->QueueStart(false, nullptr, 0, 5), S_OK);
    EXPECT_EQ(m_manager.operations,
              (std::vector<std::string>{"Start 1 -12 callback", "BtStart 0 5"}));
    EXPECT_EQ(callback->results.size(), 1u);
}

// Anything but S_OK from the preparation stops the operation and is returned unchanged. S_FALSE
// counts as a success code, so a test for failure alone would let the first call through.
TEST_F(TaskBasicTest, PreparationFailureIsAnsweredAndNothingIsSubmitted) {
    m_manager.prepareResult = S_FALSE;
    EXPECT_EQ(m_task.basic->StopAsync(nullptr, 0), S_FALSE);
    m_manager.prepareResult = E_FAIL;
    EXPECT_EQ(m_task.basic->LoadAsync(2, nullptr, 0), E_FAIL);
    EXPECT_TRUE(m_manager.operations.empty());
}

// The operations are not cleared between cases, so the final count of 2 covers the whole table:
// one submission each for Stopped and Failed, none for the refusals.
TEST_F(TaskBasicTest, ReDownloadIsRefusedWhileTheTaskRuns) {
    struct Case {
        uint32_t status;
        HRESULT expected;
    } cases[] = {{TS_StartWaiting, kRefusedInStatus},
                 {TS_StartPending, kRefusedInStatus},
                 {TS_Started, kRefusedInStatus},
                 {TS_StopPending, kRefusedInStatus},
                 {TS_Seeding, kRefusedInStatus},
                 {TS_Stopped, S_OK},
                 {TS_Failed, S_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_task.basic->SetStatusBits(c.status);
        EXPECT_EQ(m_task.basic->ReDownloadAsync(false, nullptr, 0), c.expected);
    }
    EXPECT_EQ(m_manager.operations.size(), 2u);
}

// Releasing without a pin answers S_FALSE and does not push the count below zero; otherwise the
// add that follows would not make the next release succeed.
TEST_F(TaskBasicTest, DataFilePinsAreCountedByTheTaskManager) {
    EXPECT_EQ(m_task.basic->ReleaseDataFile(), S_FALSE);
    EXPECT_EQ(m_task.basic->AddDataFileReference(), S_OK);
    EXPECT_EQ(m_task.basic->ReleaseDataFile(), S_OK);
    EXPECT_EQ(m_task.basic->ReleaseDataFile(), S_FALSE);
}

// The transition table lets no other status lead to StandBy, so the reset sets it without the
// state machine. It also writes no statement, leaving the stored row as it was.
TEST_F(TaskBasicTest, ResetForRedownloadIsStandByUnreadWithStatisticsForgotten) {
    m_task.basic->SetStatusBits(TS_Succeeded);
    ASSERT_EQ(m_task.basic->SetUserRead(true), S_OK);
    m_task.task->GetTaskRecord()->totalReceiveSize = 10;
    m_manager.ClearLog();
    m_task.basic->ResetForRedownload();
    EXPECT_EQ(m_task.basic->GetStatusValue(), TS_StandBy);
    EXPECT_EQ(m_task.basic->IsUserRead(), S_FALSE);
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalReceiveSize, 0u);
    EXPECT_TRUE(m_manager.statements.empty());
}

TEST_F(TaskBasicTest, UnloadingTheTaskObjectMayEndABasicOnlyItHeld) {
    CTaskBasic* basic = m_task.basic.Get();
    // The task's reference is now the basic's only one.
    m_task.basic = nullptr;
    // Releasing the task drops the reference it holds on the basic, so the basic can be destroyed
    // inside its own method. The raw pointer must not be used after this call; the log shows that
    // the task went exactly once.
    basic->SetTaskObject(nullptr);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "~CFakeTask"), 1);
}

// Without a category the id reads as 0xFFFFFFFF and GetCategory fails. Setting the same category
// again fires no second event. The user name is read from the category at each call, so filling it
// in later changes the answer without another SetCategory.
TEST_F(TaskBasicTest, CategoryChangeFiresOnceAndAnswersTheCategory) {
    os::IUnknown* answered = nullptr;
    EXPECT_EQ(m_task.basic->GetCategory(&answered), E_FAIL);
    EXPECT_EQ(m_task.basic->GetCategoryId(), 0xFFFFFFFFu);

    os::ComPtr<CTaskCategoryDouble> category = os::ComObject<CTaskCategoryDouble>::Create(12u, u"");
    m_task.basic->SetCategory(category.Get());
    m_task.basic->SetCategory(category.Get());
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"CategoryChanged"});
    EXPECT_EQ(m_task.basic->GetCategoryId(), 12u);
    EXPECT_EQ(m_task.basic->HasCategoryUserName(), 0);
    category->userName = u"alice";
    EXPECT_EQ(m_task.basic->HasCategoryUserName(), 1);
    // The double does not answer ICategory, so the query fails cleanly.
    EXPECT_EQ(m_task.basic->GetCategory(&answered), E_NOINTERFACE);
    EXPECT_EQ(m_task.basic->GetCategory(nullptr), E_INVALIDARG);
    m_task.basic->SetCategory(nullptr);
}

TEST_F(TaskBasicTest, NewTaskIsAStandByTaskWithIdAndCreationTime) {
    // A log of its own, so the entry looked for below can only come from this task and not from
    // the fixture's. It is declared before the task because it has to outlive it.
    std::vector<std::string> log;
    LinkedTask fresh = MakeLinkedTask(&m_manager, &log);
    EXPECT_EQ(fresh.basic->GetTaskId(), m_manager.lastTaskId);
    EXPECT_EQ(fresh.basic->GetStatusValue(), TS_StandBy);
    EXPECT_EQ(fresh.task->GetTaskRecord()->creationTime.GetValue(), m_manager.stamp);
    EXPECT_NE(std::find(log.begin(), log.end(), "extra SetAdditionalFlag 0 0"), log.end());
    EXPECT_FALSE(fresh.task->GetTaskRecord()->IsCommitted());
    EXPECT_TRUE(m_manager.statements.empty());
}

// Type and the playable flag are carried over, while the id, the status and the place in the
// recycle bin are not: the source is Stopped and in the bin, the copy is StandBy and outside it.
TEST_F(TaskBasicTest, DuplicateIsANewStandByBasicWithTheUserFlags) {
    m_task.basic->SetStatusBits(TS_Stopped);
    ASSERT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    ASSERT_EQ(m_task.basic->SetPlayable(true), S_OK);
    m_task.basic->SetType(kTaskTypeEmule);
    os::ComPtr<CTaskBasic> copy;
    ASSERT_EQ(m_task.basic->Duplicate(&copy), S_OK);
    EXPECT_NE(copy->GetTaskId(), Id());
    EXPECT_EQ(copy->GetStatusValue(), TS_StandBy);
    EXPECT_EQ(copy->GetTypeValue(), kTaskTypeEmule);
    EXPECT_EQ(copy->IsInRecycle(), S_FALSE);
    EXPECT_EQ(copy->IsPlayable(), S_OK);
}

// Two task managers side by side (two kernels, or a test beside a fixture):
// a basic and its copies report to the manager they were made for only.
TEST_F(TaskBasicTest, ABasicAndItsCopyReportToTheManagerTheyWereMadeFor) {
    CFakeTaskManager other;
    m_manager.events.clear();
    m_task.basic->SetStatus(TS_StartPending);
    os::ComPtr<CTaskBasic> copy;
    ASSERT_EQ(m_task.basic->Duplicate(&copy), S_OK);
    EXPECT_EQ(copy->GetTaskMgr(), &m_manager);
    EXPECT_EQ(copy->GetTaskId(), m_manager.lastTaskId) << "the id is its manager's";
    copy->SetUserRead(true);
    EXPECT_EQ(CountEvents(m_manager.events, "StatusChanged"), 1);
    EXPECT_EQ(CountEvents(m_manager.events, "UserReadChanged"), 1);
    EXPECT_TRUE(other.events.empty());
    // Compared with a newly made manager instead of a fixed number, so the check holds whatever id
    // the fake starts from.
    EXPECT_EQ(other.lastTaskId, CFakeTaskManager().lastTaskId);
    EXPECT_EQ(other.timerReferences, 0);
}

}  // namespace
}  // namespace ZkTorvane
