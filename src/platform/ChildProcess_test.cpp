#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>

namespace os {
namespace {

TEST(ChildProcessTest, ReportsReachTheParentAndTheExitCodeIsKept) {
    ChildProcess child;
    ASSERT_TRUE(child.Start([](ChildProcess::Reporter& reporter) {
        for (int32_t i = 1; i <= 3; ++i) reporter.Write(&i, sizeof i);
        return 7;
    }));
    int32_t values[4] = {};
    EXPECT_EQ(child.Read(values, sizeof values), 3 * sizeof(int32_t));  // short: the child ended
    EXPECT_EQ(values[2], 3);
    int exitCode = 0;
    int signal = 0;
    ASSERT_TRUE(child.Wait(&exitCode, &signal));
    EXPECT_EQ(exitCode, 7);
    EXPECT_EQ(signal, 0);
    EXPECT_FALSE(child.Wait(&exitCode, &signal));  // nothing left to wait for
}

TEST(ChildProcessTest, KilledChildEndsBySignalAndItsReportsStayReadable) {
    ChildProcess child;
    ASSERT_TRUE(child.Start([](ChildProcess::Reporter& reporter) -> int {
        const int32_t ready = 1;
        reporter.Write(&ready, sizeof ready);
        for (;;) pause();
    }));
    int32_t ready = 0;
    ASSERT_EQ(child.Read(&ready, sizeof ready), sizeof ready);
    ASSERT_TRUE(child.Kill());
    int exitCode = 0;
    int signal = 0;
    ASSERT_TRUE(child.Wait(&exitCode, &signal));
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(signal, SIGKILL);
    EXPECT_EQ(child.Read(&ready, sizeof ready), 0u);
    EXPECT_FALSE(child.Kill());
}

}  // namespace
}  // namespace os
