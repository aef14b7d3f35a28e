/*
 * Exercises the serial worker through a whole executor: commands are submitted on the interface
 * thread, run on the worker, and complete when the test pumps messages. Scripted commands log what
 * happens to them in a shared journal, which the tests compare with the expected order. Gates take
 * the timing out: a first command blocks the worker, the test queues what it needs, then opens the
 * gate. Entries of the two threads interleave by chance, so order is mostly compared within one
 * kind of entry. The cases cover order, write groups, cancelling, stopping, failure, absorption,
 * the queue limit and shutdown.
 */
#include "foundation/command/SerialCommandProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/command/Command.h"
#include "platform/MessageLoop.h"
#include "platform/sync/Sync.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kTestSerialId = os::MakeGuid("6A7C1E0B-3E53-4C6B-9C4B-0E1F2A3B4C5D");

// What the commands of one test did, in order: "run:<name>" on the worker,
// "done:<name>" on the interface thread.
struct Journal {
    // Guards entries, which the worker and the interface thread both append to. The plain settings
    // below have no lock: a test must set runsAwaited and commitSucceeds before it submits the
    // commands that read them on the worker.
    std::mutex mutex;
    std::vector<std::string> entries;
    std::atomic<int> workerRuns{0};
    // Execute sets awaitedRunsDone when the number of runs reaches this value. The count is raised
    // before it is compared, so it starts at 1 and -1 leaves the event unset.
    int runsAwaited = -1;
    os::Event awaitedRunsDone{true, false};
    // Stays set once a gated command has entered, so a test with a second gate must Reset it
    // before the worker gets there, or its wait would return at once.
    os::Event gateEntered{true, false};
    // Taken when the journal is built, so a journal must be built on the interface thread.
    uint64_t interfaceThread = os::CurrentThreadId();
    bool completedOffInterfaceThread = false;
    bool ranOnInterfaceThread = false;
    std::vector<std::string> deleted;  // interface thread only
    // The write group of the grouping commands: whether the open one still
    // holds its members' work, and whether its commit succeeds. Worker thread.
    bool groupBroken = false;
    bool commitSucceeds = true;

    void Add(const std::string& e) {
        std::lock_guard lock(mutex);
        entries.push_back(e);
    }
    // Hands out a copy made under the lock, so a caller can walk it while the worker goes on
    // adding entries.
    std::vector<std::string> Get() {
        std::lock_guard lock(mutex);
        return entries;
    }
    // The names of one kind of entry ("run:" or "done:"), in order; the two kinds
    // interleave by timing, each on its own thread.
    std::vector<std::string> Of(const std::string& prefix) {
        std::vector<std::string> names;
        for (const auto& e : Get()) {
            // Searching backwards from position 0 matches the prefix only at the start of the
            // entry. With "lost:" the entry "lost:a:7" gives "a:7".
            if (e.rfind(prefix, 0) == 0) names.push_back(e.substr(prefix.size()));
        }
        return names;
    }
};

// Logs "group:open", "group:commit" or "group:failed" into the journal.
class FakeWriteGroup final : public CWriteGroup {
public:
    explicit FakeWriteGroup(Journal* journal) : m_journal(journal) {
        // A new group starts intact even when a member broke the one before it, so the commands
        // behind a broken group can form another.
        m_journal->groupBroken = false;
        m_journal->Add("group:open");
    }
    bool IsIntact() override { return !m_journal->groupBroken; }
    bool Commit() override {
        m_journal->Add(m_journal->commitSucceeds ? "group:commit" : "group:failed");
        return m_journal->commitSucceeds;
    }
    // The number that members are given when their work is lost; it shows up as the 7 in
    // "lost:a:7".
    int GetFailure() const override { return 7; }

private:
    Journal* m_journal;
};

// A command scripted through the chained setters. They belong before Submit, because from then on
// the worker may read the fields, unless a gate holds it. Without them it is a storage command
// that runs, lets the worker carry on, refuses to absorb and stays out of write groups.
class TestCommand : public CSerialCommand {
public:
    TestCommand(Journal* journal, std::string name, int32_t priority = 0, uint32_t flags = 0)
        : m_journal(journal), m_name(std::move(name)), m_priority(priority), m_flags(flags) {}
    ~TestCommand() override { m_journal->deleted.push_back(m_name); }

    const os::GUID* GetTypeId() override { return &kTestSerialId; }
    int IsKindOf(const os::GUID& kind) override {
        return (m_storage && kind == StorageCommandKind) || CSerialCommand::IsKindOf(kind);
    }
    uint32_t GetFlags() override { return m_flags; }
    int32_t GetPriority() override { return m_priority; }
    int IsCancelled() override { return m_cancelled; }
    int GetAbsorptionKey(uint64_t* pKey) override {
        if (!m_keyed) return 0;
        *pKey = m_key;
        return 1;
    }
    // Counts the question before deciding, so asked() shows that the queue consulted this command
    // even when it refuses. A keyed absorber takes only a command with the same key, an unkeyed
    // one takes whatever it is asked about. The cast needs every command in the queue to be a
    // TestCommand.
    int TryAbsorb(CCommand* command) override {
        ++m_asked;
        if (!m_absorbs) return 0;
        auto* other = static_cast<TestCommand*>(command);
        if (m_keyed && (!other->m_keyed || other->m_key != m_key)) return 0;
        // The absorber owns a command that is not queued and may drop it at once.
        if (command->GetFlags() & 16) delete command;
        // Enqueue copied the flags before its search and afterwards only releases its pointer, so
        // the deletion above is the only one and nothing reads the command again.
        return 1;
    }
    // Announces itself before it blocks, so a test that has waited for gateEntered knows the
    // worker is held inside this command. The "run:" entry and the run count come only after the
    // gate opens. An answer of 1 lets the worker go on; 0 fails the processor for good.
    HRESULT Execute() override {
        if (os::CurrentThreadId() == m_journal->interfaceThread)
            m_journal->ranOnInterfaceThread = true;
        if (m_gate) {
            m_journal->gateEntered.Set();
            m_gate->Wait();
        }
        m_journal->Add("run:" + m_name);
        if (m_breaksGroup) m_journal->groupBroken = true;
        if (++m_journal->workerRuns == m_journal->runsAwaited) m_journal->awaitedRunsDone.Set();
        return m_carryOn;
    }
    HRESULT OnResult(HRESULT result) override {
        if (os::CurrentThreadId() != m_journal->interfaceThread)
            m_journal->completedOffInterfaceThread = true;
        m_journal->Add("done:" + m_name);
        // Runs after the entry is logged, so when the callback pumps messages, commands completed
        // inside it are listed behind this one.
        if (m_onDone) m_onDone();
        // 0 means that no answer was set, so the posted value is passed through.
        return m_answer ? m_answer : result;
    }

    std::unique_ptr<CWriteGroup> OpenWriteGroup() override {
        if (!m_groups) return nullptr;
        return std::make_unique<FakeWriteGroup>(m_journal);
    }
    int JoinsWriteGroup(CWriteGroup&) override { return m_groups ? 1 : 0; }
    void OnWriteGroupLost(int failure) override {
        m_journal->Add("lost:" + m_name + ":" + std::to_string(failure));
    }

    TestCommand* Gate(os::Event* gate) { return m_gate = gate, this; }
    TestCommand* Groups() { return m_groups = true, this; }
    // Its run ends the open group's transaction.
    TestCommand* BreaksGroup() { return m_breaksGroup = true, this; }
    TestCommand* Cancelled() { return m_cancelled = 1, this; }
    TestCommand* FailsProcessor() { return m_carryOn = 0, this; }
    TestCommand* Absorbs() { return m_absorbs = true, this; }
    TestCommand* Keyed(uint64_t key) { return m_keyed = true, m_key = key, this; }
    TestCommand* OnDone(std::function<void()> f) { return m_onDone = std::move(f), this; }
    TestCommand* NotStorage() { return m_storage = false, this; }
    // What OnResult answers in place of the posted value.
    TestCommand* Answers(HRESULT answer) { return m_answer = answer, this; }
    int asked() const { return m_asked; }

private:
    Journal* m_journal;
    std::string m_name;
    int32_t m_priority;
    uint32_t m_flags;
    os::Event* m_gate = nullptr;
    int m_cancelled = 0;
    HRESULT m_carryOn = 1;
    bool m_absorbs = false;
    bool m_keyed = false;
    uint64_t m_key = 0;
    int m_asked = 0;
    bool m_storage = true;
    bool m_groups = false;
    bool m_breaksGroup = false;
    HRESULT m_answer = 0;
    std::function<void()> m_onDone;
};

// A test's own executor, for tables whose cases each need a fresh queue.
struct Rig {
    // Members are destroyed in reverse order, so the host goes first. Commands it still holds
    // point to the journal and the gate, and their destructors write to the journal.
    Journal journal;
    os::Event gate{true, false};
    zk::testing::CommandHost host;

    HRESULT Submit(CCommand* c) { return host.executor().Submit(c); }
};

class SerialCommandProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Init()); }
    HRESULT Submit(CCommand* c) { return host.executor().Submit(c); }
    bool WasDeleted(const std::string& name) {
        // Exactly one entry is asked for, so a command deleted twice fails the check as well as
        // one never deleted.
        return std::count(journal.deleted.begin(), journal.deleted.end(), name) == 1;
    }
    bool PumpUntilFinished(size_t n) {
        return zk::testing::PumpUntil([&] { return host.finished().size() >= n; });
    }
    // Holds the worker inside a first command until the gate opens.
    void SubmitGate() {
        // Once this returns, whatever is submitted next stays queued until gate.Set(). The gate is
        // a command too and also completes, so n commands behind it make n + 1 finished ones.
        ASSERT_EQ(Submit((new TestCommand(&journal, "gate"))->Gate(&gate)), S_OK);
        ASSERT_TRUE(journal.gateEntered.Wait(10000));
    }

    Journal journal;
    os::Event gate{true, false};
    zk::testing::CommandHost host;
};

TEST_F(SerialCommandProcessorTest, RunsOnWorkerAndCompletesOnInterfaceThread) {
    auto* c = new TestCommand(&journal, "a");
    EXPECT_EQ(Submit(c), S_OK);
    ASSERT_TRUE(PumpUntilFinished(1));
    EXPECT_FALSE(journal.ranOnInterfaceThread);
    EXPECT_FALSE(journal.completedOffInterfaceThread);
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"run:a", "done:a"}));
    // The completion deletes its command after running it, so c may be gone by now and is compared
    // only as an address.
    EXPECT_EQ(host.finished()[0].command, c);
    EXPECT_EQ(host.finished()[0].result, 0);
}

// OnResult's answer has to reach the listener, not the posted value: the processor posts the same
// plain value for each of the three commands, and AfterResult hands on what the command itself
// answered.
TEST_F(SerialCommandProcessorTest, ListenerHearsEachCommandsOwnResult) {
    const HRESULT answers[] = {S_FALSE, E_FAIL, kSeedFileNotCopied};
    for (HRESULT answer : answers)
        ASSERT_EQ(Submit((new TestCommand(&journal, "c"))->Answers(answer)), S_OK);
    ASSERT_TRUE(PumpUntilFinished(3));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(host.finished()[i].result, answers[i]);
}

// Lower numbers run first, so m10 overtakes all that was queued before it. It does not overtake
// the gate, which the worker already has in hand.
TEST_F(SerialCommandProcessorTest, RunsInPriorityOrderWithEqualPrioritiesInSubmissionOrder) {
    SubmitGate();
    Submit(new TestCommand(&journal, "p0-a", 0));
    Submit(new TestCommand(&journal, "p1", 1));
    Submit(new TestCommand(&journal, "p0-b", 0));
    Submit(new TestCommand(&journal, "p0-c", 0));
    Submit(new TestCommand(&journal, "m10", -10));
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(6));
    EXPECT_EQ(journal.Of("run:"),
              (std::vector<std::string>{"gate", "m10", "p0-a", "p0-b", "p0-c", "p1"}));
}

TEST_F(SerialCommandProcessorTest, BatchesTakenFromAMixOfPrioritiesKeepTheQueueOrder) {
    // More plain commands than one take brings along, with priorities landing in
    // the middle of what a take would cut out, and absorbers breaking the runs.
    SubmitGate();
    std::vector<std::pair<int32_t, int>> expected;  // (priority, submission index)
    for (int i = 0; i < 100; ++i) {
        // Gives priorities from -5 to 2: i = 0 gets 0 - 5 = -5, i = 1 gets 7 % 3 = 1, i = 11 gets
        // 77 % 3 - 5 = -3. Commands with the absorbing flag were not told to absorb, so they
        // refuse when asked and all 100 are queued.
        const int32_t priority = (i * 7) % 3 - (i % 11 == 0 ? 5 : 0);
        const uint32_t flags = i % 13 == 0 ? uint32_t{kCommandAbsorbsAny} : 0u;
        ASSERT_EQ(Submit(new TestCommand(&journal, std::to_string(i), priority, flags)), S_OK);
        expected.emplace_back(priority, i);
    }
    // Must be a stable sort on the priority alone: commands of equal priority then keep their
    // submission order, which is the rule the queue is held to.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> order = {"gate"};
    for (const auto& e : expected) order.push_back(std::to_string(e.second));
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(101));
    EXPECT_EQ(journal.Of("run:"), order);
    EXPECT_EQ(journal.Of("done:"), order);
}

TEST_F(SerialCommandProcessorTest, ResultsPostedWhileBusyCompleteInSubmissionOrder) {
    journal.runsAwaited = 10;
    for (int i = 0; i < 10; ++i) Submit(new TestCommand(&journal, std::to_string(i)));
    // The interface thread stays busy (not pumping) until the worker is through.
    ASSERT_TRUE(journal.awaitedRunsDone.Wait(10000));
    ASSERT_TRUE(PumpUntilFinished(10));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(host.finished()[i].result, 0);
    EXPECT_EQ(journal.Of("done:"),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

// The index of an entry in the journal, -1 when absent.
int IndexOf(const std::vector<std::string>& entries, const std::string& entry) {
    const auto it = std::find(entries.begin(), entries.end(), entry);
    return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

TEST_F(SerialCommandProcessorTest, QueuedSavesShareAGroupAndCompleteOnlyAfterItsEnd) {
    struct Case {
        const char* name;
        bool commitSucceeds;
        std::vector<std::string> groups;  // the worker's group entries
        std::vector<std::string> lost;
    };
    const Case cases[] = {
        // a, b and d group; c does not join, so the first group ends before it.
        {"committed", true, {"open", "commit", "open", "commit"}, {}},
        {"commit fails", false, {"open", "failed", "open", "failed"}, {"a:7", "b:7", "d:7", "e:7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.host.Init());
        rig.journal.commitSucceeds = c.commitSucceeds;
        ASSERT_EQ(rig.Submit((new TestCommand(&rig.journal, "gate"))->Gate(&rig.gate)), S_OK);
        ASSERT_TRUE(rig.journal.gateEntered.Wait(10000));
        for (const char* name : {"a", "b"})
            rig.Submit((new TestCommand(&rig.journal, name))->Groups());
        rig.Submit(new TestCommand(&rig.journal, "c"));
        for (const char* name : {"d", "e"})
            rig.Submit((new TestCommand(&rig.journal, name))->Groups());
        // On opening the gate, a finds b waiting and opens a group, b joins, and c ends it by not
        // joining. d then opens a second group with e, which ends when nothing is left to run.
        // With a failing commit the members of each group are told with 7, yet all six commands
        // still complete in queue order.
        rig.gate.Set();
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return rig.host.finished().size() == 6; }));
        EXPECT_EQ(rig.journal.Of("group:"), c.groups);
        EXPECT_EQ(rig.journal.Of("lost:"), c.lost);
        EXPECT_EQ(rig.journal.Of("done:"),
                  (std::vector<std::string>{"gate", "a", "b", "c", "d", "e"}));
        // Each member heard of its save only after the group's end.
        const std::vector<std::string> entries = rig.journal.Get();
        const std::string end = c.commitSucceeds ? "group:commit" : "group:failed";
        const int firstEnd = IndexOf(entries, end);
        EXPECT_LT(firstEnd, IndexOf(entries, "done:a"));
        EXPECT_LT(IndexOf(entries, "run:b"), firstEnd);
        // A commit that fails costs the members their work but does not fail the processor.
        EXPECT_TRUE(rig.host.failed().empty());
    }
}

TEST_F(SerialCommandProcessorTest, AMemberThatEndsTheTransactionLosesTheGroupAndTheRestRegroup) {
    SubmitGate();
    Submit((new TestCommand(&journal, "a"))->Groups());
    Submit((new TestCommand(&journal, "b"))->Groups()->BreaksGroup());
    Submit((new TestCommand(&journal, "c"))->Groups());
    Submit((new TestCommand(&journal, "d"))->Groups());
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(5));
    // b's run breaks the group, so the worker tells b first and then gives the group up, which
    // tells a; hence b before a. The posting order is the other way round: a goes out with the
    // group's end and b after it. c then opens a fresh group that d joins, and only that one
    // reaches a commit.
    EXPECT_EQ(journal.Of("lost:"), (std::vector<std::string>{"b:7", "a:7"}));
    EXPECT_EQ(journal.Of("group:"), (std::vector<std::string>{"open", "open", "commit"}));
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"gate", "a", "b", "c", "d"}));
}

TEST_F(SerialCommandProcessorTest, AFailingMemberLosesItsGroupBeforeTheProcessorFails) {
    SubmitGate();
    Submit((new TestCommand(&journal, "a"))->Groups());
    auto* failing = (new TestCommand(&journal, "bad"))->Groups()->FailsProcessor();
    Submit(failing);
    gate.Set();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return host.failed().size() == 1; }));
    ASSERT_TRUE(PumpUntilFinished(2));
    // The failing answer makes the worker give up the open group without trying a commit. a hears
    // of its loss and still completes, while bad is no member yet: it is not told, and it goes out
    // as the processor's failure instead of a result.
    EXPECT_EQ(journal.Of("lost:"), (std::vector<std::string>{"a:7"}));
    EXPECT_EQ(journal.Of("group:"), (std::vector<std::string>{"open"}));
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"gate", "a"}));
}

// A cancelled command runs only with kCommandRunsWhenCancelled, so x is skipped and y runs.
// Skipping still finishes and posts the command, because its submitter waits for the completion.
TEST_F(SerialCommandProcessorTest, CancelledCommandIsSkippedButCompletes) {
    Submit((new TestCommand(&journal, "x"))->Cancelled());
    Submit((new TestCommand(&journal, "y", 0, kCommandRunsWhenCancelled))->Cancelled());
    ASSERT_TRUE(PumpUntilFinished(2));
    EXPECT_EQ(journal.Of("run:"), (std::vector<std::string>{"y"}));
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(SerialCommandProcessorTest, StopEventRunsOnlyFlag64CommandsThenWorkerEndsWithoutError) {
    SubmitGate();
    Submit(new TestCommand(&journal, "skipped"));
    Submit(new TestCommand(&journal, "kept", 0, kCommandRunsWhileStopping));
    // The stop event must be set before the gate opens; otherwise the worker could run "skipped"
    // before it saw the stop. The gate command itself is already executing and ends normally.
    host.executor().GetStopEvent()->Set();
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(3));
    EXPECT_EQ(journal.Of("run:"), (std::vector<std::string>{"gate", "kept"}));
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"gate", "skipped", "kept"}));
    EXPECT_TRUE(host.failed().empty());
}

TEST_F(SerialCommandProcessorTest, FailingCommandFailsProcessorOnceAndLaterWorkIsRefused) {
    auto* failing = (new TestCommand(&journal, "bad"))->FailsProcessor();
    Submit(failing);
    // The worker marks the processor as failed before it posts the report, so once the failure is
    // seen here the next Submit is sure to be refused.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return host.failed().size() == 1; }));
    EXPECT_EQ(host.failed()[0], failing);
    EXPECT_TRUE(host.finished().empty());
    // Nobody is told S_OK for a write that would never run.
    EXPECT_EQ(Submit(new TestCommand(&journal, "later")), kSerialProcessorFailed);
    zk::testing::PumpReady();
    EXPECT_EQ(host.failed().size(), 1u);
}

TEST_F(SerialCommandProcessorTest, QueuedTwinAbsorbsFlag84CommandWhichIsNotQueued) {
    SubmitGate();
    // 84 is 64 + 16 + 4: the command runs while stopping, is not queued once absorbed, and looks
    // for an absorber.
    auto* twin = (new TestCommand(&journal, "twin", 0, 84))->Absorbs();
    ASSERT_EQ(Submit(twin), S_OK);
    // Not to be used after Submit, as the twin deletes it during that call.
    auto* later = new TestCommand(&journal, "later", 0, 84);
    EXPECT_EQ(Submit(later), E_PENDING);
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(2));
    // The absorbed command never ran nor completed; its absorber deleted it (ASan checks).
    EXPECT_EQ(journal.Of("run:"), (std::vector<std::string>{"gate", "twin"}));
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"gate", "twin"}));
    EXPECT_EQ(host.submitted(), 3);
}

TEST_F(SerialCommandProcessorTest, KeyedAbsorbersAreAskedOnlyForTheirKey) {
    SubmitGate();
    auto* first = (new TestCommand(&journal, "k1", 0, 84))->Absorbs()->Keyed(1);
    auto* second = (new TestCommand(&journal, "k2", 0, 84))->Absorbs()->Keyed(2);
    auto* unkeyed = (new TestCommand(&journal, "any", 0, 4));
    Submit(first);
    Submit(second);
    Submit(unkeyed);
    // Submitting the three may itself have asked the earlier ones, so the checks below compare
    // with these counts instead of with 0.
    const int firstAsked = first->asked();
    const int secondAsked = second->asked();
    EXPECT_EQ(Submit((new TestCommand(&journal, "k2-again", 0, 84))->Keyed(2)), E_PENDING);
    EXPECT_EQ(first->asked(), firstAsked);  // another key: never asked
    EXPECT_EQ(second->asked(), secondAsked + 1);
    EXPECT_EQ(unkeyed->asked(), 0);  // the absorber of key 2 came first in queue order
    // No keyed absorber has key 3 and the unkeyed one refuses, so k3 is queued and is the fifth
    // command to finish, after the gate, k1, k2 and any.
    EXPECT_EQ(Submit((new TestCommand(&journal, "k3", 0, 84))->Keyed(3)), S_OK);
    EXPECT_EQ(first->asked(), firstAsked);
    EXPECT_EQ(unkeyed->asked(), 1);  // unkeyed absorbers are asked for every key
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(5));
}

// A new command may not be absorbed by one that stands before a barrier in the queue, since its
// work would then move ahead of the barrier's. Plain storage work is a barrier, and so is work
// that is not storage, whatever its flags. With priority 5 the barrier sorts behind the new
// command at 0, so it does not lie between the two and absorption goes on.
TEST_F(SerialCommandProcessorTest, PendingBarrierStopsAbsorptionAcrossIt) {
    struct Case {
        const char* name;
        uint32_t barrierFlags;
        bool barrierIsStorage;
        int32_t barrierPriority;
        bool keyed;
        HRESULT expected;
    } cases[] = {
        {"plain serial work", 0, true, 0, true, S_OK},
        {"a commit that runs while stopping", kCommandRunsWhileStopping, true, 0, true, S_OK},
        {"unkeyed absorber", 0, true, 0, false, S_OK},
        {"absorbing flags but not storage", 84, false, 0, true, S_OK},
        {"barrier queued after the new command", 0, true, 5, true, E_PENDING},
        {"a storage absorber is no barrier", 84, true, 0, true, E_PENDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.host.Init());
        rig.Submit((new TestCommand(&rig.journal, "gate"))->Gate(&rig.gate));
        ASSERT_TRUE(rig.journal.gateEntered.Wait(10000));
        auto* absorber =
            (new TestCommand(&rig.journal, "absorber", 0, c.keyed ? 84 : 4))->Absorbs();
        auto* barrier = new TestCommand(&rig.journal, "barrier", c.barrierPriority, c.barrierFlags);
        // Used again below only where S_OK is expected. When it is absorbed, flag 16 lets the
        // absorber delete it inside Submit, and the pointer is dead.
        auto* fresh = new TestCommand(&rig.journal, "new", 0, 84);
        if (c.keyed) {
            absorber->Keyed(7);
            fresh->Keyed(7);
        }
        if (!c.barrierIsStorage) barrier->NotStorage();
        ASSERT_EQ(rig.Submit(absorber), S_OK);
        ASSERT_EQ(rig.Submit(barrier), S_OK);
        const int askedBefore = absorber->asked();  // a flag-84 barrier asked it itself
        EXPECT_EQ(rig.Submit(fresh), c.expected);
        // An absorber queued after the barrier takes the next one.
        if (c.expected == S_OK) {
            fresh->Absorbs();
            EXPECT_EQ(rig.Submit((new TestCommand(&rig.journal, "next", 0, 84))->Keyed(7)),
                      E_PENDING);
            EXPECT_EQ(absorber->asked(), askedBefore);
        }
        rig.gate.Set();
        // How many commands complete differs from case to case, so the test waits for the executor
        // to become idle instead of for a count.
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return rig.host.executor().IsBusy() == false; }));
    }
}

// A command with flags 36 (32 + 4) can be absorbed even by one that has run but whose result is
// not processed yet. The search must still stop at a barrier, whether that barrier has finished or
// is running.
TEST_F(SerialCommandProcessorTest, RunningOrFinishedBarrierStopsTheWideSearch) {
    struct Case {
        const char* name;
        bool finishedBarrier;
        uint32_t runningFlags;  // 0: the running command is a barrier too
        HRESULT expected;
    } cases[] = {
        {"finished barrier", true, 4, S_OK},
        {"running barrier", false, 0, S_OK},
        {"no barrier", false, 4, E_PENDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.host.Init());
        // The interface thread does not pump: what ran stays finished and unprocessed.
        auto* loader = (new TestCommand(&rig.journal, "loader", 0, 36))->Absorbs();
        ASSERT_EQ(rig.Submit(loader), S_OK);
        if (c.finishedBarrier) rig.Submit(new TestCommand(&rig.journal, "barrier"));
        rig.Submit((new TestCommand(&rig.journal, "running", 0, c.runningFlags))->Gate(&rig.gate));
        // All have priority 0, so once the worker is inside "running", the loader and the barrier,
        // if there is one, have already run.
        ASSERT_TRUE(rig.journal.gateEntered.Wait(10000));
        const int askedBefore = loader->asked();
        EXPECT_EQ(rig.Submit(new TestCommand(&rig.journal, "again", 0, 36)), c.expected);
        // With no barrier the loader is asked once and accepts. E_PENDING does not keep "again"
        // out of the queue here, because 36 lacks flag 16.
        EXPECT_EQ(loader->asked() - askedBefore, c.expected == E_PENDING ? 1 : 0);
        rig.gate.Set();
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return rig.host.executor().IsBusy() == false; }));
    }
}

TEST_F(SerialCommandProcessorTest, AbsorberBehindWorkTakenToRunFirstIsNotTheNext) {
    // The worker may take plain work behind the command it runs; a flag-2 command
    // queued behind that work is not the next to run, so it is not asked.
    SubmitGate();
    // SubmitGate left this event set. It is cleared while the worker is still held by the first
    // gate, so the wait below answers to "running" and not to "gate".
    journal.gateEntered.Reset();
    os::Event second(true, false);
    Submit((new TestCommand(&journal, "running"))->Gate(&second));
    Submit(new TestCommand(&journal, "plain"));
    auto* absorber = (new TestCommand(&journal, "absorber", 0, kCommandAbsorbsWhenNext))->Absorbs();
    Submit(absorber);
    gate.Set();
    ASSERT_TRUE(journal.gateEntered.Wait(10000));
    EXPECT_EQ(Submit(new TestCommand(&journal, "new", 0, kCommandAbsorbsWhenNext)), S_OK);
    EXPECT_EQ(absorber->asked(), 0);
    second.Set();
    ASSERT_TRUE(PumpUntilFinished(5));
    EXPECT_EQ(journal.Of("run:"),
              (std::vector<std::string>{"gate", "running", "plain", "absorber", "new"}));
}

// Without flag 16 being absorbed only changes Submit's answer: b gets E_PENDING but stays alive,
// is queued and runs, which makes three runs with the gate and a.
TEST_F(SerialCommandProcessorTest, AbsorbedCommandWithoutFlag16IsQueuedToo) {
    SubmitGate();
    Submit((new TestCommand(&journal, "a", 0, 4))->Absorbs());
    EXPECT_EQ(Submit(new TestCommand(&journal, "b", 0, 4)), E_PENDING);
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(3));
    EXPECT_EQ(journal.workerRuns.load(), 3);
}

TEST_F(SerialCommandProcessorTest, CommandPastTheQueueLimitIsRefusedAndNotLeftQueued) {
    SubmitGate();
    constexpr int kLimit = 0x10000;
    for (int i = 0; i < kLimit; ++i) ASSERT_EQ(Submit(new TestCommand(&journal, "")), S_OK);
    // The worker holds the gate command and all 0x10000 places behind it are taken, so this push
    // is refused. The running command does not use up a place: kLimit + 1 commands finish in the
    // end.
    EXPECT_EQ(Submit(new TestCommand(&journal, "refused")), E_FAIL);
    gate.Set();
    // The refused command was deleted; a leftover in the queue would be run (ASan).
    ASSERT_TRUE(PumpUntilFinished(kLimit + 1));
    EXPECT_EQ(journal.workerRuns.load(), kLimit + 1);
}

TEST_F(SerialCommandProcessorTest, FailedCommandAwaitingItsReportIsDeletedByShutdown) {
    os::Event failGate(true, false);
    Submit((new TestCommand(&journal, "bad"))->Gate(&failGate)->FailsProcessor());
    ASSERT_TRUE(journal.gateEntered.Wait(10000));
    // Opened only just before Shutdown, and nothing is pumped in between, so the failure report is
    // still waiting when the processor stops. The command is then in no queue list, and Stop has
    // to delete it from the undrained report.
    failGate.Set();
    host.executor().Shutdown();  // joins the worker, whose error is not drained yet
    EXPECT_TRUE(WasDeleted("bad"));
    EXPECT_TRUE(host.failed().empty());
}

TEST_F(SerialCommandProcessorTest, RunningCommandIsNotTheNextToRunForTheWideSearch) {
    // Nothing is pending: the running flag-2 command is not asked, a flag-4 one is.
    auto* running = (new TestCommand(&journal, "running", 0, kCommandAbsorbsWhenNext))->Absorbs();
    ASSERT_EQ(Submit(running->Gate(&gate)), S_OK);
    ASSERT_TRUE(journal.gateEntered.Wait(10000));
    // The search passes over the running command because its flag 2 lets it absorb only as the
    // next to run, so "wide" is queued.
    EXPECT_EQ(Submit(new TestCommand(&journal, "wide", 0, 36)), S_OK);
    EXPECT_EQ(running->asked(), 0);
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(2));
    EXPECT_EQ(journal.Of("run:"), (std::vector<std::string>{"running", "wide"}));
}

TEST_F(SerialCommandProcessorTest, CompletionThatPumpsKeepsResultsInOrder) {
    // A completion pumps messages until a later result arrives: the nested drain
    // first completes the rest of the running batch, then the new result, each once.
    const uint32_t resultMessage =
        os::RegisterWindowMessage(u"MaBrin.Torvane.SerialCommandProcessor.ResultMessage");
    const auto completed = [&](const std::string& name) {
        const std::vector<std::string> done = journal.Of("done:");
        return std::count(done.begin(), done.end(), name) == 1;
    };
    os::Event last(true, false);
    journal.runsAwaited = 3;
    // a's completion opens the gate of d and then pumps until d is done. That nested drain has to
    // complete b and c first, then d, before a's own completion returns. Were it to skip the rest
    // of the batch, d would be logged ahead of b and c; were the outer drain to repeat it, more
    // than four would finish.
    Submit((new TestCommand(&journal, "a"))->OnDone([&] {
        last.Set();
        // While a drain runs no message is posted for new results: post one here.
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            // Posting is a side effect of the polling: "&& false" makes that half false, so only
            // d's completion ends the wait.
            return completed("d") ||
                   (os::PostMessage(host.window().GetHandle(), resultMessage, 0, 0) && false);
        }));
    }));
    Submit(new TestCommand(&journal, "b"));
    Submit(new TestCommand(&journal, "c"));
    Submit((new TestCommand(&journal, "d"))->Gate(&last));
    ASSERT_TRUE(journal.awaitedRunsDone.Wait(10000));  // a, b and c wait in one batch
    ASSERT_TRUE(PumpUntilFinished(4));
    zk::testing::PumpReady();
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(host.finished().size(), 4u);
}

// a's completion shuts the executor down while b's result is already waiting behind it. The drain
// must not go on to b afterwards: b is deleted without completing, while a still finishes and is
// reported once.
TEST_F(SerialCommandProcessorTest, ShutdownInsideACompletionDropsTheRestOfItsBatch) {
    journal.runsAwaited = 2;
    Submit((new TestCommand(&journal, "a"))->OnDone([&] { host.executor().Shutdown(); }));
    Submit(new TestCommand(&journal, "b"));
    ASSERT_TRUE(journal.awaitedRunsDone.Wait(10000));  // both results wait in one batch
    ASSERT_TRUE(PumpUntilFinished(1));
    zk::testing::PumpReady();
    EXPECT_EQ(journal.Of("done:"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(host.finished().size(), 1u);
    EXPECT_TRUE(WasDeleted("a"));
    EXPECT_TRUE(WasDeleted("b"));
}

TEST_F(SerialCommandProcessorTest, RefusedCommandIsNeverTakenByTheWorker) {
    // Refused at the limit while stopping: deleted at once and never run, while the
    // flag-64 commands queued before it all run.
    SubmitGate();
    constexpr int kLimit = 0x10000;
    for (int i = 0; i < kLimit; ++i)
        ASSERT_EQ(Submit(new TestCommand(&journal, "", 0, kCommandRunsWhileStopping)), S_OK);
    host.executor().GetStopEvent()->Set();
    // Priority -10 would put it in front of everything queued, and its flag lets it run even while
    // stopping. If it were linked into the queue for a moment, the worker could take it first, so
    // the refusal must come before that.
    EXPECT_EQ(Submit(new TestCommand(&journal, "urgent", -10, kCommandRunsWhileStopping)), E_FAIL);
    EXPECT_TRUE(WasDeleted("urgent"));
    gate.Set();
    ASSERT_TRUE(PumpUntilFinished(kLimit + 1));
    EXPECT_EQ(journal.workerRuns.load(), kLimit + 1);
    const std::vector<std::string> runs = journal.Of("run:");
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "urgent"), 0);
}

TEST_F(SerialCommandProcessorTest, ShutdownLetsTheWorkerRunQueuedSavesFirst) {
    SubmitGate();
    Submit(new TestCommand(&journal, "save", 0, 84));
    Submit(new TestCommand(&journal, "plain"));
    host.executor().SignalStop();
    // The busy command ends while Shutdown is already waiting for the worker.
    os::Thread opener;
    ASSERT_TRUE(opener.Start([&] {
        // Nobody sets this event, so the wait is a pause of 50 ms. Shutdown blocks the interface
        // thread meanwhile, which is why another thread has to open the gate.
        os::Event(true, false).Wait(50);
        gate.Set();
        return 0u;
    }));
    host.executor().Shutdown();
    ASSERT_TRUE(opener.Join(os::kInfinite));
    EXPECT_EQ(journal.Of("run:"), (std::vector<std::string>{"gate", "save"}));
    EXPECT_TRUE(WasDeleted("plain"));
    // Nothing is pumped after the runs, so the results of "gate" and "save" are dropped
    // undelivered although both commands ran.
    EXPECT_TRUE(host.finished().empty());
}

TEST_F(SerialCommandProcessorTest, ShutdownDeletesQueuedCommandsWithoutCompletion) {
    SubmitGate();
    Submit(new TestCommand(&journal, "never"));
    // The stop is signalled before the gate opens, so the worker finds it when it finishes the
    // gate and does not run "never", which lacks the flag for running while stopping.
    host.executor().SignalStop();
    gate.Set();
    host.executor().Shutdown();
    host.executor().Shutdown();  // harmless a second time
    zk::testing::PumpReady();
    EXPECT_TRUE(host.finished().empty());
    EXPECT_EQ(Submit(new TestCommand(&journal, "after")), E_UNEXPECTED);
}

TEST_F(SerialCommandProcessorTest, PushBetweenTakenWorkAndThePendingFrontRuns) {
    // A take leaves the taken commands' links as they were; a command queued between
    // them and the pending front must still be linked into the pending list.
    SubmitGate();
    journal.gateEntered.Reset();
    os::Event second(true, false);
    Submit((new TestCommand(&journal, "a"))->Gate(&second));
    Submit(new TestCommand(&journal, "b"));
    Submit((new TestCommand(&journal, "abs", 1, 4))->Absorbs());
    gate.Set();
    ASSERT_TRUE(journal.gateEntered.Wait(10000));  // a runs, b taken along; abs pending
    // Priority 0 sorts "new" behind b, which the worker has already taken, and before abs at
    // priority 1, which is still pending. Linked only to b, it would be lost, as the worker goes
    // on from the pending front.
    EXPECT_EQ(Submit(new TestCommand(&journal, "new")), S_OK);
    second.Set();
    ASSERT_TRUE(PumpUntilFinished(5));
    EXPECT_EQ(journal.Of("run:"), (std::vector<std::string>{"gate", "a", "b", "new", "abs"}));
}

}  // namespace
}  // namespace ZkTorvane
