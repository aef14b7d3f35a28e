/*
 * Exercises the common task extra through a small concrete extra that is attached to a fake task.
 * The fixtures build on each other: the base one lets a fake task manager log statement numbers
 * and event strings, the refresh one adds a scripted engine task, the request one a command
 * executor driven by a fake clock, and the storage ones send the writes to a real database instead
 * of the log. A typical test calls the extra and compares the logs with exact lists, so set-up has
 * to clear whatever it logged itself.
 */
#include "task/extra/TaskExtra.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/DownloadInterfaceQueryClass.h"
#include "storage/StorageTestSupport.h"
#include "task/RequestTestSupport.h"
#include "task/TaskCoreTestSupport.h"
#include "task/channel/ChannelInfoTestSupport.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/extra/AccelerationSupportedCallback.h"
#include "task/extra/DispatchStrategySupportRequest.h"
#include "task/extra/FailureDetailRequest.h"
#include "task/extra/TaskExtraT.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// A family extra on the common layer: the family operations are stubs.
class CTestExtra : public CTaskExtraT<IDoubleP2spTaskExtra> {
public:
    using Interfaces = TaskExtraInterfaceMap<IDoubleP2spTaskExtra>;

    // As a family makes it: holding the extra's task.
    CTaskChannelInfo* CreateChannelInfo() override {
        // Made on the first call and then kept, so later calls return the same object and the
        // tests can look at it through the member. The caller gets a borrowed pointer; the
        // reference stays with the extra.
        if (!channelInfo) {
            // This local task reference is dropped at the end of the block, so it doesn't disturb
            // the reference counts that tests compare later.
            os::ComPtr<ITask> task;
            (void)GetTask(task.Put());
            channelInfo = MakeTestChannelInfo(task.Get());
        }
        return channelInfo.Get();
    }
    void RefreshFileChannels() override {}
    void OnEngineTaskStopped() override {}
    void OnEngineTaskDeleted() override {}
    int NeedsGzipDecode() override { return 0; }
    HRESULT StartGzipDecode() override { return E_NOTIMPL; }
    void ResetForRedownload() override {}
    // The record is a plain member, so it lives exactly as long as the extra, and a test that
    // changes it through this getter changes what the common code sees.
    CTaskExtraRecord* GetExtraRecord() override { return &record; }
    // Gives a bare extra without task, manager or settings; Duplicate fills those in afterwards.
    // Detach passes the only reference to the caller. The cast goes through CTaskExtra first so
    // that the result is the ITaskExtra of that branch, the same one that Extra() in the fixture
    // uses.
    HRESULT CreateCopy(ITaskExtra** ppCopy) override {
        *ppCopy = static_cast<ITaskExtra*>(
            static_cast<CTaskExtra*>(os::ComObject<CTestExtra>::Create().Detach()));
        return S_OK;
    }
    HRESULT ApplyResourceSearchSwitch(int32_t, uint32_t, uint32_t) override { return S_OK; }
    void OnResourceSizeKnown(std::vector<TaskByteRange>*) override {}
    HRESULT RefreshChannelDetails(int, CTaskResultInfoProcesser*) override { return E_NOTIMPL; }
    HRESULT GetDownloadFileList(os::BSTR**, uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsPropertyVerify(uint32_t, uint32_t) override { return E_NOTIMPL; }

    CTaskExtraRecord record;
    os::ComPtr<CTestChannelInfo> channelInfo;

protected:
    ~CTestExtra() = default;
};

os::ComPtr<CProxyInfo> MakeProxy(std::u16string password) {
    // Only the password differs between two proxies made here, so equal passwords give proxies
    // with equal settings.
    CProxyRecord record{kProxyTypeHttp, u"proxy.example", 3128, u"me", std::move(password)};
    os::ComPtr<CProxyInfo> proxy;
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value and doesn't compile
    // in a function that returns one.
    EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
    return proxy;
}

// A committed task of the fake task manager with a CTestExtra; the extra is
// unloaded first, as the keeper does.
class TaskExtraTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_task = MakeLinkedTask(&m_manager, &m_log, false);
        // The flag is a condition of IsPersistent. Without it the extra would not count as
        // persistent, and the tests that expect statements rest on that.
        m_task.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
        os::ComPtr<CTestExtra> extra = os::ComObject<CTestExtra>::Create();
        extra->SetTaskMgr(&m_manager);
        // Manager and task are both set before the extra is attached, so the task never holds a
        // half-linked extra.
        extra->SetTask(m_task.task);
        m_task.task->SetExtra(extra.Get());
        // A raw pointer is enough because the task keeps its own reference when the local one ends
        // with SetUp. This leaves the task as the single holder, which the CanUnload and reference
        // count tests start from. After SetExtra(nullptr) the pointer must not be used.
        m_extra = extra.Get();
        // Comes last, so that statements and events caused by the linking don't show up in the
        // exact lists the tests compare.
        m_manager.ClearLog();
    }
    void TearDown() override {
        // Some tests unload the task themselves. gtest also runs TearDown after a fatal failure in
        // SetUp, so a derived fixture may arrive here before any task was made.
        if (!m_task.basic) return;
        m_task.task->SetExtra(nullptr);
        m_task.Unload();
    }
    // The extra's own ITaskExtra.
    ITaskExtra* Extra() { return static_cast<ITaskExtra*>(static_cast<CTaskExtra*>(m_extra)); }

    // Declared before the task because the task is given pointers to the manager and the log.
    // Members are destroyed in reverse order, so both outlive it.
    CFakeTaskManager m_manager;
    std::vector<std::string> m_log;
    LinkedTask m_task;
    CTestExtra* m_extra = nullptr;  // held by the task
};

// Breaks one condition at a time and restores it before the next, so each zero has a single cause.
TEST_F(TaskExtraTest, PersistentOnlyWhenCommittedAndNeitherTemporaryNorPreDownload) {
    EXPECT_EQ(m_extra->IsPersistent(), 1);
    // UpdateTemporary changes the state directly. SetTemporary(true) can't be used here, since it
    // is refused on a committed task.
    m_extra->UpdateTemporary(true);
    EXPECT_EQ(m_extra->IsPersistent(), 0);
    m_extra->UpdateTemporary(false);
    m_extra->UpdatePreDownload(true);
    EXPECT_EQ(m_extra->IsPersistent(), 0);
    m_extra->UpdatePreDownload(false);
    m_task.task->GetTaskRecord()->flags &= ~kTaskRecordCommitted;
    EXPECT_EQ(m_extra->IsPersistent(), 0);
}

// One row per setter: the call, the number of the statement it must submit and the number of the
// property its event must carry.
struct SetterCase {
    const char* name;
    std::function<HRESULT(CTaskExtra*)> set;
    int statement;
    int property;  // -1: no event
};

// The rows are built once and shared by two tests. Each value has to differ from what a fresh
// extra holds, otherwise the first call would be no change and the expected statement would be
// missing.
const std::vector<SetterCase>& SetterCases() {
    static const std::vector<SetterCase> cases = {
        {"SpecialType", [](CTaskExtra* e) { return e->SetSpecialType(5); }, 76, 1},
        {"OpenOnComplete", [](CTaskExtra* e) { return e->SetOpenOnComplete(true); }, 75, 4},
        {"VipResourceEnableNecessary",
         [](CTaskExtra* e) { return e->SetVipResourceEnableNecessary(true); }, 79, 5},
        {"ConsumedVipSize", [](CTaskExtra* e) { return e->SetConsumedVipSize(4096); }, 85, 6},
        {"Forbidden", [](CTaskExtra* e) { return e->SetForbidden(true); }, 80, 7},
        {"CreationRequestType", [](CTaskExtra* e) { return e->SetCreationRequestType(3); }, 84, 8},
        {"FailureErrorCode",
         [](CTaskExtra* e) {
             // Wrapped in a lambda that returns S_OK, so that this setter fits the table's HRESULT
             // signature.
             e->SetFailureErrorCode(12);
             return S_OK;
         },
         73, -1},
    };
    return cases;
}

// Each setter runs twice with the same value. For SpecialType the first call with 5 logs statement
// 76 and "ExtraPropertyChanged 1"; the second finds 5 already there, logs nothing and still
// answers S_OK.
TEST_F(TaskExtraTest, SettersWriteAndFireOnlyOnAChange) {
    for (const SetterCase& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        // All rows use the same extra and manager, so the log is cleared before each one to keep
        // the previous row's entries out.
        m_manager.ClearLog();
        ASSERT_EQ(c.set(m_extra), S_OK);
        EXPECT_EQ(m_manager.statements, std::vector<int>{c.statement});
        // A row with property -1 expects an empty list, which checks that the setter writes its
        // statement silently.
        const std::vector<std::string> fired =
            c.property < 0
                ? std::vector<std::string>{}
                : std::vector<std::string>{"ExtraPropertyChanged " + std::to_string(c.property)};
        EXPECT_EQ(m_manager.events, fired);
        m_manager.ClearLog();
        ASSERT_EQ(c.set(m_extra), S_OK);
        EXPECT_TRUE(m_manager.statements.empty());
        EXPECT_TRUE(m_manager.events.empty());
    }
}

TEST_F(TaskExtraTest, ATemporaryExtraFiresButWritesNothing) {
    m_extra->UpdateTemporary(true);
    for (const SetterCase& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.set(m_extra), S_OK);
    }
    EXPECT_TRUE(m_manager.statements.empty());
    // Seven rows, one of them with property -1, leave six events. Another row without an event
    // would need this subtraction changed.
    EXPECT_EQ(m_manager.events.size(), SetterCases().size() - 1);
}

// The temporary state can be left but not entered once the task is committed: the refused call
// returns kTemporaryFixed and leaves the state as it was.
TEST_F(TaskExtraTest, TemporaryOfACommittedTask) {
    EXPECT_EQ(m_extra->SetTemporary(true), kTemporaryFixed);
    EXPECT_EQ(m_extra->IsTemporary(), S_FALSE);

    // Forces the state that SetTemporary has just refused, to have something to leave.
    m_extra->UpdateTemporary(true);
    m_log.clear();
    EXPECT_EQ(m_extra->SetTemporary(false), S_OK);
    // Leaving the temporary state asks the task for one save command. Nothing was written while
    // the extra was temporary, as the test before shows, so a single-column statement would not be
    // enough.
    EXPECT_EQ(m_log, std::vector<std::string>{"CreateSaveCommand"});
    // The list is exact, so it also proves that UpdateTemporary fired no event of its own.
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"ExtraPropertyChanged 3"});
    EXPECT_EQ(m_extra->IsTemporary(), S_FALSE);
}

TEST_F(TaskExtraTest, WithoutTaskManagerOrTask) {
    m_extra->SetTaskMgr(nullptr);
    // Without a manager the call reports success but the value is not taken: the getter below
    // still says S_FALSE.
    EXPECT_EQ(m_extra->SetOpenOnComplete(true), S_OK);
    EXPECT_EQ(m_extra->IsOpenOnComplete(), S_FALSE);

    m_extra->SetTaskMgr(&m_manager);
    m_extra->SetTask(nullptr);
    // Without a task it is the other way round: the call fails with E_FAIL, yet the new value is
    // kept and the getter answers S_OK. A caller can't read E_FAIL here as "nothing changed".
    EXPECT_EQ(m_extra->SetVipResourceEnableNecessary(true), E_FAIL);
    EXPECT_EQ(m_extra->IsVipResourceEnableNecessary(), S_OK);
    uint32_t id = 0;
    EXPECT_EQ(m_extra->SetOwnerProductId(9, false), E_FAIL);
    EXPECT_EQ(m_extra->GetOwnerProductId(&id), E_FAIL);
    // With no task to ask, the owner counts as background, while the product id getter above
    // fails.
    EXPECT_EQ(m_extra->IsOwnerBackground(), S_OK);
    EXPECT_EQ(m_extra->ForbidResourceSearchSource(1, true), E_FAIL);
    EXPECT_TRUE(m_manager.statements.empty());
    // Puts the link back, so that TearDown takes apart the same pair that SetUp joined.
    m_extra->SetTask(m_task.task);
}

TEST_F(TaskExtraTest, OwnerIsTheTasks) {
    // One word of the task record holds both answers. From 0x80000007 the id comes out as 7,
    // without the top bit, and the owner reads as background.
    m_task.task->GetTaskRecord()->ownerWord = 0x80000007;
    uint32_t id = 0;
    EXPECT_EQ(m_extra->GetOwnerProductId(&id), S_OK);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(m_extra->IsOwnerBackground(), S_OK);
}

TEST_F(TaskExtraTest, ProxyGetterChecksItsArguments) {
    IProxyInfo* proxy = nullptr;
    // Mask 0 names no proxy type and 1024 (bit 10) is out of range, so both are argument errors,
    // as is a null out pointer. A valid mask with nothing stored gives E_FAIL instead and leaves
    // the out pointer null.
    EXPECT_EQ(m_extra->GetProxy(0, &proxy), E_INVALIDARG);
    EXPECT_EQ(m_extra->GetProxy(1024, &proxy), E_INVALIDARG);
    EXPECT_EQ(m_extra->GetProxy(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_extra->GetProxy(1, &proxy), E_FAIL);
    EXPECT_EQ(proxy, nullptr);
}

TEST_F(TaskExtraTest, SettingAndClearingAProxyAreBothChanges) {
    os::ComPtr<CProxyInfo> set = MakeProxy(u"pw");
    // Mask 0x3 stores the proxy for two types at once, so asking with 0x2 alone finds it.
    ASSERT_EQ(m_extra->SetProxy(0x3, set.Get()), S_OK);
    os::ComPtr<IProxyInfo> got;
    ASSERT_EQ(m_extra->GetProxy(0x2, got.Put()), S_OK);
    // Compares contents and not addresses, so the test doesn't depend on whether the getter
    // returns the stored object itself.
    EXPECT_TRUE(os::ImplementationOf<CProxyInfo>(got.Get())->IsEqual(set.Get()));
    ASSERT_EQ(m_extra->SetProxy(0x3, set.Get()), S_OK);  // unchanged
    // A null proxy clears the type in the mask. Of the three calls the first and this one are
    // changes, which gives two statements 77 and two events for property 0; the repeated call in
    // between adds none.
    ASSERT_EQ(m_extra->SetProxy(0x1, nullptr), S_OK);
    EXPECT_EQ(m_manager.statements, (std::vector<int>{77, 77}));
    EXPECT_EQ(m_manager.events,
              (std::vector<std::string>{"ExtraPropertyChanged 0", "ExtraPropertyChanged 0"}));
}

TEST_F(TaskExtraTest, ALoadedProxyIsKeptWithoutAWriteOrAnEvent) {
    const std::vector<uint8_t> record = MakeProxy(u"pw")->Serialize();
    // Mask 0x6 covers 0x2 and 0x4, and the read below uses 0x4. Loading restores what the database
    // already has, so writing it back or announcing it would be wrong.
    EXPECT_TRUE(m_extra->LoadProxyRecord(0x6, record));
    os::ComPtr<IProxyInfo> got;
    ASSERT_EQ(m_extra->GetProxy(0x4, got.Put()), S_OK);
    EXPECT_EQ(os::ImplementationOf<CProxyInfo>(got.Get())->Password(), u"pw");
    // Three bytes are too few for a record. The load returns false and must not leave a partly
    // filled proxy behind, which the GetProxy call for 0x1 below checks.
    EXPECT_FALSE(m_extra->LoadProxyRecord(0x1, std::span(record).first(3)));
    // The loader's way in refuses what the engine would refuse: a type above 3.
    std::vector<uint8_t> unknownType = record;
    // The first byte of the serialized record is the proxy type, so the rest of the record stays
    // valid and only the type can be the reason for the refusal.
    unknownType[0] = 5;
    EXPECT_FALSE(static_cast<ILoadedExtra*>(m_extra)->SetProxyRecord(0x1, unknownType));
    IProxyInfo* none = nullptr;
    EXPECT_EQ(m_extra->GetProxy(0x1, &none), E_FAIL);
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_TRUE(m_manager.events.empty());
}

TEST_F(TaskExtraTest, AdditionalFlagReportsThePreviousValue) {
    EXPECT_EQ(m_extra->SetAdditionalFlag(0, true), S_OK);
    // Setting the value the flag already has returns S_FALSE and fires no event, so three calls
    // give only two events below.
    EXPECT_EQ(m_extra->SetAdditionalFlag(0, true), S_FALSE);
    EXPECT_EQ(m_extra->IsAdditionalFlagOn(0), S_OK);
    EXPECT_EQ(m_extra->SetAdditionalFlag(0, false), S_OK);
    // The first number is the flag and the second its earlier value: -1 when it had never been
    // set, then 1 when it is turned off after being on.
    EXPECT_EQ(m_manager.events,
              (std::vector<std::string>{"AdditionFlagChanged 0 -1", "AdditionFlagChanged 0 1"}));
    // 0 is accepted and 1 is already out of range, for the setter and the getter alike.
    EXPECT_EQ(m_extra->SetAdditionalFlag(1, true), E_INVALIDARG);
    EXPECT_EQ(m_extra->IsAdditionalFlagOn(1), E_INVALIDARG);
    EXPECT_TRUE(m_manager.statements.empty());
}

// Keeps each completion it hears.
class CHeardAcceleration : public IAccelerationSupportedCallback {
public:
    using Interfaces = os::InterfaceMap<IAccelerationSupportedCallback>;
    // Stores the source as a bare address without taking a reference. It is good for comparing,
    // but must not be called through once the extra may be gone.
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        calls.push_back({source, result, cookie});
        return S_OK;
    }
    struct Call {
        os::IUnknown* source;
        HRESULT result;
        uint32_t cookie;
    };
    std::vector<Call> calls;

protected:
    ~CHeardAcceleration() = default;
};

// The answer is known at once, so the callback hears it before the request
// returns, once, with the extra as its source.
TEST_F(TaskExtraTest, AccelerationSupportIsToldBeforeTheRequestReturns) {
    auto heard = os::ComObject<CHeardAcceleration>::Create();
    ASSERT_EQ(Extra()->RequestAccelerationSupportedAsync(heard.Get(), 7), S_OK);
    // Checked right after the request, with no pumping in between; a completion that was merely
    // queued would leave the list empty here.
    ASSERT_EQ(heard->calls.size(), 1u);
    // An object with several COM bases can have several IUnknown addresses. The expected one is
    // reached through Extra(), the same ITaskExtra the request was made on.
    EXPECT_EQ(heard->calls[0].source, static_cast<os::IUnknown*>(Extra()));
    EXPECT_EQ(heard->calls[0].result, S_OK);
    EXPECT_EQ(heard->calls[0].cookie, 7u);
    // The callback is optional: without one the request still succeeds and tells nobody.
    EXPECT_EQ(Extra()->RequestAccelerationSupportedAsync(nullptr, 0), S_OK);
}

TEST_F(TaskExtraTest, SocketConnectInfoIsCopiedInAndOut) {
    te_socket_connect_record record{};
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(m_extra->GetSocketConnectInfo(&record, &block, &size), S_FALSE);

    te_socket_connect_record stored{};
    // Markers at index 0 and 627 show that the copy reaches far into the record and doesn't stop
    // after its first bytes.
    stored.bytes[0] = 0x5A;
    stored.bytes[627] = 0xA5;
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(m_extra->SetSocketConnectInfo(&stored, bytes, 3), S_OK);
    // The call hands out a block through the null pointer passed in, and the caller must give it
    // back with ReleaseSocketConnectInfo.
    ASSERT_EQ(m_extra->GetSocketConnectInfo(&record, &block, &size), S_OK);
    EXPECT_EQ(record.bytes[0], 0x5A);
    EXPECT_EQ(record.bytes[627], 0xA5);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::vector<uint8_t>(block, block + size), (std::vector<uint8_t>{1, 2, 3}));
    // The block pointer is still set from the call before, and that is refused: overwriting it
    // would lose the earlier block before it was released.
    EXPECT_EQ(m_extra->GetSocketConnectInfo(&record, &block, &size), E_INVALIDARG);
    EXPECT_EQ(m_extra->ReleaseSocketConnectInfo(block), S_OK);

    m_extra->ClearSocketConnectInfo();
    // The released address would still be in the variable, and a pointer that isn't null makes the
    // next call fail with E_INVALIDARG instead of S_FALSE.
    block = nullptr;
    EXPECT_EQ(m_extra->GetSocketConnectInfo(&record, &block, &size), S_FALSE);

    // A null record drops the information; a record without a block has none.
    ASSERT_EQ(m_extra->SetSocketConnectInfo(&stored, bytes, 3), S_OK);
    ASSERT_EQ(m_extra->SetSocketConnectInfo(nullptr, bytes, 3), S_OK);
    EXPECT_EQ(m_extra->GetSocketConnectInfo(&record, &block, &size), S_FALSE);
    ASSERT_EQ(m_extra->SetSocketConnectInfo(&stored, bytes, 3), S_OK);
    ASSERT_EQ(m_extra->SetSocketConnectInfo(&stored, nullptr, 0), S_OK);
    // S_OK with size 0 means that a record is stored without a block, unlike S_FALSE, which means
    // that there is no information at all.
    ASSERT_EQ(m_extra->GetSocketConnectInfo(&record, &block, &size), S_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(m_extra->ReleaseSocketConnectInfo(block), S_OK);
}

TEST_F(TaskExtraTest, ASecondHolderEntersTheKeeperAndHoldsTheTask) {
    // The counts are taken as a baseline and compared as differences, since the number of
    // references the fixture itself holds is not what is tested.
    const uint32_t taskCount = RefCount(static_cast<ITask*>(m_task.task));
    const int registered = m_manager.registered;
    const int released = m_manager.extrasReleased;
    {
        // The extra, and its task, which the extra's holder now holds too.
        os::ComPtr<ITaskExtra> held(Extra());
        // Two entries come from one new holder: one for the extra and one for the task it keeps
        // alive.
        EXPECT_EQ(m_manager.registered, registered + 2);
        EXPECT_EQ(RefCount(static_cast<ITask*>(m_task.task)), taskCount + 1);
        // With a holder besides the task, the extra may not be unloaded. Once the scope ends it
        // may, and the task reference taken for the holder is gone as well.
        EXPECT_EQ(m_extra->CanUnload(), 0);
    }
    EXPECT_EQ(m_manager.extrasReleased, released + 1);
    EXPECT_EQ(RefCount(static_cast<ITask*>(m_task.task)), taskCount);
    EXPECT_EQ(m_extra->CanUnload(), 1);
}

TEST_F(TaskExtraTest, ADetachedExtraTellsNoTaskManagerWhenAHolderLetsGo) {
    os::ComPtr<ITaskExtra> held(Extra());
    // Detaches while the outside reference exists, so that the release below happens with no
    // manager linked. The task's own reference keeps m_extra valid throughout.
    m_extra->DetachFromTaskMgr();
    // Detaching resets the keeper entry to 0, so the later release has no entry to report.
    EXPECT_EQ(*m_extra->GetKeeperEntry(), 0u);
    const int released = m_manager.extrasReleased;
    held = nullptr;
    EXPECT_EQ(m_manager.extrasReleased, released);
}

TEST_F(TaskExtraTest, UnloadingTheExtraReleasesItsTask) {
    const uint32_t taskCount = RefCount(static_cast<ITask*>(m_task.task));
    m_task.task->SetExtra(nullptr);
    // One reference less: the extra held its task, and the two would keep each other alive if
    // unloading the extra didn't let go of it.
    EXPECT_EQ(RefCount(static_cast<ITask*>(m_task.task)), taskCount - 1);
    m_task.Unload();
    // The destructor's log line is the last entry, which shows that no reference to the task was
    // left over.
    EXPECT_EQ(m_log.back(), "~CFakeTask");
}

TEST_F(TaskExtraTest, ATaskWithAChannelInfoUnloadsToLevelZero) {
    const uint32_t taskCount = RefCount(static_cast<ITask*>(m_task.task));
    os::ComPtr<ITaskChannelInfo> held;
    // The first request makes the channel information through CreateChannelInfo. This outside
    // reference keeps it alive after its extra is gone.
    ASSERT_EQ(Extra()->GetChannelInfo(held.Put()), S_OK);
    os::ComPtr<ITask> owner;
    ASSERT_EQ(held->GetTask(owner.Put()), S_OK) << "the information holds its task";
    // The reference from GetTask has to go before counting, otherwise it would be added to the one
    // under test.
    owner = nullptr;
    EXPECT_EQ(RefCount(static_cast<ITask*>(m_task.task)), taskCount + 1);

    // The keeper's order: the extra first, then the task object.
    m_task.task->SetExtra(nullptr);
    // The count falls from one above the baseline to one below it, so two references went: the one
    // that came with the held information and the extra's own.
    EXPECT_EQ(RefCount(static_cast<ITask*>(m_task.task)), taskCount - 1)
        << "the extra took the information's task reference with it";
    // The information itself outlives the extra, but it has lost its task and says so with E_FAIL
    // rather than returning a stale pointer.
    EXPECT_EQ(held->GetTask(owner.Put()), E_FAIL);
    // Keeps the basic object alive over Unload, so that its load level can still be read
    // afterwards.
    os::ComPtr<CTaskBasic> basic = m_task.basic;
    m_task.Unload();
    EXPECT_EQ(basic->GetLoadLevel(), 0u);
    EXPECT_EQ(m_log.back(), "~CFakeTask") << "the task object is freed";
}

TEST_F(TaskExtraTest, ScriptSlotsOfTheFamilyInterfaceLeadToTheCommonBodies) {
    IDoubleP2spTaskExtra* family = nullptr;
    ASSERT_EQ(
        Extra()->QueryInterface(IDoubleP2spTaskExtra::kIid, reinterpret_cast<void**>(&family)),
        S_OK);
    // Sets through the family's slot and reads through the common interface. Both must reach the
    // same stored value, which is what the forwarding in CTaskExtraT is for.
    EXPECT_EQ(family->SetSpecialType(9), S_OK);
    uint32_t type = 0;
    EXPECT_EQ(Extra()->GetSpecialType(&type), S_OK);
    EXPECT_EQ(type, 9u);
    // QueryInterface added a reference to a raw pointer, so it has to be released by hand or the
    // extra would keep a holder.
    family->Release();
}

TEST_F(TaskExtraTest, ADuplicateTakesTheSettingsAndKnowsItsSource) {
    // Gives the source a recognisable id, because the duplicate remembers its source by task id
    // and not by pointer.
    m_task.basic->SetTaskId(0x4000009);
    ASSERT_EQ(m_extra->SetSpecialType(5), S_OK);
    ASSERT_EQ(m_extra->SetOpenOnComplete(true), S_OK);
    ASSERT_EQ(m_extra->SetCreationRequestType(3), S_OK);
    ASSERT_EQ(m_extra->SetForbidden(true), S_OK);
    ASSERT_EQ(m_extra->SetProxy(0x4, MakeProxy(u"pw").Get()), S_OK);
    m_extra->UpdateTemporary(true);

    os::ComPtr<ITaskExtraCore> copy;
    ASSERT_EQ(m_extra->Duplicate(copy.Put()), S_OK);
    // Duplicate returns only the core interface, so a run-time cast is needed to reach the
    // settings; it gives null if the object is of another kind.
    auto* extra = dynamic_cast<CTaskExtra*>(copy.Get());
    ASSERT_NE(extra, nullptr);
    uint32_t value = 0;
    EXPECT_EQ(extra->GetSpecialType(&value), S_OK);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(extra->GetCreationRequestType(&value), S_OK);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(extra->IsOpenOnComplete(), S_OK);
    EXPECT_EQ(extra->IsForbidden(), S_FALSE);  // not among the copied settings
    EXPECT_EQ(extra->IsTemporary(), S_OK);
    EXPECT_TRUE(extra->GetProxies().GetProxyByTypeMask(0x4)->IsEqual(
        m_extra->GetProxies().GetProxyByTypeMask(0x4)));
    EXPECT_EQ(extra->GetTaskMgr(), &m_manager);
    // The roles tell the pair apart: 2 marks the copy and 1 the extra it was taken from, whose own
    // role is set by the same call.
    EXPECT_EQ(extra->GetDuplicateRole(), 2u);
    EXPECT_EQ(extra->GetDuplicatedSourceTaskId(), 0x4000009);
    EXPECT_EQ(m_extra->GetDuplicateRole(), 1u);

    // The source is found through the keeper, and only while the keeper holds it.
    os::ComPtr<ITaskBasic> source;
    EXPECT_EQ(extra->GetDuplicatedSourceTask(source.Put()), S_FALSE);
    EXPECT_EQ(source.Get(), nullptr);
    // From here on the keeper can resolve the id. Before this line the duplicate knew the id but
    // got S_FALSE and a null pointer.
    m_manager.keeper[0x4000009] = m_task.basic.Get();
    ASSERT_EQ(extra->GetDuplicatedSourceTask(source.Put()), S_OK);
    EXPECT_EQ(source.Get(), static_cast<ITaskBasic*>(m_task.basic.Get()));
    os::ComPtr<ITaskBasic> none;
    EXPECT_EQ(Extra()->GetDuplicatedSourceTask(none.Put()), S_FALSE) << "no duplicate";
    EXPECT_EQ(none.Get(), nullptr);

    m_extra->SetTaskMgr(nullptr);
    os::ComPtr<ITaskExtraCore> noCopy;
    // Duplicating needs the manager, so without one it fails and no copy is made.
    EXPECT_EQ(m_extra->Duplicate(noCopy.Put()), E_FAIL);
}

TEST_F(TaskExtraTest, LoadedSizesAndBlocksFillTheChannelsUntilAResetForgetsThem) {
    ILoadedExtra* loaded = m_extra;
    m_extra->GetExtraRecord()->failureErrorCode = 7;
    // Five sizes, one per channel by index: 100 bytes for channel 0 and 50 for channel 2. The
    // blocks below agree with them: 0 to 100 belongs to channel 0 and 100 to 150 to channel 2.
    loaded->LoadChannelSizes({100, 0, 50, 0, 0});
    loaded->SetBlocks({{0, 100, 0}, {100, 150, 2}});
    os::ComPtr<ITaskChannelInfo> info;
    // Sizes and blocks were loaded before the information was asked for, and it has to show them
    // all the same.
    ASSERT_EQ(Extra()->GetChannelInfo(info.Put()), S_OK);
    EXPECT_EQ(info.Get(), static_cast<ITaskChannelInfo*>(m_extra->channelInfo.Get()));
    uint64_t size = 0;
    ASSERT_EQ(info->GetCommonP2sChannelDownloadSize(&size), S_OK);
    EXPECT_EQ(size, 50u);
    EXPECT_EQ(m_extra->GetChannelAccounting().Channels()[2].stored, 50);
    EXPECT_EQ(m_extra->channelInfo->Blocks(),
              (std::vector<ChannelBlock>{{0, 100, 0}, {100, 150, 2}}));

    // Drops the blocks, all channel figures and the failure code in the extra's record, but
    // submits no statement.
    m_extra->ResetStatistics();
    EXPECT_TRUE(m_extra->channelInfo->Blocks().empty());
    for (const TaskChannel& channel : m_extra->GetChannelAccounting().Channels())
        EXPECT_EQ(channel.capacity + channel.assigned + channel.stored + channel.base, 0);
    EXPECT_EQ(m_extra->GetExtraRecord()->failureErrorCode, 0u);
    EXPECT_TRUE(m_manager.statements.empty()) << "memory only";
}

// A Started task with an engine task whose figures and blocks are scripted.
class TaskExtraRefreshTest : public TaskExtraTest {
protected:
    void SetUp() override {
        // The engine control has to be loaded and reset before an engine task can be made. ASSERT
        // leaves SetUp on failure, so no later step runs against a missing engine.
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        TaskExtraTest::SetUp();
        const te_task_id id = zk::testing::EngineControl::NewP2spTask();
        ASSERT_NE(id, TE_NO_ENGINE_TASK);
        // The engine task is adopted before the status moves to Started, so the task is never seen
        // as started without one.
        m_task.task->AdoptEngineTask(id);
        m_task.basic->SetStatus(TS_StartPending);
        m_task.basic->SetStatus(TS_Started);
        const uint64_t figures[] = {100, 50, 0, 300, 1000};
        m_control.te_ctl_set_answer_values("get_task_channel_data_ex", figures, 5);
        // One block covers all 1000 bytes, so any division among channels that a test sees comes
        // from the extra and not from the engine's list.
        const te_channel_entry blocks[] = {{0, 1000}};
        m_control.te_ctl_set_task_blocks(id, blocks, 1);
        const uint32_t stats[7] = {1, 2, 3, 4, 5, 6, 7};
        m_control.te_ctl_set_task_stats(id, stats);
        // The base SetUp cleared the log already, but adopting the engine task and changing the
        // status came after it.
        m_manager.ClearLog();
    }
    void TearDown() override {
        // The engine task is destroyed while the task still exists; the base TearDown then unloads
        // the task.
        if (m_task.basic) m_task.task->DestroyEngineTask();
        TaskExtraTest::TearDown();
        // Block lists fetched during a refresh belong to the caller. A count above 0 means that
        // some path through the refresh didn't free one.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_BLOCK_LIST), 0u);
    }

    zk::testing::EngineControl m_control;
};

TEST_F(TaskExtraRefreshTest, AnAccelerationTokenReachesTheRunningEngineTaskAtOnce) {
    const std::string engineTask = std::to_string(m_task.task->GetEngineTask());
    os::BSTR token = os::SysAllocString(u"tok");
    EXPECT_EQ(Extra()->Accelerate(token), S_OK);
    char call[256] = {};
    m_control.te_ctl_last_call("accelerate_task", call, sizeof call);
    // The wide token arrives as narrow text, together with the id of the engine task that is
    // running.
    EXPECT_EQ(std::string(call), "accelerate_task(" + engineTask + ",\"tok\")");
    // A refusal is still S_OK; an empty token and a task without engine task
    // reach the engine with nothing.
    m_control.te_ctl_push_result("accelerate_task", 3);
    EXPECT_EQ(Extra()->Accelerate(token), S_OK);
    EXPECT_EQ(Extra()->Accelerate(nullptr), S_OK);
    // TearDown destroys the engine task again, so a second DestroyEngineTask has to be harmless.
    m_task.task->DestroyEngineTask();
    EXPECT_EQ(Extra()->Accelerate(token), S_OK);
    // Only the accepted call and the refused one reached the engine. The null token and the call
    // without an engine task add nothing to the count.
    EXPECT_EQ(m_control.te_ctl_call_count("accelerate_task"), 2u);
    os::SysFreeString(token);
}

// Not a P2SP task: the P2S channel keeps the origin's bytes.
TEST_F(TaskExtraRefreshTest, ARefreshMergesTheEngineBlocksAndStoresThem) {
    // Turning tracking on refreshes at once, without waiting for the next regular refresh.
    ASSERT_EQ(m_extra->TrackChannelInfo(true), S_OK);  // reason 0, forced
    EXPECT_EQ(
        m_extra->channelInfo->Blocks(),
        (std::vector<ChannelBlock>{{0, 100, 0}, {100, 700, 1}, {700, 950, 2}, {950, 1000, 3}}));
    // The block 0 to 1000 is split into adjacent pieces of 100, 600, 250 and 50 bytes for channels
    // 0 to 3, which add up to 1000. The merged result is stored by one statement 74.
    EXPECT_EQ(m_manager.statements, std::vector<int>{74});
    ASSERT_EQ(m_manager.events.size(), 1u);
    // rfind with position 0 tests only the beginning of the text, so the details after the event's
    // name are left open.
    EXPECT_EQ(m_manager.events[0].rfind("BlockInfoChanged ", 0), 0u);
}

TEST_F(TaskExtraRefreshTest, FrequentReasonsStoreOnlyWhenForcedAndOnlyWhenPersistent) {
    // An unforced refresh for this reason updates memory only, which spares the database a write
    // each time someone just looks.
    m_extra->RefreshChannelData(kChannelRefreshOnDemand, false);
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_TRUE(m_manager.events.empty());  // not tracked
    // Reason 5 is stored without being forced. The list below holds this single 74, so the
    // on-demand refresh before it added none.
    m_extra->RefreshChannelData(5, false);
    EXPECT_EQ(m_manager.statements, std::vector<int>{74});
    m_extra->UpdateTemporary(true);
    // Forcing doesn't override the temporary state: the list still has the one entry from before.
    m_extra->RefreshChannelData(5, true);
    EXPECT_EQ(m_manager.statements, std::vector<int>{74});
}

TEST_F(TaskExtraRefreshTest, ATaskNotStartedOnlyRebasesItsSizes) {
    m_task.basic->SetStatus(TS_Stopped);
    // Stopping the task may log something itself, and only the refresh is to be judged.
    m_manager.ClearLog();
    m_extra->RefreshChannelData(5, false);
    // No blocks are fetched for a task that isn't started, although the engine has one scripted;
    // the sizes are still stored by statement 74. Reading the member relies on CreateChannelInfo
    // having run by now.
    EXPECT_TRUE(m_extra->channelInfo->Blocks().empty());
    EXPECT_EQ(m_manager.statements, std::vector<int>{74});
}

TEST_F(TaskExtraRefreshTest, TheFiguresComeFromTheFamilysEngineRecordWhenItHoldsThem) {
    CTaskResultInfoProcesser record(kP2spTaskInfoLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(sizeof(te_p2sp_task_info)));
    // Marks all fields of the record as filled in. The partial record further down leaves this
    // out, and its counters then count as missing.
    record.SetMask(~uint64_t(0));
    // Counters 10 to 70 stand against the engine's scripted 1 to 7, so a value read later shows
    // where it came from: 20 is the record's second counter, where the engine would have given 2.
    for (uint32_t i = 1; i <= 7; ++i) record.SetResourceStatistic(i, 10 * i);
    record.SetChannelFlags(1, 9);
    // This block ends at 500 and the engine's at 1000, which tells the two sources apart in the
    // same way.
    ASSERT_EQ(record.AddChannelEntry({0, 500}), 1);
    m_extra->RefreshChannelData(5, false, &record);
    // The record answers both questions, so neither the counters nor the block list is asked from
    // the engine again.
    EXPECT_EQ(m_control.te_ctl_call_count("get_task_res_stat_data"), 0u);
    EXPECT_EQ(m_control.te_ctl_call_count("query_downloaded_blocks"), 0u);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(m_extra->channelInfo->GetCommonP2sChannelServerInfo(&first, &second), S_OK);
    EXPECT_EQ(second, 20u) << "the record's counters";
    EXPECT_EQ(m_extra->channelInfo->Blocks().back().end, 500u) << "the record's blocks";
    uint32_t mode = 0, value = 0;
    // The pair 1 and 9 is what SetChannelFlags put into the record above.
    ASSERT_EQ(m_extra->GetCdnSaveModeInfo(&mode, &value), S_OK);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(value, 9u);

    // A record without the counters fails the refresh and changes nothing.
    CTaskResultInfoProcesser partial(kP2spTaskInfoLayout, RecordOwnership::Holder);
    partial.Attach(CResultInfoProcesser::CreateRecordBlock(sizeof(te_p2sp_task_info)));
    // A copy by value, so that it stays as it was whatever the failed refresh does to the stored
    // list.
    const auto blocks = m_extra->channelInfo->Blocks();
    m_extra->RefreshChannelData(5, false, &partial);
    EXPECT_EQ(m_extra->channelInfo->Blocks(), blocks);
}

// The two engine questions through the command executor.
class TaskExtraRequestTest : public TaskExtraRefreshTest {
protected:
    void SetUp() override {
        // The host must be running before the executor can be handed to the manager, which happens
        // once the base SetUp is done.
        ASSERT_TRUE(m_host.Init());
        TaskExtraRefreshTest::SetUp();
        m_manager.executor = &m_host.executor();
        m_engineTask = m_task.task->GetEngineTask();
    }
    void TearDown() override {
        // Shut down first, so that no command is still at work on the engine task when the base
        // TearDown destroys it.
        m_host.executor().Shutdown();
        TaskExtraRefreshTest::TearDown();
        // Each request to the engine opens a handle; a count above 0 means that one was not
        // closed.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    // One polling step: moves the clock by a whole request interval, which makes the next poll
    // due, and then runs what is ready. No real time passes.
    void Tick() {
        m_clock.Advance(CEngineRequest::kDefaultInterval);
        zk::testing::PumpReady();
    }

    // Declared before the host, so the fake clock is in place when the host is built and is still
    // there when the host is destroyed.
    zk::testing::FakeClock m_clock{1000};
    zk::testing::CommandHost m_host;
    int32_t m_engineTask = NoEngineTask;
    os::ComPtr<ZkTorvane::testing::CompletionRecorder<IFailureErrorCodeCallback>> m_detail =
        os::ComObject<ZkTorvane::testing::CompletionRecorder<IFailureErrorCodeCallback>>::Create();
    os::ComPtr<ZkTorvane::testing::CompletionRecorder<IPlayDispatchSupportedCallback>> m_support =
        os::ComObject<
            ZkTorvane::testing::CompletionRecorder<IPlayDispatchSupportedCallback>>::Create();
};

TEST_F(TaskExtraRequestTest, TheFailureCodeIsAskedMappedAndKept) {
    // The engine reports 10001, and the extra stores the mapped code: GetFailureErrorCode returns
    // 2 below.
    m_control.te_ctl_set_task_failure(m_engineTask, 10001);
    m_task.basic->SetStatus(TS_Failed);
    ASSERT_EQ(Extra()->RequestFailureErrorCodeAsync(m_detail->AsCallback(), 1), S_OK);
    // A second question meanwhile waits for the first one's code.
    ASSERT_EQ(Extra()->RequestFailureErrorCodeAsync(m_detail->AsCallback(), 1), S_OK);
    for (int i = 0; i < 3; ++i) Tick();
    // Both callers are answered although only one command was submitted, as the call count below
    // confirms.
    EXPECT_EQ(m_detail->completions, (std::vector<HRESULT>{S_OK, S_OK}));
    uint32_t code = 0;
    ASSERT_EQ(Extra()->GetFailureErrorCode(&code), S_OK);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(m_control.te_ctl_call_count("submit_get_failure_detail_opt"), 1u);
    // S_FALSE tells the caller to read the known code with GetFailureErrorCode.
    EXPECT_EQ(Extra()->RequestFailureErrorCodeAsync(m_detail->AsCallback(), 1), S_FALSE)
        << "known now";
    m_extra->SetTaskMgr(nullptr);
    // The code is still known at this point, so the missing manager is checked before the stored
    // answer.
    EXPECT_EQ(Extra()->RequestFailureErrorCodeAsync(m_detail->AsCallback(), 1), E_FAIL);
    m_extra->SetTaskMgr(&m_manager);
}

TEST_F(TaskExtraRequestTest, PlayDispatchSupportIsAskedOnceAndAnsweredFromTheExtra) {
    const uint64_t supported = 1;
    m_control.te_ctl_set_answer_values("query_get_is_support_dispatch_strategy_result", &supported,
                                       1);
    // Three answers are possible here. E_FAIL means that the engine hasn't been asked yet, which
    // is different from S_FALSE for a plain no.
    EXPECT_EQ(Extra()->IsPlayDispatchSupported(), E_FAIL);
    ASSERT_EQ(Extra()->RequestPlayDispatchSupportedAsync(m_support->AsCallback(), 1), S_OK);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(m_support->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Extra()->IsPlayDispatchSupported(), S_OK);
    // The answer is kept in the extra, so a repeated request is turned away with S_FALSE and the
    // submit count stays at 1.
    EXPECT_EQ(Extra()->RequestPlayDispatchSupportedAsync(m_support->AsCallback(), 1), S_FALSE);
    EXPECT_EQ(m_control.te_ctl_call_count("submit_get_is_support_dispatch_strategy_opt"), 1u);
    // Without an engine task the request gets its own error code, not the S_FALSE it got a moment
    // ago.
    m_task.task->DestroyEngineTask();
    EXPECT_EQ(Extra()->RequestPlayDispatchSupportedAsync(m_support->AsCallback(), 1),
              kNoEngineTaskForOperation);
}

// The extra's writes reach TaskDb.dat through the column writer.
class TaskExtraStorageTest : public TaskExtraTest {
protected:
    static constexpr int64_t kTaskId = 0x4000001;

    void SetUp() override {
        ASSERT_TRUE(m_database.OpenVerified());
        // The setters address a task's row by its id, so the row has to be there before the first
        // write.
        ASSERT_TRUE(testing::Exec(m_database.db(), "INSERT INTO TaskBase(TaskId, Status) VALUES(" +
                                                       std::to_string(kTaskId) + ", 1)"));
        // The host needs the statements before Init, since the submitted numbers are resolved
        // against this set.
        m_host.SetStatementSet(&m_database.set);
        ASSERT_TRUE(m_host.Init());
        // With a sink in place the writes go through the executor to the database instead of the
        // manager's list of numbers.
        m_manager.sink = &m_submitter;
        TaskExtraTest::SetUp();
        // The task exists only after the base SetUp. Its id must match the inserted row, otherwise
        // the writes would miss it.
        m_task.basic->SetTaskId(kTaskId);
    }
    int64_t Column(const std::string& column) {
        // Writes are asynchronous, so this waits until the executor is idle; reading earlier could
        // return the old value. The name goes into the SQL text as it is, so an expression such as
        // length(Proxy) works too.
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        return testing::QueryInt(
            m_database.db(),
            "SELECT " + column + " FROM TaskBase WHERE TaskId=" + std::to_string(kTaskId));
    }

    // The order of these three matters: the host uses the database's statements and the submitter
    // is initialised with the host's executor, so each is built after what it needs and destroyed
    // before it.
    testing::TestDatabase m_database;
    zk::testing::CommandHost m_host;
    CTaskUpdateSubmitter m_submitter{&m_host.executor()};
};

TEST_F(TaskExtraStorageTest, SettersReachTheirColumns) {
    ASSERT_EQ(m_extra->SetSpecialType(5), S_OK);
    ASSERT_EQ(m_extra->SetOpenOnComplete(true), S_OK);
    ASSERT_EQ(m_extra->SetVipResourceEnableNecessary(true), S_OK);
    ASSERT_EQ(m_extra->SetForbidden(true), S_OK);
    ASSERT_EQ(m_extra->SetCreationRequestType(3), S_OK);
    ASSERT_EQ(m_extra->SetConsumedVipSize(4096), S_OK);
    m_extra->SetFailureErrorCode(12);
    // The first read waits for all seven writes. The booleans are stored as 1, the numbers as they
    // were given.
    EXPECT_EQ(Column("SpecialType"), 5);
    EXPECT_EQ(Column("OpenOnComplete"), 1);
    EXPECT_EQ(Column("VipResourceEnableNecessary"), 1);
    EXPECT_EQ(Column("Forbidden"), 1);
    EXPECT_EQ(Column("CreationRequestType"), 3);
    EXPECT_EQ(Column("ConsumedVipSize"), 4096);
    EXPECT_EQ(Column("FailureErrorCode"), 12);
}

TEST_F(TaskExtraStorageTest, AProxyPasswordNeverReachesTheFile) {
    ASSERT_EQ(m_extra->SetProxy(0x1, MakeProxy(u"canary-pass").Get()), S_OK);
    // Makes sure that a proxy record was really written; without one the search below would pass
    // without proving anything.
    EXPECT_NE(Column("length(Proxy)"), 0);
    // The journal is searched as well, because SQLite may put page contents there during a
    // transaction.
    for (const std::u16string& file : {m_database.path, m_database.path + u"-journal"}) {
        const std::vector<char> bytes = testing::ReadFileBytes(file);
        // Built from the whole byte range and not from a C string, so zero bytes in the file don't
        // end the search early.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("canary"), std::string::npos);
    }
}

}  // namespace
}  // namespace ZkTorvane

namespace ZkTorvane {
namespace {

// User data is filed by owner first and by key second; this owner is shared by the tests below.
constexpr os::GUID kOwner = os::MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// The variant only borrows the string. It must not be passed to VariantClear, which would free a
// string the fixture frees again in TearDown.
os::VARIANT Text(os::BSTR text) {
    os::VARIANT v;
    os::VariantInit(&v);
    v.vt = os::VT_BSTR;
    v.bstrVal = text;
    return v;
}

// The user-data store of an extra with the engine and data libraries loaded,
// written to TaskDb.dat.
class TaskExtraUserDataTest : public TaskExtraStorageTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        TaskExtraStorageTest::SetUp();
        // Without this call the extra has no store, and SetUserData answers E_FAIL.
        ASSERT_EQ(m_extra->CreateDataObject(), S_OK);
    }
    void TearDown() override {
        os::SysFreeString(m_key);
        os::SysFreeString(m_text);
        TaskExtraStorageTest::TearDown();
    }
    std::vector<uint8_t> StoredUserData() {
        // The write runs on the executor, so the row holds the new blob only once that is idle.
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        sqlite3_stmt* st = nullptr;
        std::vector<uint8_t> stored;
        const std::string sql =
            "SELECT UserData FROM TaskBase WHERE TaskId=" + std::to_string(kTaskId);
        EXPECT_EQ(sqlite3_prepare_v2(m_database.db(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The blob belongs to the statement and is gone after sqlite3_finalize, so it is
            // copied first. A NULL column gives a null pointer and 0 bytes, and the result is an
            // empty vector.
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            stored.assign(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        return stored;
    }

    zk::testing::EngineControl m_control;
    os::BSTR m_key = os::SysAllocString(u"name");
    os::BSTR m_text = os::SysAllocString(u"value");
};

TEST_F(TaskExtraUserDataTest, ValuesRoundTripThroughTheDatabase) {
    const os::VARIANT text = Text(m_text);
    ASSERT_EQ(m_extra->SetUserData(&kOwner, m_key, &text), S_OK);
    os::VARIANT number;
    os::VariantInit(&number);
    // Stored as a 16-bit number but read back below as VT_I8: integers are widened in the store,
    // so the value -7 survives while its original type does not.
    number.vt = os::VT_I2;
    number.iVal = -7;
    os::BSTR sizeKey = os::SysAllocString(u"size");
    ASSERT_EQ(m_extra->SetUserData(&kOwner, sizeKey, &number), S_OK);

    const std::vector<uint8_t> bytes = StoredUserData();
    ASSERT_FALSE(bytes.empty());
    CDataObjectRef loaded = CDataObjectRef::Create();
    // Reads the blob with the data library alone, not with the extra, so a mistake shared by
    // saving and loading can't hide. The options must match those the store was saved with.
    ASSERT_EQ(loaded.SetOption(zk_data::kOptionWholeTree, true), S_OK);
    ASSERT_TRUE(loaded.SetFormat(zk_data::kFormatBinary));
    const uint32_t count = uint32_t(bytes.size());
    ASSERT_EQ(loaded.LoadFromBytes(bytes.data(), &count), 0u);
    // Shows the layout of the blob: a UserData node, below it the owner's GUID as text, and below
    // that one child per key.
    const CDataObjectRef owner =
        loaded.GetChild("UserData").GetChildByString(os::GuidToString(kOwner));
    EXPECT_EQ(owner.GetChild("name").GetString(), u"value");
    EXPECT_EQ(owner.GetChild("size").GetInt64(), -7);

    os::VARIANT got;
    ASSERT_EQ(m_extra->GetUserData(&kOwner, sizeKey, &got), S_OK);
    EXPECT_EQ(got.vt, os::VT_I8);
    EXPECT_EQ(got.llVal, -7);
    os::SysFreeString(sizeKey);
}

// A store without values is saved (as a new task's UserData) as the data
// library saves an empty node.
TEST_F(TaskExtraUserDataTest, AStoreWithoutValuesSavesAsAnEmptyNode) {
    // The expected bytes come from the data library itself, so the test doesn't fix the binary
    // format.
    CDataObjectRef empty = CDataObjectRef::Create();
    ASSERT_EQ(empty.SetOption(zk_data::kOptionWholeTree, true), S_OK);
    ASSERT_TRUE(empty.SetFormat(zk_data::kFormatBinary));
    std::string expected;
    empty.SaveToBytes(&expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(m_extra->SaveUserData(), expected);
    // An extra that never got a store saves an empty string, while an empty store saves as a node
    // with bytes of its own. The two must stay distinguishable.
    os::ComPtr<CTestExtra> without = os::ComObject<CTestExtra>::Create();
    EXPECT_EQ(without->SaveUserData(), "") << "no store";
}

TEST_F(TaskExtraUserDataTest, AStoredStoreLoadsBackIntoAnotherExtra) {
    const os::VARIANT text = Text(m_text);
    ASSERT_EQ(m_extra->SetUserData(&kOwner, m_key, &text), S_OK);
    const std::vector<uint8_t> bytes = StoredUserData();
    ASSERT_FALSE(bytes.empty());
    os::ComPtr<CTestExtra> other = os::ComObject<CTestExtra>::Create();
    os::VARIANT got;
    EXPECT_EQ(other->GetUserData(&kOwner, m_key, &got), E_FAIL) << "no store yet";
    // Loading makes the store where there was none, so CreateDataObject isn't needed first.
    static_cast<ILoadedExtra*>(other.Get())->LoadUserData(bytes);
    ASSERT_EQ(other->GetUserData(&kOwner, m_key, &got), S_OK);
    ASSERT_EQ(got.vt, os::VT_BSTR);
    EXPECT_EQ(os::BstrToString(got.bstrVal), u"value");
    // The string in the result belongs to the caller, so unlike the variant from Text it has to be
    // cleared.
    os::VariantClear(&got);
}

// A loaded store saves back byte for byte; a blob the data library cannot
// read leaves a store (an empty one too) as it was, still taking values.
TEST_F(TaskExtraUserDataTest, ALoadedStoreSavesBackUnchangedAndABadBlobKeepsTheStore) {
    const os::VARIANT text = Text(m_text);
    ASSERT_EQ(m_extra->SetUserData(&kOwner, m_key, &text), S_OK);
    const std::vector<uint8_t> bytes = StoredUserData();
    ASSERT_FALSE(bytes.empty());
    const std::string saved(bytes.begin(), bytes.end());
    CDataObjectRef node = CDataObjectRef::Create();
    ASSERT_EQ(node.SetOption(zk_data::kOptionWholeTree, true), S_OK);
    ASSERT_TRUE(node.SetFormat(zk_data::kFormatBinary));
    std::string empty;
    node.SaveToBytes(&empty);
    const std::vector<uint8_t> bad = {0xFF, 0x01, 0x02};
    // Runs once without a store and once with an empty one. After the unreadable blob the first
    // still has none, saves "" and refuses values; the second saves as an empty node and takes
    // them.
    for (bool created : {false, true}) {
        SCOPED_TRACE(created ? "store made first" : "no store made");
        os::ComPtr<CTestExtra> other = os::ComObject<CTestExtra>::Create();
        if (created) {
            ASSERT_EQ(other->CreateDataObject(), S_OK);
        }
        auto* loaded = static_cast<ILoadedExtra*>(other.Get());
        loaded->LoadUserData(bad);
        EXPECT_EQ(other->SaveUserData(), created ? empty : "");
        EXPECT_EQ(other->SetUserData(&kOwner, m_key, &text), created ? S_OK : E_FAIL);
        loaded->LoadUserData(bytes);
        EXPECT_EQ(other->SaveUserData(), saved);
        // Now the store holds values. Neither the unreadable blob nor an empty one may replace
        // them, so the saved bytes are the same after both.
        loaded->LoadUserData(bad);
        EXPECT_EQ(other->SaveUserData(), saved);
        loaded->LoadUserData({});
        EXPECT_EQ(other->SaveUserData(), saved);
    }
}

TEST_F(TaskExtraUserDataTest, TheSameValueIsWrittenOnceAndOtherTypesAreRefused) {
    m_manager.sink = nullptr;  // the logging writer
    const os::VARIANT text = Text(m_text);
    ASSERT_EQ(m_extra->SetUserData(&kOwner, m_key, &text), S_OK);
    ASSERT_EQ(m_extra->SetUserData(&kOwner, m_key, &text), S_OK);
    // Two identical calls give one statement 83, because the second finds the value unchanged.
    EXPECT_EQ(m_manager.statements, std::vector<int>{83});

    os::VARIANT real;
    os::VariantInit(&real);
    real.vt = os::VT_R8;
    real.dblVal = 1.5;
    // A floating-point value is refused, as is a missing owner. The read below shows that the
    // stored text survived both.
    EXPECT_EQ(m_extra->SetUserData(&kOwner, m_key, &real), E_INVALIDARG);
    EXPECT_EQ(m_extra->SetUserData(nullptr, m_key, &text), E_INVALIDARG);

    os::VARIANT got;
    ASSERT_EQ(m_extra->GetUserData(&kOwner, m_key, &got), S_OK);
    ASSERT_EQ(got.vt, os::VT_BSTR);
    EXPECT_EQ(os::BstrToString(got.bstrVal), u"value");
    os::VariantClear(&got);
    os::BSTR other = os::SysAllocString(u"never");
    // An unknown key and an unknown owner both answer E_FAIL, so a caller can't tell which of the
    // two was missing.
    EXPECT_EQ(m_extra->GetUserData(&kOwner, other, &got), E_FAIL);
    constexpr os::GUID kStranger = os::MakeGuid("00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(m_extra->GetUserData(&kStranger, m_key, &got), E_FAIL);
    os::SysFreeString(other);
}

// VT_EMPTY clears a key: it then reads as never set, the store is written once
// more, and clearing a key that holds nothing writes nothing.
TEST_F(TaskExtraUserDataTest, AnEmptyValueClearsTheKey) {
    m_manager.sink = nullptr;  // the logging writer
    const os::VARIANT text = Text(m_text);
    ASSERT_EQ(m_extra->SetUserData(&kOwner, m_key, &text), S_OK);
    os::VARIANT empty;
    // VariantInit sets VT_EMPTY, and that type is the request to clear.
    os::VariantInit(&empty);
    EXPECT_EQ(m_extra->SetUserData(&kOwner, m_key, &empty), S_OK);
    os::VARIANT got;
    // Initialised first, so that the type can be checked after a failed read.
    os::VariantInit(&got);
    EXPECT_EQ(m_extra->GetUserData(&kOwner, m_key, &got), E_FAIL);
    EXPECT_EQ(got.vt, os::VT_EMPTY);
    EXPECT_EQ(m_extra->SetUserData(&kOwner, m_key, &empty), S_OK);
    os::BSTR other = os::SysAllocString(u"never");
    EXPECT_EQ(m_extra->SetUserData(&kOwner, other, &empty), S_OK);
    // One statement for setting the value and one for clearing it. Clearing the same key again and
    // clearing a key that was never set both return S_OK without a write.
    EXPECT_EQ(m_manager.statements, (std::vector<int>{83, 83}));
    os::SysFreeString(other);
}

}  // namespace
}  // namespace ZkTorvane
