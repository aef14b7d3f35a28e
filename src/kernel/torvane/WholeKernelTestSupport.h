// WholeKernelTest: a whole kernel in the test's folder over our engine, with a
// category side that logs into m_categoryLog. SetUp starts it as a client does
// and takes its task manager; TearDown lets go of the task manager and
// uninitialises the kernel unless the test ended it (m_kernel null). A header
// of its own: the module's client tests share KernelTestSupport.h but not the
// kernel's code. Interface thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/torvane/Torvane.h"
#include "task/model/Task.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane::testing {

class WholeKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.Load());
        ASSERT_EQ(m_engine.te_ctl_reset(), 1);
        std::vector<std::string>* categoryLog = &m_categoryLog;
        m_kernel = os::ComObject<CTorvane>::Create(
            [categoryLog](os::IUnknown* outer, ITorvaneCategoryOwner*) {
                return std::make_unique<CFakeCategoryMgr>(outer, categoryLog, S_OK);
            });
        auto caller = os::ComObject<CCaller>::Create();
        caller->log = &m_categoryLog;
        ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
        ASSERT_EQ(m_kernel->InitializeAsync(0, caller.Get(), 0), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_kernel->IsAsyncInitialized(); }));
        ASSERT_EQ(m_kernel->GetTaskMgr(m_taskMgr.Put()), S_OK);
    }
    void TearDown() override {
        m_taskMgr = nullptr;
        if (m_kernel) (void)m_kernel->Uninitialize();
    }

    std::u16string Folder() const { return m_dir.path() + u"/"; }
    // A new P2SP task named name in the folder, not committed.
    os::ComPtr<ITask> NewP2sp(const std::u16string& name) {
        os::ComPtr<IP2spTask> p2sp;
        EXPECT_EQ(m_taskMgr->CreateP2spTask(u"http://host.example/file.bin", nullptr,
                                            Folder().c_str(), name.c_str(), u"", p2sp.Put()),
                  S_OK);
        os::ComPtr<ITask> task;
        EXPECT_EQ(p2sp.As(&task), S_OK);
        return task;
    }
    // Pumps until the kernel has nothing left to do.
    void WaitIdle() {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return m_kernel->IsBusy() == S_FALSE; }));
    }

    zk::testing::EngineControl m_engine;
    zk::testing::TempDir m_dir;
    std::vector<std::string> m_categoryLog;
    os::ComPtr<CTorvane> m_kernel;
    os::ComPtr<ITaskMgr> m_taskMgr;
};

}  // namespace ZkTorvane::testing
