/*
 * Holds one plain counter for each record kind and derives the totals and the memory estimate from
 * them on request.
 */
#include "task/record/LiveRecordCounters.h"

#include <cassert>

namespace ZkTorvane {
namespace {

// Must match the number of LiveRecordKind values, which index the array directly.
constexpr uint32_t kKindCount = 6;

uint32_t s_counts[kKindCount];

uint32_t Count(LiveRecordKind kind) { return s_counts[static_cast<uint32_t>(kind)]; }

}  // namespace

namespace detail {
void CountLiveRecord(LiveRecordKind kind, int32_t delta) {
    uint32_t& count = s_counts[static_cast<uint32_t>(kind)];
    assert((delta > 0 || count > 0) && "a record counted out that was never counted in");
    // A delta of -1 becomes 0xFFFFFFFF, and the unsigned addition wraps around to one less.
    count += static_cast<uint32_t>(delta);
}
}  // namespace detail

uint32_t GetTaskRecordCount() {
    return Count(LiveRecordKind::P2spTask) + Count(LiveRecordKind::BtTask) +
           Count(LiveRecordKind::EmuleTask);
}

uint32_t GetTaskExtraRecordCount() {
    return Count(LiveRecordKind::P2spTaskExtra) + Count(LiveRecordKind::BtTaskExtra) +
           Count(LiveRecordKind::EmuleTaskExtra);
}

// The 64-bit constant widens the product: 4,000 tasks give 12,288,000 bytes.
uint64_t EstimateTaskRecordMemory() { return GetTaskRecordCount() * kBytesPerLoadedTask; }

}  // namespace ZkTorvane
