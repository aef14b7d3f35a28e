// The engine's failure codes as the task's FailureErrorCode values, which every
// family's refresh stores. Any thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

// 0 stays 0; a file in the way (the failure code 29, or the answer -29 of a
// call that would write it) is kFailurePathTaken; no room on the disk (the
// failure code 30) is kFailureDiskFull; other codes 1 to 9999 and
// negative codes are 1; the known codes of 10000 and above have their own
// values, any other one is 14.
uint32_t MapEngineErrorCode(int32_t engineCode);

}  // namespace ZkTorvane
