// What the engine library's tests share: a fresh engine, initialised as the
// kernel initialises it, and a fixture that checks what a test left behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "transfer_engine.h"
#include "transfer_engine_control.h"

namespace te_test {

// False when the reset was refused or init_u failed.
inline bool ResetInitialised() {
    if (te_ctl_reset() != 1) return false;
    const te_proxy_record config{};
    return init_u(&config) == TE_OK;
}

// A fresh initialised engine for each test; at its end nothing engine-owned is
// left, nothing was released twice, and the engine resets.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ResetInitialised()); }
    void TearDown() override {
        EXPECT_EQ(te_ctl_live_total(), 0u) << "the test left engine-owned objects behind";
        EXPECT_EQ(te_ctl_bad_release_count(), 0u);
        EXPECT_EQ(te_ctl_reset(), 1);
    }

    // A P2SP task of url saved in folder under name.
    static te_task_id NewP2spTask(const std::u16string& url = u"http://host/file.bin",
                                  const std::u16string& folder = u"/downloads",
                                  const std::u16string& name = u"file.bin",
                                  uint32_t urlCodePage = 0xFFFFFFFF) {
        te_task_id id = TE_NO_ENGINE_TASK;
        EXPECT_EQ(create_new_task_u(url.data(), uint32_t(url.size()), urlCodePage, nullptr, 0,
                                    0xFFFFFFFF, nullptr, 0, folder.data(), uint32_t(folder.size()),
                                    name.data(), uint32_t(name.size()), &id),
                  TE_OK);
        return id;
    }
};

}  // namespace te_test
