/*
 * Exercises ChildProcess and RunKilled with real processes: forked lambdas that report through the
 * pipe, and shell commands whose output goes to a temporary file. The lambdas either exit with a
 * known code or pause forever, so each test can tell an ordinary end from a SIGKILL.
 */
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace os {
namespace {

TEST(ChildProcessTest, ReportsReachTheParentAndTheExitCodeIsKept) {
    ChildProcess child;
    ASSERT_TRUE(child.Start([](ChildProcess::Reporter& reporter) {
        for (int32_t i = 1; i <= 3; ++i) reporter.Write(&i, sizeof i);
        return 7;
    }));
    // Room for four values while the child sends three, so Read gets 12 of 16 bytes and has to run
    // on to the end of the pipe.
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
    // Waiting for the report makes sure the child is inside its body before it is killed.
    ASSERT_EQ(child.Read(&ready, sizeof ready), sizeof ready);
    ASSERT_TRUE(child.Kill());
    int exitCode = 0;
    int signal = 0;
    ASSERT_TRUE(child.Wait(&exitCode, &signal));
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(signal, SIGKILL);
    // The only report was consumed above and the writer is gone, so this meets the end of the pipe
    // and does not block.
    EXPECT_EQ(child.Read(&ready, sizeof ready), 0u);
    EXPECT_FALSE(child.Kill());
}

TEST(ChildProcessTest, KilledRunCollectsEveryReportAndTellsAnEarlyEndFromTheKill) {
    // Reports 1..3, then loops until killed or exits with 5.
    auto writer = [](bool exits) {
        return [exits](ChildProcess::Reporter& reporter) -> int {
            for (int64_t i = 1; i <= 3; ++i) reporter.Write(&i, sizeof i);
            if (exits) return 5;
            for (;;) pause();
        };
    };
    for (const bool exits : {false, true}) {
        SCOPED_TRACE(exits);
        std::vector<int64_t> reported;
        const KilledRun run =
            RunKilled(writer(exits), {1, 20}, [&](int64_t value) { reported.push_back(value); });
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.killed, !exits);
        EXPECT_EQ(run.exitCode, exits ? 5 : -1);
        EXPECT_EQ(run.signal, exits ? 0 : SIGKILL);
        // Those after the kill moment were still in the pipe.
        EXPECT_EQ(reported, (std::vector<int64_t>{1, 2, 3}));
    }
    // A child that ends before its reports-th report is no kill either.
    const KilledRun early = RunKilled(writer(true), {10, 0}, [](int64_t) {});
    // Ten reports were asked for and three sent: the fourth read comes up short, which ends the
    // loop without a delay.
    EXPECT_FALSE(early.killed);
    EXPECT_EQ(early.exitCode, 5);
}

TEST(ChildProcessTest, AProgramWritesItsOutputToTheFileAndIsWaitedForOrKilled) {
    // The process id in the name keeps test processes running at the same time off each other's
    // file.
    const std::string output = (std::filesystem::temp_directory_path() /
                                ("zk_child_" + std::to_string(::getpid()) + ".out"))
                                   .string();
    ChildProcess child;
    ASSERT_TRUE(child.StartProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, output));
    EXPECT_FALSE(child.StartProgram("/bin/sh", {"-c", "exit 0"}, output));  // one at a time
    int exitCode = 0;
    int signal = 0;
    ASSERT_TRUE(child.Wait(&exitCode, &signal));
    EXPECT_EQ(exitCode, 3);
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    // Both lines in order show that stderr shares stdout's file offset.
    EXPECT_EQ(text.str(), "out\nerr\n");

    // The same object starts again because Wait has collected the first child. exec puts sleep in
    // the shell's own process, so the kill hits it directly.
    ASSERT_TRUE(child.StartProgram("/bin/sh", {"-c", "exec sleep 30"}, output));
    EXPECT_FALSE(child.HasEnded(&exitCode, &signal));
    ASSERT_TRUE(child.Kill());
    ASSERT_TRUE(child.Wait(&exitCode, &signal));
    EXPECT_EQ(signal, SIGKILL);
    EXPECT_FALSE(child.HasEnded(&exitCode, &signal));  // nothing left to wait for

    // No child is left at this point, so the refusal comes from the path and not from the
    // one-at-a-time rule.
    EXPECT_FALSE(child.StartProgram("/nonexistent/program", {}, output));
    std::filesystem::remove(output);
}

}  // namespace
}  // namespace os
