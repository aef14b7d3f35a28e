// Test-only: an eD2k task of the fake task manager over the real engine, with a
// command executor, a fake tick and a temporary save folder; the engine's
// scripted eD2k records. Header-only, so it stays out of the family library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "family/emule/EmuleTaskImporter.h"
#include "family/emule/EmuleTaskStatusDetail.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "task/TaskCoreTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane::testing {

// A link the engine parses: a.avi, 10000 bytes.
inline constexpr char16_t kEmuleLink[] =
    u"ed2k://|file|a.avi|10000|00112233445566778899AABBCCDDEEFF|/";

class EmuleTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        m_manager.executor = &m_host.executor();
    }
    void TearDown() override {
        for (CTaskBasic* basic : m_basics) {
            // An engine task holds its task: the keeper never unloads one that has it.
            if (CTaskT* task = basic->GetTaskObject()) task->DestroyEngineTask();
            UnlinkEmuleTask(basic);
        }
        m_basics.clear();
        m_held.clear();
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u) << "a handle leaked";
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_EMULE_INFO), 0u) << "a record leaked";
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u);
    }

    // A new task saving into the temporary folder; the fixture unlinks it.
    CEmuleTask* NewTask(const char16_t* link = kEmuleLink, const char16_t* name = u"a.avi") {
        EmuleTaskCreation args;
        args.link = link;
        args.name = name;
        args.savePath = m_folder.c_str();
        os::ComPtr<ITask> task;
        EXPECT_EQ(CreateNewEmuleTask(&m_manager, args, task.Put()), S_OK);
        return Adopt(std::move(task));
    }
    CEmuleTask* Adopt(os::ComPtr<ITask> task) {
        if (!task) return nullptr;
        auto* emule = static_cast<CEmuleTask*>(static_cast<CTaskT*>(task.Get()));
        m_basics.push_back(emule->GetTaskBasic());
        m_held.push_back(std::move(task));
        return emule;
    }
    // An importer's result with this link and data file.
    static os::ComPtr<IEmuleTaskImporterResult> ImportResult(const char16_t* link,
                                                             const std::u16string& dataFile) {
        os::ComPtr<CEmuleTaskImporterResult> result =
            os::ComObject<CEmuleTaskImporterResult>::Create(dataFile);
        result->Assign({link, dataFile});
        return os::ComPtr<IEmuleTaskImporterResult>(result.Get());
    }
    // Creates and starts the engine task; answers its id.
    int32_t Start(CEmuleTask* task) {
        int32_t id = NoEngineTask;
        (void)task->StartTask(&id);
        return task->GetEngineTask();
    }
    // One refresh pass at the fake tick, the engine's records carrying it.
    int Refresh(CEmuleTask* task, int full = 0) {
        m_clock.Advance(1000);
        m_control.te_ctl_set_engine_tick(m_clock.Now());
        uint32_t tick = 0;
        return task->RefreshTaskDetailStatus(full, &tick);
    }
    std::string LastCall(const char* function) {
        char buffer[2048] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
    std::u16string Path(const std::u16string& name) const { return m_folder + name; }
    bool Exists(const std::u16string& name) const { return os::FileExists(Path(name)); }
    void Touch(const std::u16string& name) { ASSERT_TRUE(os::WriteFile(Path(name), "data")); }
    zk::testing::FakeClock m_clock{5000};
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    zk::testing::TempDir m_dir;
    std::u16string m_folder = m_dir.path() + u"/";
    CFakeTaskManager m_manager;
    std::vector<CTaskBasic*> m_basics;
    std::vector<os::ComPtr<ITask>> m_held;
};

}  // namespace ZkTorvane::testing
