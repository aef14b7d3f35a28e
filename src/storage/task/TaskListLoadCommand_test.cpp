#include "storage/task/TaskListLoadCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/StorageTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

struct ITestBasic : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("3B7C1E95-D26A-4F04-A8E3-95C0B1F7D642");
};

class CBasic : public ITestBasic {
public:
    using Interfaces = os::InterfaceMap<ITestBasic>;
    int64_t id = 0;

protected:
    ~CBasic() = default;
};

// The callback as a script sink answers it: by the literal id the binding knows.
struct IScriptLoadInitiallyCallback : ILoadInitiallyCallback {
    static constexpr os::IID kIid = os::MakeGuid("55986EEE-45A4-44A4-8466-1C6BE5E4E1D3");
};

// The task manager and the caller, logging in one order.
class CTaskMgr : public ITaskListLoadTarget, public IScriptLoadInitiallyCallback {
public:
    using Interfaces = os::InterfaceMap<ITaskListLoadTarget, IScriptLoadInitiallyCallback>;
    bool IsLoadedInitially() override { return loaded; }
    bool IsTaskKnown(int64_t) override { return false; }
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override {
        auto basic = os::ComObject<CBasic>::Create();
        basic->id = row.taskId;
        log.push_back("status " + std::to_string(row.status));
        *ppBasic = static_cast<ITestBasic*>(basic.Detach());
        return S_OK;
    }
    void OnLoadedInitially(HRESULT result) override {
        loaded = SUCCEEDED(result);
        log.push_back("loaded " + std::to_string(result));
    }
    HRESULT ItemLoaded(os::IUnknown*, uint32_t cookie, os::IUnknown* basic) override {
        log.push_back("item #" + std::to_string(cookie) + " " +
                      std::to_string(static_cast<CBasic*>(static_cast<ITestBasic*>(basic))->id));
        if (onItem) std::exchange(onItem, nullptr)();
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        log.push_back("complete #" + std::to_string(cookie) + " " + std::to_string(result));
        return S_OK;
    }
    bool loaded = false;
    std::vector<std::string> log;
    // Run once, at the next item.
    std::function<void()> onItem;

protected:
    ~CTaskMgr() = default;
};

// More rows than the worker hands over before it waits for the reader.
constexpr int kManyRows =
    static_cast<int>(CRowBatchStream::kBatchRows * (CRowBatchStream::kMaxBatches + 2));

class TaskListLoadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(testing::Exec(m_db.db(),
                                  "INSERT INTO TaskBase(TaskId, CategoryId, Type, Status) VALUES "
                                  "(100, 1, 1, 4), (101, 1, 2, 10), (102, 1, 0, 7)"));
        m_host.SetStatementSet(&m_db.set);
        ASSERT_TRUE(m_host.Init());
        m_taskMgr = os::ComObject<CTaskMgr>::Create();
    }
    bool StoreManyRows() {
        std::string sql = "BEGIN;";
        for (int id = 1000; id < 1000 + kManyRows; ++id)
            sql += "INSERT INTO TaskBase(TaskId, Type, Status) VALUES(" + std::to_string(id) +
                   ", 1, 7);";
        return testing::Exec(m_db.db(), sql + "COMMIT;");
    }
    // 1 when nothing was queued; else the submit's answer.
    HRESULT Start(uint32_t cookie) {
        auto command = std::make_unique<CTaskListLoadCommand>();
        EXPECT_EQ(command->SetCallback(static_cast<ILoadInitiallyCallback*>(m_taskMgr.Get()),
                                       nullptr, cookie),
                  S_OK);
        if (command->QueueStatements(m_taskMgr.Get())) return 1;
        return m_host.executor().Submit(command.release());
    }
    void WaitFor(size_t completions) {
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            size_t done = 0;
            for (const auto& line : m_taskMgr->log) done += line.rfind("complete", 0) == 0;
            return done >= completions;
        }));
    }

    testing::TestDatabase m_db;
    zk::testing::CommandHost m_host;
    os::ComPtr<CTaskMgr> m_taskMgr;
};

TEST_F(TaskListLoadCommandTest, CreatesABasicPerTaskRowThenCompletes) {
    ASSERT_EQ(Start(1), S_OK);
    WaitFor(1);
    EXPECT_EQ(m_taskMgr->log,
              (std::vector<std::string>{"status 7", "item #1 100", "status 8", "item #1 101",
                                        "complete #1 0", "loaded 0"}))
        << "a stored start-pending loads stopped, seeding as succeeded; type 0 loads nothing";
}

TEST_F(TaskListLoadCommandTest, ASecondListIsAbsorbedAndCompletesAfterTheFirst) {
    ASSERT_EQ(Start(1), S_OK);
    ASSERT_EQ(Start(2), E_PENDING) << "taken over by the first";
    WaitFor(2);
    EXPECT_EQ(m_taskMgr->log,
              (std::vector<std::string>{"status 7", "item #1 100", "status 8", "item #1 101",
                                        "complete #1 0", "loaded 0", "complete #2 0", "loaded 0"}));
    ASSERT_EQ(m_host.finished().size(), 2u);
    EXPECT_EQ(m_host.finished()[1].result, S_OK);

    // Once loaded, a list command reads nothing and completes at once.
    m_taskMgr->log.clear();
    EXPECT_EQ(Start(3), 1);
    EXPECT_EQ(m_taskMgr->log, (std::vector<std::string>{"complete #3 0", "loaded 0"}));
}

// A list whose read fails is not loaded: the caller, the list it took over and
// the task manager hear the failure, and the next list reads the tasks.
TEST_F(TaskListLoadCommandTest, AFailedListIsNotLoadedAndTheNextOneReadsTheTasks) {
    ASSERT_TRUE(testing::Exec(m_db.db(), "ALTER TABLE TaskBase RENAME TO Away"));
    ASSERT_EQ(Start(1), S_OK);
    ASSERT_EQ(Start(2), E_PENDING);
    WaitFor(2);
    const std::string failed = std::to_string(E_FAIL);
    EXPECT_EQ(m_taskMgr->log,
              (std::vector<std::string>{"complete #1 " + failed, "loaded " + failed,
                                        "complete #2 " + failed, "loaded " + failed}));
    EXPECT_FALSE(m_taskMgr->loaded);

    ASSERT_TRUE(testing::Exec(m_db.db(), "ALTER TABLE Away RENAME TO TaskBase"));
    m_taskMgr->log.clear();
    ASSERT_EQ(Start(3), S_OK);
    WaitFor(1);
    EXPECT_EQ(m_taskMgr->log,
              (std::vector<std::string>{"status 7", "item #3 100", "status 8", "item #3 101",
                                        "complete #3 0", "loaded 0"}));
}

// More rows than the worker hands over before it waits for the loop: read in
// slices, every row once and in order; and a shut-down before the loop ever
// ran does not wait for it (the worker stops waiting for a loop that stalls).
TEST_F(TaskListLoadCommandTest, ManyRowsComeInOrderAndAnUnpumpedLoopHangsNothing) {
    const int rows = kManyRows;
    ASSERT_TRUE(StoreManyRows());

    ASSERT_EQ(Start(1), S_OK);
    WaitFor(1);
    std::vector<std::string> items;
    for (const auto& line : m_taskMgr->log)
        if (line.rfind("item", 0) == 0) items.push_back(line);
    ASSERT_EQ(items.size(), size_t(rows) + 2);
    for (int id = 1000; id < 1000 + rows; ++id)
        ASSERT_EQ(items[id - 1000 + 2], "item #1 " + std::to_string(id));

    m_taskMgr = os::ComObject<CTaskMgr>::Create();
    ASSERT_EQ(Start(2), S_OK);
    m_host.executor().Shutdown();
    EXPECT_FALSE(m_taskMgr->loaded);
}

// A script that shuts the kernel down from an item's callback, while the
// worker waits for it to read on, gets its shut-down back.
TEST_F(TaskListLoadCommandTest, AShutDownFromAnItemCallbackReturns) {
    ASSERT_TRUE(StoreManyRows());
    bool shut = false;
    m_taskMgr->onItem = [&] {
        m_host.executor().SignalStop();
        m_host.executor().Shutdown();
        shut = true;
    };
    ASSERT_EQ(Start(1), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return shut; }));
    zk::testing::PumpReady();
    EXPECT_FALSE(m_taskMgr->loaded);
}

}  // namespace
}  // namespace ZkTorvane
