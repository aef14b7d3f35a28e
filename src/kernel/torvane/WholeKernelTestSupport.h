// WholeKernelTest: a whole kernel in the test's folder over our engine, with a
// category side that logs into m_categoryLog. SetUp starts it as a client does
// and takes its task manager; TearDown lets go of the task manager and
// uninitialises the kernel unless the test ended it (m_kernel null).
// LoggedKernelTest adds an event log attached to it. A header
// of its own: the module's client tests share KernelTestSupport.h but not the
// kernel's code. Interface thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/bt/BtTestSupport.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/torvane/Torvane.h"
#include "platform/file/File.h"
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
        // Joins the engine's crash thread of a test that crashed it, so no
        // engine thread outlives the test unjoined.
        (void)m_engine.te_ctl_reset();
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
    // A one-file torrent written into the folder and parsed by the kernel's
    // BitTorrent helper, with the folder the kernel keeps its torrent copies in.
    struct ParsedTorrent {
        std::u16string configuration;
        std::u16string seed;
        os::ComPtr<IBtSeedFileInfo> info;
    };
    ParsedTorrent ParseSingleFileTorrent() {
        ParsedTorrent parsed{Folder() + u"bt-configuration/", Folder() + u"made.torrent", {}};
        EXPECT_TRUE(os::CreateDirectory(parsed.configuration));
        (void)m_kernel->GetTaskMgrObject()->SetBtConfigurationFilePath(parsed.configuration);
        EXPECT_TRUE(os::WriteFile(parsed.seed, MakeSingleFileTorrent()));
        os::ComPtr<IBtDownloadHelper> helper;
        EXPECT_EQ(m_kernel->GetBtDownloadHelper(helper.Put()), S_OK);
        os::ComPtr<IBtSeedFileParser> parser;
        if (!helper || helper->CreateSeedFileParser(parsed.seed.c_str(), parser.Put()) != S_OK ||
            parser->ParseAsync(nullptr, 0) != S_OK) {
            ADD_FAILURE() << "the torrent's parse did not start";
            return parsed;
        }
        EXPECT_TRUE(
            zk::testing::PumpUntil([&] { return parser->GetResult(parsed.info.Put()) == S_OK; }));
        return parsed;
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

// The whole kernel with an event log attached before the test runs: m_events
// hears every kernel event.
class LoggedKernelTest : public WholeKernelTest {
protected:
    void SetUp() override {
        WholeKernelTest::SetUp();
        if (HasFatalFailure()) return;
        m_events = os::ComObject<CEventLog>::Create();
        ASSERT_EQ(m_kernel->AttachEvent(static_cast<ITorvaneEvents*>(m_events.Get())), S_OK);
    }

    os::ComPtr<CEventLog> m_events;
};

}  // namespace ZkTorvane::testing
