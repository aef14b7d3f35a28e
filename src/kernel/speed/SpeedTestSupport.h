// The speed room's test fixture: a fresh engine whose call log the tests read, on
// the fake tick, which each test starts at its parameter (far from or just before
// the u32 tick's wrap). At its end nothing engine-owned is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "testing/EngineControl.h"
#include "testing/FakeClock.h"

namespace ZkTorvane::testing {

// Starts of the fake tick: far from the wrap, and 1000 ms before it.
inline constexpr uint64_t kFarFromWrap = 1000;
inline constexpr uint64_t kBeforeWrap = 0xFFFFFFFFull - 999;

class EngineLogTest : public ::testing::TestWithParam<uint64_t> {
protected:
    void SetUp() override {
        m_clock.emplace(GetParam());
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
    }
    void TearDown() override {
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u) << "the test left engine-owned objects";
        m_clock.reset();
    }

    // The arguments of the function's last call as the engine logged them ("" when
    // never called).
    std::string LastCall(const char* function) {
        char buffer[256] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
    void Advance(uint32_t ms) { m_clock->Advance(ms); }
    uint32_t Now() const { return m_clock->Now(); }

    zk::testing::EngineControl m_control;
    std::optional<zk::testing::FakeClock> m_clock;
};

}  // namespace ZkTorvane::testing
