/*
 * Runs the executor against a real serial worker and a pumped message queue, with a probe command
 * that reports through pointers into the test what happened to it. The interface thread is the
 * test's own, so no posted end is delivered until PumpUntil runs; the tests use that to place
 * cancels, posts and checks at a known point. Gate events hold the worker inside Execute where a
 * test needs other commands queued behind. The channel tests skip Submit and post straight into
 * the free processor's result channel.
 */
#include "foundation/command/CommandProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "foundation/command/Command.h"
#include "foundation/command/ThreadCommand.h"
#include "platform/com/Com.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kProbeId = os::MakeGuid("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");

struct ICallbackProbe : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5E4D3C2B-1A09-4F8E-9D7C-6B5A49382716");
};
class CCallbackProbe : public ICallbackProbe {
public:
    using Interfaces = os::InterfaceMap<ICallbackProbe>;

protected:
    virtual ~CCallbackProbe() = default;
};

// A command that records where it ran and keeps a callback as storage commands do.
class ProbeCommand : public CCommand {
public:
    ProbeCommand(bool serialKind, bool* deleted, HRESULT freeResult = S_OK,
                 uint64_t* ranOn = nullptr)
        : m_serialKind(serialKind),
          m_deleted(deleted),
          m_executeResult(freeResult),
          m_ranOn(ranOn) {}
    // Writes through the test's pointer, so the flag must outlive the command. A plain bool is
    // enough because these tests see commands deleted on the interface thread, which also reads
    // the flag.
    ~ProbeCommand() override { *m_deleted = true; }
    const os::GUID* GetTypeId() override { return &kProbeId; }
    int IsKindOf(const os::GUID& kind) override {
        // The probe answers for the whole serial family: Submit routes by SerialCommandKind, while
        // HasCommand is asked for StorageCommandKind.
        if (m_serialKind && (kind == StorageCommandKind || kind == SerialCommandBaseKind ||
                             kind == SerialCommandKind)) {
            return 1;
        }
        if (cancellable && kind == CancellableCommandKind) return 1;
        return CCommand::IsKindOf(kind);
    }
    HRESULT Execute() override {
        if (entered) *entered = true;
        // The wait has a limit, so a gate nobody opens delays the test rather than hanging it.
        if (gate) gate->Wait(10000);
        if (executed) *executed = true;
        if (m_ranOn) *m_ranOn = os::CurrentThreadId();
        return m_serialKind ? 1 : m_executeResult;
    }
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override {
        // Clearing the callback drops the source and the cookie with it, so no part of the binding
        // stays behind and no reference is kept.
        m_callback = os::ComPtr<os::IUnknown>(callback);
        m_source = os::ComPtr<os::IUnknown>(callback ? source : nullptr);
        m_cookie = callback ? cookie : 0;
        return S_OK;
    }
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override {
        // Detach on a temporary copy gives the caller a reference of its own, while the member
        // keeps its reference. An out pointer may be null when the caller does not want that
        // value.
        if (ppCallback) *ppCallback = os::ComPtr<os::IUnknown>(m_callback).Detach();
        if (ppSource) *ppSource = os::ComPtr<os::IUnknown>(m_source).Detach();
        if (pCookie) *pCookie = m_cookie;
        return S_OK;
    }
    // Records whether a callback was still set at completion rather than making a call, so a
    // cancelled command that gets here writes false.
    HRESULT OnResult(HRESULT result) override {
        *calledBack = m_callback != nullptr;
        return result;
    }

    bool* calledBack = &m_ignored;
    bool cancellable = false;
    // Execute waits for it (the worker then holds what is queued behind).
    os::Event* gate = nullptr;
    // Atomic, unlike the deleted flag, because the worker sets it while the test's thread polls
    // it.
    std::atomic<bool>* entered = nullptr;  // set as it starts, before the gate
    std::atomic<bool>* executed = nullptr;

private:
    bool m_serialKind;
    bool* m_deleted;
    HRESULT m_executeResult;
    uint64_t* m_ranOn;
    os::ComPtr<os::IUnknown> m_callback;
    os::ComPtr<os::IUnknown> m_source;
    uint32_t m_cookie = 0;
    bool m_ignored = false;
};

class CommandProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Init()); }
    zk::testing::CommandHost host;
};

TEST_F(CommandProcessorTest, StorageKindGoesToSerialWorkerOtherWorkToFreeProcessor) {
    bool serialDeleted = false;
    bool freeDeleted = false;
    uint64_t serialThread = 0;
    uint64_t freeThread = 0;
    ASSERT_EQ(host.executor().Submit(
                  std::make_unique<ProbeCommand>(true, &serialDeleted, S_OK, &serialThread)),
              S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return serialDeleted; }));
    EXPECT_NE(serialThread, os::CurrentThreadId());
    // A free command runs inside Submit on this thread; finishing in Execute, its code
    // comes back and it is gone.
    EXPECT_EQ(host.executor().Submit(new ProbeCommand(false, &freeDeleted, S_FALSE, &freeThread)),
              S_FALSE);
    EXPECT_TRUE(freeDeleted);
    EXPECT_EQ(freeThread, os::CurrentThreadId());
    // Only the serial command counts: S_FALSE is not kEnqueued, so Accept returned before telling
    // the sink about the free one.
    EXPECT_EQ(host.finished().size(), 1u);
}

TEST_F(CommandProcessorTest, RefusedCommandIsDeletedAtOnceAndNobodyHears) {
    bool deleted = false;
    bool calledBack = false;
    auto* c = new ProbeCommand(false, &deleted, E_FAIL);
    c->calledBack = &calledBack;
    auto callback = os::ComObject<CCallbackProbe>::Create();
    c->SetCallback(callback.Get(), nullptr, 1);
    EXPECT_EQ(host.executor().Submit(c), E_FAIL);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(calledBack);
    EXPECT_EQ(host.submitted(), 0);
    EXPECT_TRUE(host.finished().empty());
    // A bare nullptr picks the raw-pointer overload, the next line calls the unique_ptr one
    // directly; both end at the same null check.
    EXPECT_EQ(host.executor().Submit(nullptr), E_POINTER);
    EXPECT_EQ(host.executor().Submit(std::unique_ptr<CCommand>()), E_POINTER);
}

TEST_F(CommandProcessorTest, CancelCommandsClearsMatchingCallbacksOnly) {
    auto callback = os::ComObject<CCallbackProbe>::Create();
    auto other = os::ComObject<CCallbackProbe>::Create();
    // calledA starts true and calledB false, the opposite of what is expected, so both checks fail
    // if OnResult never wrote them.
    bool deletedA = false, deletedB = false, calledA = true, calledB = false;
    auto* a = new ProbeCommand(true, &deletedA);
    auto* b = new ProbeCommand(true, &deletedB);
    a->calledBack = &calledA;
    b->calledBack = &calledB;
    a->SetCallback(callback.Get(), other.Get(), 1);
    b->SetCallback(other.Get(), callback.Get(), 2);  // `callback` is only its source
    ASSERT_EQ(host.executor().Submit(a), S_OK);
    ASSERT_EQ(host.executor().Submit(b), S_OK);
    // Nothing has pumped messages since the two submits, so even if the worker has already run the
    // first command, its completion is still to come and its callback can be cleared in time.
    EXPECT_EQ(host.executor().CancelCommands(callback.Get()), 1) << "a serial command matched";
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return deletedA && deletedB; }));
    EXPECT_FALSE(calledA);
    EXPECT_TRUE(calledB);
    EXPECT_EQ(host.executor().CancelCommands(callback.Get()), 0) << "none left";
}

// Cancelled while queued, a serial command of the cancellable kind does not run;
// one of another kind still does its work, its caller unheard.
TEST_F(CommandProcessorTest, CancelCommandsKeepsAQueuedCancellableCommandFromRunning) {
    auto callback = os::ComObject<CCallbackProbe>::Create();
    os::Event gateOpen(true, false);
    bool deleted[3] = {};
    bool calledStoppable = false, calledKept = false;
    std::atomic<bool> stoppableRan{false}, keptRan{false};
    auto* gate = new ProbeCommand(true, &deleted[0]);
    gate->gate = &gateOpen;
    auto* stoppable = new ProbeCommand(true, &deleted[1]);
    stoppable->cancellable = true;
    stoppable->calledBack = &calledStoppable;
    stoppable->executed = &stoppableRan;
    stoppable->SetCallback(callback.Get(), nullptr, 1);
    auto* kept = new ProbeCommand(true, &deleted[2]);
    kept->calledBack = &calledKept;
    kept->executed = &keptRan;
    kept->SetCallback(callback.Get(), nullptr, 2);
    for (ProbeCommand* command : {gate, stoppable, kept})
        ASSERT_EQ(host.executor().Submit(command), S_OK);
    // Two commands match, yet the answer is 1: CancelCommands reports whether something matched,
    // not how many.
    EXPECT_EQ(host.executor().CancelCommands(callback.Get()), 1);
    gateOpen.Set();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return deleted[0] && deleted[1] && deleted[2]; }));
    EXPECT_FALSE(stoppableRan);
    EXPECT_TRUE(keptRan);
    EXPECT_FALSE(calledStoppable);
    EXPECT_FALSE(calledKept);
}

// The worker takes the commands queued behind the one it starts along with it:
// a cancel while that one runs still keeps the cancellable one of them from
// running.
TEST_F(CommandProcessorTest, CancelCommandsKeepsACancellableCommandTakenAlongFromRunning) {
    auto callback = os::ComObject<CCallbackProbe>::Create();
    os::Event firstOpen(true, false), secondOpen(true, false);
    bool deleted[4] = {};
    std::atomic<bool> secondEntered{false}, stoppableRan{false}, keptRan{false};
    auto* first = new ProbeCommand(true, &deleted[0]);
    first->gate = &firstOpen;
    auto* second = new ProbeCommand(true, &deleted[1]);
    second->gate = &secondOpen;
    second->entered = &secondEntered;
    auto* stoppable = new ProbeCommand(true, &deleted[2]);
    stoppable->cancellable = true;
    stoppable->executed = &stoppableRan;
    stoppable->SetCallback(callback.Get(), nullptr, 1);
    auto* kept = new ProbeCommand(true, &deleted[3]);
    kept->executed = &keptRan;
    for (ProbeCommand* command : {first, second, stoppable, kept})
        ASSERT_EQ(host.executor().Submit(command), S_OK);
    // All three wait behind the first, so the worker takes them together.
    firstOpen.Set();
    // Once the second command has entered Execute, the worker is past the first and holds the rest
    // in hand, so the cancel below meets commands that have already left the queue.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return secondEntered.load(); }));
    EXPECT_EQ(host.executor().CancelCommands(callback.Get()), 1);
    secondOpen.Set();
    ASSERT_TRUE(zk::testing::PumpUntil(
        [&] { return deleted[0] && deleted[1] && deleted[2] && deleted[3]; }));
    EXPECT_FALSE(stoppableRan);
    EXPECT_TRUE(keptRan);
}

TEST_F(CommandProcessorTest, TenResultsPostedFromAWorkerTakeOneMessage) {
    host.CountMessages(
        os::RegisterWindowMessage(u"MaBrin.Torvane.FreeCommandProcessor.ResultMessage"));
    bool deleted[10] = {};
    CFreeCommandProcessor& free = host.executor().GetFreeProcessor();
    os::Thread worker;
    // The first post finds no message outstanding and sends one; the other nine only append their
    // entries.
    ASSERT_TRUE(worker.Start([&] {
        for (bool& d : deleted) free.PostResult(new ProbeCommand(false, &d), 0);
        return 0u;
    }));
    // Joining before pumping matters: a drain in between would clear the outstanding mark, and a
    // later post would need a second message.
    ASSERT_TRUE(worker.Join(10000));  // the interface thread was busy all along
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return host.finished().size() == 10; }));
    EXPECT_EQ(host.countedMessages(), 1);
    for (bool d : deleted) EXPECT_TRUE(d);
}

TEST_F(CommandProcessorTest, FailedPostDoesNotStallTheChannel) {
    bool first = false, second = false;
    CFreeCommandProcessor& free = host.executor().GetFreeProcessor();
    os::SetMessageQueueLimit(0);  // the interface thread's queue refuses every post
    // The entry stays in the channel and the outstanding mark is taken back. The second post
    // therefore sends a message of its own, and its drain completes both commands, hence two
    // finished.
    EXPECT_FALSE(free.PostResult(new ProbeCommand(false, &first), 0));
    os::SetMessageQueueLimit(10000);
    EXPECT_TRUE(free.PostResult(new ProbeCommand(false, &second), 0));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return first && second; }));
    EXPECT_EQ(host.finished().size(), 2u);
}

TEST_F(CommandProcessorTest, NullEntryIsSkippedAndTheRestOfTheBatchCompletes) {
    bool deleted = false;
    CFreeCommandProcessor& free = host.executor().GetFreeProcessor();
    // OnResult refuses the null without telling the sink, and the drain moves on to the next
    // entry, so one finish is reported for two entries.
    ASSERT_TRUE(free.PostResult(nullptr, 0));
    ASSERT_TRUE(free.PostResult(new ProbeCommand(false, &deleted), 0));  // same batch
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return deleted; }));
    EXPECT_EQ(host.finished().size(), 1u);
}

TEST_F(CommandProcessorTest, BusyWhileWorkIsQueuedAndIdleAfterCompletion) {
    bool deleted = false;
    EXPECT_FALSE(host.executor().IsBusy());
    ASSERT_EQ(host.executor().Submit(new ProbeCommand(true, &deleted)), S_OK);
    // Holds even if the worker has already run the command: until the pump delivers its end, the
    // command still counts as outstanding work.
    EXPECT_TRUE(host.executor().IsBusy());
    EXPECT_TRUE(host.executor().HasCommand(StorageCommandKind));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return deleted; }));
    EXPECT_FALSE(host.executor().IsBusy());
    EXPECT_FALSE(host.executor().HasCommand(StorageCommandKind));
}

}  // namespace
}  // namespace ZkTorvane
