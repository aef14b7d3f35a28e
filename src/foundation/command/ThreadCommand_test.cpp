/*
 * Drives thread jobs through the host's executor and checks which thread they run on, how their
 * outcome is reported and how they are stopped. A job notes what happens to it in a JobRecord that
 * belongs to the fixture or the test, because the executor deletes the job itself. Typically a
 * test submits a job, pumps the interface thread until the record says destroyed, and then
 * compares the record with what the host heard as finished or failed.
 */
#include "foundation/command/ThreadCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "foundation/KernelResults.h"
#include "foundation/Verify.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kTestJobId = os::MakeGuid("9F8E7D6C-5B4A-4039-8271-605F4E3D2C1B");

struct JobRecord {
    uint64_t interfaceThread = os::CurrentThreadId();
    std::atomic<uint64_t> runThread{0};
    uint64_t completedThread = 0;
    // No job here is given 1 as its result, so a record still at 1 shows that OnCompleted was not
    // called.
    HRESULT completed = 1;
    bool sawStopAtFirstCheck = false;
    bool destroyed = false;
    // Atomic because a test polls it while the job thread writes it; sawStopAtFirstCheck can be
    // plain, as it is read only after the job and its thread are gone.
    std::atomic<bool> running{false};
    std::function<void()> onCompleted;
};

class TestJob : public CThreadCommand {
public:
    TestJob(JobRecord* record, HRESULT result, os::Event* gate = nullptr)
        : m_record(record), m_result(result), m_gate(gate) {}
    ~TestJob() override {
        // The thread has ended before the job's data goes.
        EXPECT_FALSE(m_record->running.load());
        m_record->destroyed = true;
    }
    const os::GUID* GetTypeId() override { return &kTestJobId; }

protected:
    HRESULT Run() override {
        m_record->running = true;
        m_record->runThread = os::CurrentThreadId();
        m_record->sawStopAtFirstCheck = IsStopRequested();
        // The gates passed in by the tests are never set, so only a stop request ends this wait.
        if (m_gate) os::WaitAny({m_gate, GetStopEvent()}, os::kInfinite);
        m_record->running = false;
        // A stop replaces the configured result: a job built with 0 completes with
        // kJobStoppedEarly.
        return IsStopRequested() ? kJobStoppedEarly : m_result;
    }
    void OnCompleted(HRESULT result) override {
        m_record->completedThread = os::CurrentThreadId();
        m_record->completed = result;
        // Called after the result is stored, because the callback may shut the executor down.
        if (m_record->onCompleted) m_record->onCompleted();
    }

private:
    JobRecord* m_record;
    HRESULT m_result;
    os::Event* m_gate;
};

class ThreadCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Init()); }
    // Declared before host and so destroyed after it: a job the host still holds can write here
    // while it is deleted.
    JobRecord record;
    zk::testing::CommandHost host;
};

TEST_F(ThreadCommandTest, RunsOnItsOwnThreadAndCompletesOnInterfaceThread) {
    ASSERT_EQ(host.executor().Submit(new TestJob(&record, 42)), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.destroyed; }));
    EXPECT_NE(record.runThread.load(), record.interfaceThread);
    EXPECT_EQ(record.completedThread, record.interfaceThread);
    EXPECT_EQ(record.completed, 42);
    ASSERT_EQ(host.finished().size(), 1u);
    EXPECT_EQ(host.finished()[0].result, 42) << "the listener hears the job's own result";
}

TEST_F(ThreadCommandTest, StopRequestedBeforeRunIsSeenAtFirstCheck) {
    auto* job = new TestJob(&record, 0);
    // The job has no stop event until Execute, so the request is kept in a flag and the event then
    // starts out signalled.
    job->RequestStop();
    ASSERT_EQ(host.executor().Submit(job), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.destroyed; }));
    EXPECT_TRUE(record.sawStopAtFirstCheck);
    EXPECT_EQ(record.completed, kJobStoppedEarly);
}

TEST_F(ThreadCommandTest, UnexpectedResultReportsCommandFailed) {
    ASSERT_EQ(host.executor().Submit(new TestJob(&record, E_UNEXPECTED)), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.destroyed; }));
    EXPECT_EQ(host.failed().size(), 1u);
    EXPECT_TRUE(host.finished().empty());
    EXPECT_EQ(record.completed, 1);  // OnCompleted never ran
}

class FailingCheckJob : public TestJob {
public:
    using TestJob::TestJob;

protected:
    HRESULT Run() override {
        // The failure leaves Run without a return value; ThreadMain turns it into E_UNEXPECTED,
        // the same path as a job that returns that code.
        zk::win32::RaiseVerifyFailure("FALSE", "job", "ThreadCommand_test", 1);
    }
};

TEST_F(ThreadCommandTest, FailedCheckInsideAJobFailsThatCommandOnly) {
    ASSERT_EQ(host.executor().Submit(new FailingCheckJob(&record, 0)), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.destroyed; }));
    EXPECT_EQ(host.failed().size(), 1u);
    EXPECT_TRUE(host.finished().empty());
}

TEST_F(ThreadCommandTest, SignalStopEndsRunningJobsEarly) {
    os::Event never(true, false);
    ASSERT_EQ(host.executor().Submit(new TestJob(&record, 0, &never)), S_OK);
    // The job need not be running yet: its stop event stays set, so the wait in Run ends whether
    // the stop comes before or during it.
    host.executor().SignalStop();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.destroyed; }));
    EXPECT_EQ(record.completed, kJobStoppedEarly);
}

TEST_F(ThreadCommandTest, ShutdownWaitsForARunningJobBeforeDeletingIt) {
    os::Event never(true, false);
    ASSERT_EQ(host.executor().Submit(new TestJob(&record, 0, &never)), S_OK);
    // Makes sure Shutdown meets a thread already inside Run, not one that has yet to start.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.running.load(); }));
    host.executor().Shutdown();  // asks the job to stop, waits, then deletes
    EXPECT_TRUE(record.destroyed);
    EXPECT_TRUE(host.finished().empty());
    zk::testing::PumpReady();  // the job's posted result was dropped with it
    EXPECT_TRUE(host.finished().empty());
}

TEST_F(ThreadCommandTest, ShutdownInsideACompletionDeletesTheOtherJobsWithoutCompletion) {
    JobRecord other;
    // Whichever result comes first stops the executor; the other is never completed.
    record.onCompleted = other.onCompleted = [&] { host.executor().Shutdown(); };
    auto* first = new TestJob(&record, 5);
    auto* second = new TestJob(&other, 6);
    ASSERT_EQ(host.executor().Submit(first), S_OK);
    ASSERT_EQ(host.executor().Submit(second), S_OK);
    // Both results wait in the channel before the interface thread looks.
    ASSERT_TRUE(first->WaitForThread(10000));
    ASSERT_TRUE(second->WaitForThread(10000));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return record.destroyed && other.destroyed; }));
    zk::testing::PumpReady();
    // The dropped job's record keeps its initial 1, so exactly one comparison holds: 1 + 0 when
    // the job with result 5 was completed, 0 + 1 for the other.
    EXPECT_EQ((record.completed == 5) + (other.completed == 6), 1);
    EXPECT_EQ(host.finished().size(), 1u);
}

}  // namespace
}  // namespace ZkTorvane
