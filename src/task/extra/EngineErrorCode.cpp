/*
 * Translates an engine failure code into the task's own code, testing the special codes first,
 * then the range below 10000 and last a table of known codes.
 */
#include "task/extra/EngineErrorCode.h"

#include "task/model/TaskExtraCore.h"
#include "transfer_engine.h"

namespace ZkTorvane {

uint32_t MapEngineErrorCode(int32_t engineCode) {
    if (engineCode == 0) return 0;
    if (engineCode == int32_t(TE_FAILURE_PATH_TAKEN) || engineCode == TE_ERROR_PATH_TAKEN)
        return kFailurePathTaken;
    if (engineCode == int32_t(TE_FAILURE_DISK_FULL)) return kFailureDiskFull;
    // Has to follow the two special tests, since 29 and 30 lie in this range too and would
    // otherwise become 1. Negative codes such as -30 end here as well.
    if (engineCode < 10000) return 1;
    struct Entry {
        int32_t engine;
        uint32_t task;
    };
    static constexpr Entry kMap[] = {
        {10000, 5},  {10001, 2},  {10002, 3},  {10003, 10}, {10004, 11}, {10005, 9},
        {10007, 7},  {10008, 6},  {10009, 8},  {10010, 12}, {10011, 13}, {10012, 4},
        {10016, 17}, {10018, 21}, {20003, 18}, {20004, 20}, {20005, 19},
    };
    for (const Entry& entry : kMap) {
        if (entry.engine == engineCode) return entry.task;
    }
    return 14;
}

}  // namespace ZkTorvane
