#include "task/basic/TaskStatusTransitions.h"

#include <gtest/gtest.h>

#include <string>

#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {
namespace {

TEST(TaskStatusTransitionsTest, TheMachineMovesOnlyAlongItsTable) {
    struct Case {
        uint32_t from, to;
        bool allowed;
    } cases[] = {
        // Starts, held back or not, and a waiting task's turn.
        {TS_StandBy, TS_StartPending, true},
        {TS_Stopped, TS_StartWaiting, true},
        {TS_StartWaiting, TS_StartPending, true},
        {TS_StartPending, TS_StartWaiting, true},  // its load brought no extra
        // The engine's state, a stop, an engine crash.
        {TS_StartPending, TS_Started, true},
        {TS_Started, TS_StopPending, true},
        {TS_StopPending, TS_Stopped, true},
        {TS_StandBy, TS_Stopped, true},      // a stop without an engine task
        {TS_StopPending, TS_Unknown, true},  // an engine state the refresh does not know
        {TS_Started, TS_StartWaiting, true},
        {TS_Seeding, TS_Succeeded, true},
        {TS_Succeeded, TS_Started, true},  // a decode due after the download
        {TS_Failed, TS_Succeeded, true},   // a start of a complete task
        {TS_Stopped, TS_Stopped, true},
        // Never through the machine, and never from an idle status to a
        // running one without a start.
        {TS_Started, TS_StandBy, false},
        {TS_Failed, TS_Unknown, false},
        {TS_Stopped, TS_Started, false},
        {TS_Failed, TS_StopPending, false},
        {TS_StandBy, TS_Seeding, false},
        {TS_StopPending, TS_StartPending, false},
        {TS_Stopped, TS_Unknown, false},
        {TS_Seeding, 11, false},
        {11, TS_Stopped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        EXPECT_EQ(IsStatusTransition(c.from, c.to), c.allowed);
    }
}

}  // namespace
}  // namespace ZkTorvane
