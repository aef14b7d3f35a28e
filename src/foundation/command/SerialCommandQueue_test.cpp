/*
 * Checks, with a real worker thread, that an abort keeps the queue from handing out commands the
 * worker had already taken along, and that those commands are still deleted.
 */
#include "foundation/command/SerialCommandQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/command/Command.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kPlainId = os::MakeGuid("5D0C8E61-2F3B-4A77-9C15-0E6A2B4D8F13");

class PlainCommand final : public CSerialCommand {
public:
    explicit PlainCommand(int* deleted) : m_deleted(deleted) {}
    // Counts into the test's own integer, so a command the queue forgot would leave the total
    // below 3.
    ~PlainCommand() override { ++*m_deleted; }
    const os::GUID* GetTypeId() override { return &kPlainId; }
    HRESULT Execute() override { return 1; }

private:
    int* m_deleted;
};

TEST(SerialCommandQueueTest, AfterAbortTheWorkerRunsNoneOfTheCommandsItTookAlong) {
    os::Event stop(true, false);
    int deleted = 0;
    CSerialCommandQueue queue;
    ASSERT_TRUE(queue.Init(&stop));
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CCommand> command(new PlainCommand(&deleted));
        ASSERT_TRUE(queue.Push(command, 0));
    }
    std::thread worker([&] {
        queue.BindWorker();
        bool stopping = false;
        // The first command, with the two plain ones behind it taken along.
        EXPECT_NE(queue.Wait(&stopping), nullptr);
        queue.Abort();
        EXPECT_EQ(queue.FinishAndTakeNext(&stopping), nullptr);
    });
    worker.join();
    // Finishing the current command only moves it to the finished list, and the two taken along
    // stay owned by the queue, so nothing is deleted before Destroy.
    EXPECT_EQ(deleted, 0);
    queue.Destroy();
    EXPECT_EQ(deleted, 3);  // the finished one and the two taken along, once each
}

}  // namespace
}  // namespace ZkTorvane
