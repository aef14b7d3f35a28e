// The engine task the resource tests add sources to. Header-only test helper.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/EngineControl.h"

namespace ZkTorvane {

// Gives each test a reset engine with one P2SP task, and fails it when engine handles were leaked
// or wrongly released. The control must be loaded before the reset, and the task made after it.
class EngineTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_task = m_control.NewP2spTask(u"http://host/a.bin", u"/d/", u"a.bin", 936);
        ASSERT_NE(m_task, TE_NO_ENGINE_TASK);
    }
    void TearDown() override {
        // Locals of the test body are destroyed before this runs, so handles held by their tables
        // and resources must already be back.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u);
    }
    static const EngineFunctionTable& Engine() { return CDownloadInterface::Functions(); }
    // submit_add_server_resource_ex_u_opt of url with resource type 8, file 0.
    int32_t SubmitServer(const std::u16string& url, te_handle* handle) {
        return Engine().submit_add_server_resource_ex_u_opt(
            m_task, url.data(), uint32_t(url.size()), nullptr, 0, nullptr, 0, 0, 8, handle);
    }
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }

    zk::testing::EngineControl m_control;
    te_task_id m_task = NoEngineTask;
};

}  // namespace ZkTorvane
