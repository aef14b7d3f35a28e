// The VIP resource status a file operator keeps from the engine's answers: the
// engine's state 0 and 1 pass through, state 2 is 2 with resources or 3 without
// any, anything else is "no status". The resource count is outside data and sizes
// the room of the next list query, so it is kept at most kMaxVipResourceCount.
#pragma once

#include <cstdint>

namespace ZkTorvane {

constexpr uint32_t kNoVipStatus = 0xFFFFFFFF;
constexpr uint32_t kVipStatusWithResources = 2;
constexpr uint32_t kVipStatusWithoutResources = 3;
constexpr uint32_t kMaxVipResourceCount = 1024;
// The VIP resource count of a new operator.
constexpr uint32_t kInitialVipResourceCount = 10;

constexpr uint32_t VipStatusFromEngine(uint32_t state, uint32_t count) {
    if (state == 0 || state == 1) return state;
    if (state == 2) return count ? kVipStatusWithResources : kVipStatusWithoutResources;
    return kNoVipStatus;
}

// The status carries a list of the engine's accelerating servers (possibly empty).
constexpr bool VipStatusHasList(uint32_t status) {
    return status == kVipStatusWithResources || status == kVipStatusWithoutResources;
}

}  // namespace ZkTorvane
