// Process-wide counts of the family records alive, which the task manager uses
// to estimate its memory. A family record embeds one CLiveRecordMark of its kind
// ([[no_unique_address]]: it takes no room): its constructors count the record
// in and its destructor counts it out.
// Interface thread (the records live there).
#pragma once

#include <cstdint>

namespace ZkTorvane {

enum class LiveRecordKind : uint32_t {
    P2spTask,
    BtTask,
    EmuleTask,
    P2spTaskExtra,
    BtTaskExtra,
    EmuleTaskExtra,
};

namespace detail {
void CountLiveRecord(LiveRecordKind kind, int32_t delta);
}  // namespace detail

template <LiveRecordKind kKind>
class CLiveRecordMark {
public:
    CLiveRecordMark() { detail::CountLiveRecord(kKind, 1); }
    // A copied record is one more record; assigning records changes no count.
    CLiveRecordMark(const CLiveRecordMark&) : CLiveRecordMark() {}
    CLiveRecordMark& operator=(const CLiveRecordMark&) { return *this; }
    ~CLiveRecordMark() { detail::CountLiveRecord(kKind, -1); }
};

// P2SP + BitTorrent + eD2k task records.
uint32_t GetTaskRecordCount();
// P2SP + BitTorrent + eD2k extra records.
uint32_t GetTaskExtraRecordCount();
// What a loaded P2SP task holds, measured through torvane-host: the heap of a
// host that created and holds 4,000 tasks, less that of one holding 2,000, per
// task (3.1 KB: its record, task object, extra, resources, names and basic).
inline constexpr uint64_t kBytesPerLoadedTask = 3072;
// GetTaskRecordCount() * kBytesPerLoadedTask.
uint64_t EstimateTaskRecordMemory();

}  // namespace ZkTorvane
