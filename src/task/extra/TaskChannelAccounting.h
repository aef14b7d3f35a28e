// CTaskChannelAccounting: the extra's account of where a task's bytes came from.
// Per channel it keeps the bytes the channel is credited with (capacity), the
// bytes of the blocks attributed to it (assigned), the size as stored and the
// stored size when the engine run began (base). A merge reconciles the engine's
// downloaded blocks with the kept ones (the channel information's working list)
// and attributes the new bytes to channels within their capacity. Interface
// thread; embedded in the task extra. The figures are allocated with their
// first change: an idle task's (every channel as TaskChannel{}, total 0) hold none.
//
// All values are signed 64-bit: differences of the engine's figures may go
// below 0, and are clamped at 0 where they do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/model/TaskExtraInterfaces.h"

namespace ZkTorvane {

struct TaskChannel {
    int64_t capacity = 0;
    int64_t assigned = 0;
    int64_t stored = 0;
    int64_t base = 0;
    uint32_t active = 1;
};

// One channel's stored {capacity, assigned} pair of the block information.
struct StoredChannelSize {
    int64_t capacity = 0;
    int64_t assigned = 0;
};

class CTaskChannelAccounting {
public:
    // What a merge needs to know of its task.
    struct MergeContext {
        uint64_t resourceSize = 0;
        // A P2SP task whose URL begins with "rtsp://": its first merge takes the
        // engine's block total as the total.
        bool isRtspP2sp = false;
    };

    CTaskChannelAccounting() = default;
    CTaskChannelAccounting(const CTaskChannelAccounting&) = delete;
    CTaskChannelAccounting& operator=(const CTaskChannelAccounting&) = delete;

    // Each pair becomes the channel's capacity and assigned count, its assigned
    // count also the stored and the base size; then info's sizes are raised to
    // the capacities. Interface thread.
    void LoadChannelSizes(std::span<const StoredChannelSize, kChannelCount> sizes,
                          CTaskChannelInfo* info);
    // Every value of every channel 0 (active flags too), and info reset.
    // Interface thread.
    void ResetStatistics(CTaskChannelInfo* info);
    // A new engine run: the base sizes become the stored sizes. Interface thread.
    void BeginRun();
    // The engine's figures read into the capacities and the total: for a P2SP
    // task the P2S capacity loses the origin's bytes, then every task's P2S
    // capacity loses the offline bytes and the P2P capacity takes what the others
    // do not explain (clamped at 0). Then each channel that grew past its stored
    // size is active, any other one is held at its stored growth and inactive,
    // and the total is raised to the sum of the capacities. Answers true when a
    // channel grew. Interface thread.
    bool ReconcileEngineFigures(bool isP2sp);
    // Completion: when the capacities and stored sizes explain fewer bytes than
    // resourceSize, the rest goes to the total and to channel 0 (toOrigin) or 1.
    // Interface thread.
    void CreditCompletionRemainder(uint64_t resourceSize, bool toOrigin);

    // Merges the engine's downloaded blocks (offset order, no overlaps) into
    // info's kept blocks and attributes the new bytes; full merges the complete
    // ranges at completion and does not fold the run into the stored sizes.
    // Answers 1 when the kept blocks were rebuilt or the accounting was reset
    // after an inconsistency ("ClearBlockAndChannelInfo 1" / "2" on the debug
    // output), 0 when nothing was merged. Sets the changed bits in *pMask.
    // Interface thread.
    int Merge(std::span<const TaskByteRange> engineBlocks, bool full, uint32_t tick,
              const MergeContext& context, CTaskChannelInfo* info, uint32_t* pMask);

    std::array<TaskChannel, kChannelCount>& Channels() { return Held().channels; }
    const std::array<TaskChannel, kChannelCount>& Channels() const { return Read().channels; }
    int64_t Total() const { return Read().total; }
    void SetTotal(int64_t total) { Held().total = total; }
    // The capacities clamped at 0, as info's samplers and sizes take them.
    std::array<uint64_t, kChannelCount> Capacities() const;
    // The stored sizes of channels 0 to 4.
    std::array<int64_t, kChannelCount> StoredSizes() const;

private:
    struct Figures {
        std::array<TaskChannel, kChannelCount> channels;
        int64_t total = 0;
    };

    // The figures, made untouched when missing.
    Figures& Held();
    // The figures, or the untouched ones while none are held.
    const Figures& Read() const;
    // Info reset, every capacity, assigned count and active flag 0 (the total and
    // the stored sizes stay).
    void ResetAccounting(CTaskChannelInfo* info);
    // The merge's reconciling pass: the capacities made to explain the engine's
    // bytes; false when there is no total to reconcile against.
    bool ReconcileCapacities(uint64_t engineBytes, bool full, const MergeContext& context);
    // Walks the engine blocks and the kept blocks together into *pOut (each pass
    // writes a new list: linear, whatever the number of new blocks). False after
    // an inconsistency.
    bool WalkBlocks(std::span<const TaskByteRange> engineBlocks,
                    const std::vector<ChannelBlock>& kept, std::vector<ChannelBlock>* pOut);
    // Attributes the blocks without a channel.
    void AttributeFreeBlocks(const std::vector<ChannelBlock>& blocks,
                             std::vector<ChannelBlock>* pOut);
    // Joins same-channel neighbours and absorbs small blocks between others, in place.
    static void Tidy(uint64_t resourceSize, std::vector<ChannelBlock>* pBlocks);
    // Gives block to channel when its room holds it; false otherwise.
    bool Attribute(int32_t channel, ChannelBlock* block);
    // Takes length back from channel (nothing for no channel or too little).
    void Unassign(int32_t channel, uint64_t length);
    int64_t Room(uint32_t channel) const;

    std::unique_ptr<Figures> m_figures;
    [[no_unique_address]] os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
