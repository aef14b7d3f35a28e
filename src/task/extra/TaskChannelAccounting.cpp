/*
 * Divides a task's downloaded bytes among its channels and labels the block list to match.
 * ReconcileEngineFigures turns the engine's counters into capacities; Merge then fits these to the
 * engine's blocks, walks old and new blocks together, hands out the unlabelled ones and tidies the
 * list it gives back to info. What a channel may still take is its capacity less its assigned
 * count, so the capacities must be settled before blocks are attributed. BeginRun sets the base
 * from which the growth of a run is measured.
 */
#include "task/extra/TaskChannelAccounting.h"

#include <algorithm>
#include <limits>

#include "platform/DebugOutput.h"

namespace ZkTorvane {

namespace {

// Sizes above the signed maximum become that maximum; a plain cast would turn them negative.
int64_t ClampToSigned(uint64_t value) {
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::min(value, kMax));
}

int64_t AtLeastZero(int64_t value) { return value < 0 ? 0 : value; }

}  // namespace

CTaskChannelAccounting::Figures& CTaskChannelAccounting::Held() {
    if (!m_figures) m_figures = std::make_unique<Figures>();
    return *m_figures;
}

const CTaskChannelAccounting::Figures& CTaskChannelAccounting::Read() const {
    // Shared by accounts that hold no figures, so reading allocates nothing. A reference taken
    // from here does not follow a later Held(), which makes a separate object.
    static const Figures kUntouched;
    return m_figures ? *m_figures : kUntouched;
}

std::array<uint64_t, kChannelCount> CTaskChannelAccounting::Capacities() const {
    ZK_ASSERT_THREAD(m_thread);
    const std::array<TaskChannel, kChannelCount>& channels = Read().channels;
    std::array<uint64_t, kChannelCount> capacities{};
    for (uint32_t i = 0; i < kChannelCount; ++i)
        capacities[i] = static_cast<uint64_t>(AtLeastZero(channels[i].capacity));
    return capacities;
}

std::array<int64_t, kChannelCount> CTaskChannelAccounting::StoredSizes() const {
    ZK_ASSERT_THREAD(m_thread);
    const std::array<TaskChannel, kChannelCount>& channels = Read().channels;
    std::array<int64_t, kChannelCount> sizes{};
    for (uint32_t i = 0; i < kChannelCount; ++i) sizes[i] = channels[i].stored;
    return sizes;
}

void CTaskChannelAccounting::LoadChannelSizes(
    std::span<const StoredChannelSize, kChannelCount> sizes, CTaskChannelInfo* info) {
    ZK_ASSERT_THREAD(m_thread);
    const bool zero = std::all_of(sizes.begin(), sizes.end(), [](const StoredChannelSize& size) {
        return size.capacity == 0 && size.assigned == 0;
    });
    // Zero sizes leave untouched figures as they are: nothing to hold.
    if (m_figures || !zero) {
        // Once figures are held, zero sizes are written as well, or the old values would survive
        // the load. The active flags stay as they are.
        Figures& f = Held();
        for (uint32_t i = 0; i < kChannelCount; ++i) {
            TaskChannel& channel = f.channels[i];
            channel.capacity = sizes[i].capacity;
            channel.assigned = sizes[i].assigned;
            channel.stored = sizes[i].assigned;
            channel.base = sizes[i].assigned;
        }
    }
    if (info) info->RaiseSizes(Capacities());
}

void CTaskChannelAccounting::ResetStatistics(CTaskChannelInfo* info) {
    ZK_ASSERT_THREAD(m_thread);
    if (info) info->Reset();
    // Held() allocates on purpose: active 0 differs from the untouched default of 1, so this state
    // cannot be expressed by holding nothing. The total is not changed.
    for (TaskChannel& channel : Held().channels) channel = TaskChannel{0, 0, 0, 0, 0};
}

void CTaskChannelAccounting::ResetAccounting(CTaskChannelInfo* info) {
    ZK_ASSERT_THREAD(m_thread);
    // Unlike in ResetStatistics, info must not be null. Stored and base sizes survive, so later
    // growth can still be measured against them.
    info->Reset();
    for (TaskChannel& channel : Held().channels) {
        channel.capacity = 0;
        channel.assigned = 0;
        channel.active = 0;
    }
}

void CTaskChannelAccounting::BeginRun() {
    ZK_ASSERT_THREAD(m_thread);
    // Untouched figures have their bases at their stored sizes already.
    if (!m_figures) return;
    // Capacity then counts from this base: base + capacity is what the reconciling passes compare
    // with, or fold into, the stored size.
    for (TaskChannel& channel : m_figures->channels) channel.base = channel.stored;
}

bool CTaskChannelAccounting::ReconcileEngineFigures(bool isP2sp) {
    ZK_ASSERT_THREAD(m_thread);
    Figures& f = Held();
    std::array<TaskChannel, kChannelCount>& c = f.channels;
    // The counters overlap and are made disjoint in this order. With total 400 and capacities 100,
    // -, 300, 50, 0, a P2SP task's channel 2 drops to 200, then 150, and channel 1 gets 400 - 100
    // - 50 - 150 - 0 = 100. Channel 2 is reduced in place, so a second call on the same figures
    // would subtract again.
    if (isP2sp) c[2].capacity = AtLeastZero(c[2].capacity - c[0].capacity);
    c[2].capacity = AtLeastZero(c[2].capacity - c[3].capacity);
    c[1].capacity =
        AtLeastZero(f.total - c[0].capacity - c[3].capacity - c[2].capacity - c[4].capacity);
    bool changed = false;
    int64_t sum = 0;
    for (TaskChannel& channel : c) {
        // With base 100 and stored 150, a capacity of 80 reaches 180 and makes the channel active.
        // A capacity of 30 reaches just 130, so it is set to the stored growth of 50 and the
        // channel is inactive. An exact match counts as no growth.
        if (channel.capacity + channel.base > channel.stored) {
            channel.active = 1;
            changed = true;
        } else {
            channel.capacity = AtLeastZero(channel.stored - channel.base);
            channel.active = 0;
        }
        sum += channel.capacity;
    }
    // The clamps and held capacities above can add up to more than the total, which is raised here
    // and never lowered.
    f.total = std::max(f.total, sum);
    return changed;
}

void CTaskChannelAccounting::CreditCompletionRemainder(uint64_t resourceSize, bool toOrigin) {
    ZK_ASSERT_THREAD(m_thread);
    Figures& f = Held();
    int64_t explained = 0;
    for (const TaskChannel& channel : f.channels) explained += channel.capacity + channel.stored;
    const int64_t size = ClampToSigned(resourceSize);
    // Nothing is taken away when the channels explain more than the size. With 900 explained of
    // 1000, the missing 100 go to both the total and one channel.
    if (explained >= size) return;
    f.total += size - explained;
    f.channels[toOrigin ? 0 : 1].capacity += size - explained;
}

// May be negative when more is assigned than the capacity allows; callers treat that as no room.
// The channel index is not checked here.
int64_t CTaskChannelAccounting::Room(uint32_t channel) const {
    const TaskChannel& c = Read().channels[channel];
    return c.capacity - c.assigned;
}

// All or nothing: a refusal changes neither the block nor the count. A block that has a channel
// already is refused, so its bytes are not counted twice.
bool CTaskChannelAccounting::Attribute(int32_t channel, ChannelBlock* block) {
    if (channel < 0 || channel >= static_cast<int32_t>(kChannelCount)) return false;
    if (block->channel != kNoChannel) return false;
    if (ClampToSigned(block->Length()) > Room(channel)) return false;
    Held().channels[channel].assigned += ClampToSigned(block->Length());
    block->channel = channel;
    return true;
}

void CTaskChannelAccounting::Unassign(int32_t channel, uint64_t length) {
    if (channel < 0 || channel >= static_cast<int32_t>(kChannelCount)) return;
    TaskChannel& c = Held().channels[channel];
    // Too large a length is ignored rather than clamped. A count below 0 would make the next
    // ReconcileCapacities fail and the accounting be reset.
    if (c.assigned < ClampToSigned(length)) return;
    c.assigned -= ClampToSigned(length);
}

bool CTaskChannelAccounting::ReconcileCapacities(uint64_t engineBytes, bool full,
                                                 const MergeContext& context) {
    Figures& f = Held();
    const int64_t s = ClampToSigned(engineBytes);
    if (f.total == 0 && context.isRtspP2sp) f.total = f.channels[0].capacity = s;
    if (f.total == 0) return false;
    int64_t assigned = 0;
    int64_t activeCapacity = 0;
    int lastActive = -1;
    for (int i = 0; i < static_cast<int>(kChannelCount); ++i) {
        TaskChannel& channel = f.channels[i];
        if (channel.assigned < 0) return false;
        if (channel.active && !full) {
            // The run's growth goes into the stored size; the capacity keeps only
            // what grew since the sizes were last stored.
            const int64_t newStored = channel.base + channel.capacity;
            // Uses the capacity before the fold, as newStored did. With base 100, stored 150 and
            // capacity 80, the capacity becomes 30 and the stored size 180.
            channel.capacity = AtLeastZero(channel.capacity + channel.base - channel.stored);
            channel.stored = newStored;
        }
        assigned += channel.assigned;
        if (channel.active) {
            activeCapacity += channel.capacity;
            lastActive = i;
        }
    }
    // More is assigned than the engine has, so there are no new bytes to share and the capacities
    // stay. WalkBlocks later takes back the counts of kept blocks that it finds gone.
    if (assigned > s) return true;
    // The missing bytes are split in proportion to the active capacities. With 400 engine bytes,
    // 100 assigned and active capacities of 75 and 25, the 300 missing give 225 and 75 on top of
    // what each channel has assigned.
    const int64_t missing = s - assigned;
    int64_t left = missing;
    for (int i = 0; i < static_cast<int>(kChannelCount); ++i) {
        TaskChannel& channel = f.channels[i];
        if (!channel.active) {
            // Leaves no room, so new blocks cannot go to a channel that did not grow.
            channel.capacity = channel.assigned;
        } else if (i == lastActive) {
            // Takes the rest instead of a computed share, so that bytes lost to truncation are
            // still handed out.
            channel.capacity = channel.assigned + left;
            left = 0;
        } else {
            // Active channels all at capacity 0 have no proportion: their share is
            // 0 and the last active channel takes the whole rest.
            const int64_t share = activeCapacity > 0
                                      ? static_cast<int64_t>(static_cast<double>(channel.capacity) /
                                                             static_cast<double>(activeCapacity) *
                                                             static_cast<double>(missing))
                                      : 0;
            // Bounded by left, so that rounding cannot give out more than is missing.
            const int64_t taken = std::min(AtLeastZero(share), left);
            channel.capacity = channel.assigned + taken;
            left -= taken;
        }
    }
    // Bytes remain when some are missing but no channel is active to take them; Merge then resets
    // the accounting.
    return left == 0;
}

bool CTaskChannelAccounting::WalkBlocks(std::span<const TaskByteRange> engineBlocks,
                                        const std::vector<ChannelBlock>& kept,
                                        std::vector<ChannelBlock>* pOut) {
    std::vector<ChannelBlock>& out = *pOut;
    // A new block, for channel when its room holds it.
    auto addNew = [&](uint64_t begin, uint64_t end, int32_t channel) {
        if (begin >= end) return;
        ChannelBlock block{begin, end, kNoChannel};
        // The answer is ignored on purpose: a block that does not fit stays without a channel and
        // is placed by AttributeFreeBlocks.
        Attribute(channel, &block);
        out.push_back(block);
    };
    size_t nextEngine = 0;
    TaskByteRange e{};
    bool haveEngine = false;
    auto nextEngineBlock = [&] {
        haveEngine = nextEngine < engineBlocks.size();
        if (haveEngine) e = engineBlocks[nextEngine++];
    };
    size_t nextKept = 0;
    ChannelBlock k{};
    bool haveKept = false;
    auto nextKeptBlock = [&] {
        haveKept = nextKept < kept.size();
        if (haveKept) k = kept[nextKept++];
    };
    nextEngineBlock();
    nextKeptBlock();
    // Both lists must be in offset order. Each round uses up a block or cuts one at an edge of the
    // other; e and k are copies, so the inputs stay intact. For engine block 0-100 and kept block
    // 40-60, 0-40 is added as new, 40-60 is kept, and 60-100 is added as new.
    while (haveEngine && haveKept) {
        if (e.begin == k.begin && e.end == k.end) {
            out.push_back(k);
            nextKeptBlock();
            nextEngineBlock();
        } else if (e.begin < k.begin && e.end > k.begin) {
            addNew(e.begin, k.begin, k.channel);
            e.begin = k.begin;
        } else if (e.begin == k.begin && e.end > k.end) {
            out.push_back(k);
            const ChannelBlock* n = nextKept < kept.size() ? &kept[nextKept] : nullptr;
            if (n && n->begin < e.end) {
                // The gap up to the next kept block is new, and the engine block goes on from
                // there. When the kept blocks touch, the gap is empty and addNew drops it.
                addNew(k.end, n->begin, k.channel);
                e.begin = n->begin;
            } else if (n && n->begin == e.end) {
                os::DebugOutput(u"ClearBlockAndChannelInfo 2");
                return false;
            } else {
                addNew(k.end, e.end, k.channel);
                nextEngineBlock();
            }
            nextKeptBlock();
        } else if (e.end <= k.begin) {
            // The channel of the block before it, K's own when K is the first.
            addNew(e.begin, e.end, out.empty() ? k.channel : out.back().channel);
            nextEngineBlock();
        } else if (e.begin >= k.end) {
            // The engine no longer has any of this kept block, so its channel gets the room back.
            Unassign(k.channel, k.Length());
            nextKeptBlock();
        } else if (e.begin > k.begin) {
            // The front of the kept block is gone. It must be given back before k.begin moves: for
            // kept 0-100 and engine 30-100, 30 bytes return and 30-100 matches in the next round.
            Unassign(k.channel, e.begin - k.begin);
            k.begin = e.begin;
        } else {
            // Same begin, the engine block ends inside: split the kept block there.
            out.push_back({k.begin, e.end, k.channel});
            // The tail stays current, and the next engine block decides how much of it is kept.
            k.begin = e.end;
            nextEngineBlock();
        }
    }
    while (haveKept) {
        out.push_back(k);
        nextKeptBlock();
    }
    // Behind the last kept block there is no channel to continue, so the choice is left to
    // AttributeFreeBlocks.
    while (haveEngine) {
        out.push_back({e.begin, e.end, kNoChannel});
        nextEngineBlock();
    }
    return true;
}

void CTaskChannelAccounting::AttributeFreeBlocks(const std::vector<ChannelBlock>& blocks,
                                                 std::vector<ChannelBlock>* pOut) {
    std::vector<ChannelBlock>& out = *pOut;
    for (size_t i = 0; i < blocks.size(); ++i) {
        ChannelBlock block = blocks[i];
        if (block.channel != kNoChannel) {
            out.push_back(block);
            continue;
        }
        if (block.Length() == 0) continue;
        // Touching free blocks are joined first, so that they are placed as one. This moves i
        // forward, and the test for the last block below relies on that.
        while (i + 1 < blocks.size() && blocks[i + 1].channel == kNoChannel &&
               blocks[i + 1].begin == block.end) {
            block.end = blocks[++i].end;
        }
        if (i + 1 < blocks.size()) {
            for (int32_t c = 0; c < static_cast<int32_t>(kChannelCount); ++c) {
                if (Attribute(c, &block)) break;
            }
        }
        // No channel holds it whole (and the last block always): spread it.
        for (int32_t c = 0; c < static_cast<int32_t>(kChannelCount) && block.channel == kNoChannel;
             ++c) {
            // With rooms of 30, 0, 50, 0 and 0, a block 0-100 becomes 0-30 for channel 0 and 30-80
            // for channel 2, while 80-100 stays without a channel.
            const int64_t room = Room(c);
            if (room <= 0) continue;
            if (ClampToSigned(block.Length()) <= room) {
                Attribute(c, &block);
                break;
            }
            ChannelBlock part{block.begin, block.begin + static_cast<uint64_t>(room), kNoChannel};
            Attribute(c, &part);
            out.push_back(part);
            block.begin = part.end;
        }
        // Never empty: a part is cut off only where the block is longer than the room.
        out.push_back(block);
    }
}

// Works on the list alone: an absorbed block takes its neighbour's channel, but the assigned
// counts are not moved with it.
void CTaskChannelAccounting::Tidy(uint64_t resourceSize, std::vector<ChannelBlock>* pBlocks) {
    std::vector<ChannelBlock>& blocks = *pBlocks;
    // Both passes compact in place: the written part never overtakes the read one.
    size_t kept = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (kept > 0 && blocks[kept - 1].channel == blocks[i].channel &&
            blocks[kept - 1].end == blocks[i].begin) {
            blocks[kept - 1].end = blocks[i].end;
        } else {
            blocks[kept++] = blocks[i];
        }
    }
    blocks.resize(kept);

    // For a resource of 48,000,000 bytes, blocks of up to 10,000 are absorbed. Below 4800 bytes
    // the limit is 0.
    const uint64_t small = resourceSize / 4800;
    kept = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A copy, because the slot may be overwritten as the list is compacted.
        const ChannelBlock block = blocks[i];
        ChannelBlock* next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        ChannelBlock* prev = kept > 0 ? &blocks[kept - 1] : nullptr;
        const bool between = prev && next && prev->end == block.begin && block.end == next->begin &&
                             prev->channel != block.channel && next->channel != block.channel;
        if (between && block.Length() <= small) {
            // The longer neighbour takes the block, the next one on a tie. Growing next changes an
            // entry not yet read, so the following round sees its new begin.
            if (prev->Length() > next->Length()) {
                prev->end = block.end;
            } else {
                next->begin = block.begin;
            }
        } else if (prev && prev->channel == block.channel && prev->end == block.begin) {
            // Channels 0, 1, 0 with lengths 500, 5 and 300 end up here as one block of 805.
            prev->end = block.end;  // joined after an absorption
        } else {
            blocks[kept++] = block;
        }
    }
    blocks.resize(kept);
}

int CTaskChannelAccounting::Merge(std::span<const TaskByteRange> engineBlocks, bool full,
                                  uint32_t tick, const MergeContext& context,
                                  CTaskChannelInfo* info, uint32_t* pMask) {
    ZK_ASSERT_THREAD(m_thread);
    if (engineBlocks.empty()) return 0;
    Figures& f = Held();
    // Completion without a total: the figures are rebuilt from the stored sizes if any channel has
    // assigned bytes, otherwise channel 0 is credited with the whole resource. Without this,
    // ReconcileCapacities would fail on the zero total.
    if (full && f.total == 0) {
        const bool anyAssigned = std::any_of(f.channels.begin(), f.channels.end(),
                                             [](const TaskChannel& c) { return c.assigned != 0; });
        if (anyAssigned) {
            for (TaskChannel& channel : f.channels) {
                channel.capacity = channel.stored;
                f.total += channel.stored;
                channel.active = channel.stored != 0 ? 1 : 0;
            }
        } else {
            f.total = f.channels[0].capacity = ClampToSigned(context.resourceSize);
            f.channels[0].assigned = 0;
        }
    }
    // Must come before ReconcileCapacities, which replaces the measured capacities with assigned
    // counts plus shares.
    info->SampleCapacities(Capacities(), tick);

    uint64_t engineBytes = 0;
    for (const TaskByteRange& block : engineBlocks) engineBytes += block.end - block.begin;
    if (!ReconcileCapacities(engineBytes, full, context)) {
        os::DebugOutput(u"ClearBlockAndChannelInfo 1");
        ResetAccounting(info);
        return 1;
    }

    const uint32_t grown = info->RaiseSizes(Capacities());
    // When no size grew, the kept blocks stay as they are, though the capacities have been
    // reconciled already.
    if (grown == 0) return 0;
    *pMask |= grown | kChannelMaskBlocks;

    std::vector<ChannelBlock> walked;
    walked.reserve(info->Blocks().size() + engineBlocks.size());
    if (!WalkBlocks(engineBlocks, info->Blocks(), &walked)) {
        // The walk may have changed assigned counts before it failed; the reset sets them to 0
        // along with the capacities.
        ResetAccounting(info);
        return 1;
    }
    std::vector<ChannelBlock> attributed;
    attributed.reserve(walked.size() + kChannelCount);
    // Runs after the walk, which has returned the room of vanished blocks, and before Tidy, which
    // compares channels.
    AttributeFreeBlocks(walked, &attributed);
    Tidy(context.resourceSize, &attributed);
    info->SetBlocks(std::move(attributed));
    return 1;
}

}  // namespace ZkTorvane
