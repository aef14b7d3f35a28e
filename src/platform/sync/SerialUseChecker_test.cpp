/*
 * Checks, in debug builds only, that scopes nest and take turns across threads, and that an
 * overlap aborts.
 */
#include "platform/sync/SerialUseChecker.h"

#include <gtest/gtest.h>

#include <thread>

namespace os {
namespace {

#ifndef NDEBUG
TEST(SerialUseCheckerTest, ThreadsMayTakeTurnsAndNest) {
    SerialUseChecker checker;
    {
        SerialUseChecker::Scope outer(checker);
        SerialUseChecker::Scope inner(checker);
    }
    // The depth went 1, 2, 1, 0 above, which cleared the user for this thread.
    std::thread([&] { SerialUseChecker::Scope turn(checker); }).join();
    SerialUseChecker::Scope again(checker);
}

TEST(SerialUseCheckerTest, TwoThreadsAtOnceAssert) {
    // held outlives the join, so clash is sure to meet another thread's id.
    EXPECT_DEATH(
        {
            SerialUseChecker checker;
            SerialUseChecker::Scope held(checker);
            std::thread([&] { SerialUseChecker::Scope clash(checker); }).join();
        },
        "");
}
#endif

}  // namespace
}  // namespace os
