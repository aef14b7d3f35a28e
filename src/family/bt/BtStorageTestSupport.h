// Test-only fixture of the BitTorrent task against a real TaskDb.dat: a task
// of a task manager whose writes reach the file through the executor, its
// engine task in the engine stand-in. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtTestSupport.h"
#include "platform/file/File.h"
#include "storage/StorageTestSupport.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {

// A BitTorrent task of a task manager whose writes reach a real TaskDb.dat,
// refreshed from the engine stand-in.
class BtStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_control.te_ctl_set_default_pending_polls(0);
        ASSERT_TRUE(m_database.OpenVerified());
        m_host.SetStatementSet(&m_database.set);
        ASSERT_TRUE(m_host.Init());
        m_manager.sink = &m_submitter;
        m_manager.executor = &m_host.executor();
        m_services.executor = &m_host.executor();
        m_services.statementSet = &m_database.set;
        m_services.configurationFolder = m_dir.File(u"cfg");
        m_seed = m_dir.File(u"Root.torrent");
        ASSERT_TRUE(os::WriteFile(m_seed, MakeTorrent("Root", {{{"a.bin"}, 100},
                                                               {{"pad"}, 50, true},
                                                               {{"sub", "Thumbs.db"}, 10},
                                                               {{"..", "x"}, 30}})));
        m_save = m_dir.File(u"dl");
        ASSERT_TRUE(os::CreateDirectory(m_save));
        MakeBtTask(&m_task, &m_manager, &m_services, m_seed, m_save, u"Root", {0, 1});
        ASSERT_TRUE(m_task.task);
    }
    void TearDown() override {
        m_task.Unload();
        Settle();
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u) << "every engine record given back";
    }

    void Settle() {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
    }
    // Starts the task as its start request does, and runs the first refresh
    // pass, which only submits.
    void Start() {
        m_task.basic->SetStatus(TS_StartPending);
        int32_t id = NoEngineTask;
        ASSERT_TRUE(SUCCEEDED(m_task.task->StartTask(&id)));
        ASSERT_NE(m_task.task->GetEngineTask(), NoEngineTask);
        uint32_t tick = 0;
        EXPECT_EQ(m_task.task->RefreshTaskDetailStatus(0, &tick), 0);
        EXPECT_EQ(tick, 0u);
    }
    // One refresh pass: it takes the answer of the previous one.
    int Refresh(int full = 0) {
        uint32_t tick = 0;
        return m_task.task->RefreshTaskDetailStatus(full, &tick);
    }
    uint32_t Status() { return m_task.basic->GetStatusValue(); }
    int64_t Stored(const std::string& sql) {
        Settle();
        return testing::QueryInt(m_database.db(), sql);
    }

    zk::testing::EngineControl m_control;
    zk::testing::FakeClock m_clock{5000};
    zk::testing::TempDir m_dir;
    testing::TestDatabase m_database;
    zk::testing::CommandHost m_host;
    CTaskUpdateSubmitter m_submitter{&m_host.executor()};
    CFakeTaskManager m_manager;
    CFakeBtServices m_services;
    std::u16string m_seed;
    std::u16string m_save;
    BtTaskHandle m_task;
};

}  // namespace ZkTorvane
