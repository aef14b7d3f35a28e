#include "foundation/command/CommandMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

#include "foundation/command/Command.h"

namespace ZkTorvane {
namespace {

bool LineAligned(const void* block) {
    return reinterpret_cast<uintptr_t>(block) % CCommandBlockCache::kBlockAlignment == 0;
}

TEST(CommandBlockCacheTest, AFreedBlockServesTheNextRequestOfItsSizeClassOnly) {
    CCommandBlockCache cache(4096, 4096);
    void* block = cache.Allocate(136);
    ASSERT_TRUE(LineAligned(block));
    cache.Free(block, 136);
    EXPECT_EQ(cache.KeptBytes(), 192u);  // three whole lines
    void* other = cache.Allocate(200);   // the next class: a block of its own
    EXPECT_NE(other, block);
    EXPECT_EQ(cache.Allocate(129), block);  // same class as 136
    EXPECT_EQ(cache.KeptBytes(), 0u);
    cache.Free(block, 136);
    cache.Free(other, 200);
}

// A burst of five one-line blocks, freed and made again: what comes back to the
// cache serves the next burst, as far as its bounds let it keep.
TEST(CommandBlockCacheTest, KeepsWhatItsAllocationsHadOutWithinItsBounds) {
    struct Case {
        size_t least, most, kept;
    } cases[] = {
        {128, 4096, 320},  // the whole burst, above the floor
        {128, 256, 256},   // up to the ceiling
        {512, 512, 320},   // the floor leaves room for more than the burst
        {0, 0, 0},         // keeps nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.most);
        CCommandBlockCache cache(c.least, c.most);
        void* blocks[5];
        for (void*& b : blocks) b = cache.Allocate(64);
        for (void* b : blocks) cache.Free(b, 64);
        EXPECT_EQ(cache.KeptBytes(), c.kept);
        for (void*& b : blocks) b = cache.Allocate(64);
        EXPECT_EQ(cache.KeptBytes(), 0u);
        for (void* b : blocks) cache.Free(b, 64);
        EXPECT_EQ(cache.KeptBytes(), c.kept);
    }
}

// A burst keeps its blocks while it runs; once two checks in a row find nothing
// allocated since the one before, what is above the floor goes and the next
// burst starts from the floor again.
TEST(CommandBlockCacheTest, GivesBackWhatIsAboveItsFloorOnceIdle) {
    CCommandBlockCache cache(128, 4096);
    void* blocks[5];
    for (void*& b : blocks) b = cache.Allocate(64);
    EXPECT_EQ(cache.ReleaseIfIdle(2), 0u);  // allocated since the last check
    for (void* b : blocks) cache.Free(b, 64);
    EXPECT_EQ(cache.KeptBytes(), 320u);
    EXPECT_EQ(cache.ReleaseIfIdle(2), 0u);  // one quiet check
    blocks[0] = cache.Allocate(64);         // a burst again
    EXPECT_EQ(cache.ReleaseIfIdle(2), 0u);
    EXPECT_EQ(cache.ReleaseIfIdle(2), 0u);
    EXPECT_EQ(cache.KeptBytes(), 256u);
    EXPECT_EQ(cache.ReleaseIfIdle(2), 128u);
    EXPECT_EQ(cache.KeptBytes(), 128u);
    EXPECT_EQ(cache.Capacity(), 128u);
    cache.Free(blocks[0], 64);  // the peak is forgotten: no room above the floor
    EXPECT_EQ(cache.KeptBytes(), 128u);
    EXPECT_EQ(cache.ReleaseIfIdle(2), 0u);
}

TEST(CommandBlockCacheTest, KeepsNoLargeBlockAndOthersBlocksWithinItsFloorOnly) {
    CCommandBlockCache cache(128, 4096);
    void* large = cache.Allocate(CCommandBlockCache::kLargestKeptBlock + 1);
    EXPECT_TRUE(LineAligned(large));
    cache.Free(large, CCommandBlockCache::kLargestKeptBlock + 1);
    EXPECT_EQ(cache.KeptBytes(), 0u);
    // Made by another thread's cache: freeing them raises nothing.
    for (int i = 0; i < 4; ++i) cache.Free(CCommandBlockCache::AllocateUncached(64), 64);
    EXPECT_EQ(cache.KeptBytes(), 128u);
}

class NoteCommand final : public CCommand {
public:
    const os::GUID* GetTypeId() override { return &os::kNullGuid; }
    HRESULT Execute() override { return 1; }
    char payload[100] = {};
};

class alignas(256) WideCommand final : public CCommand {
public:
    const os::GUID* GetTypeId() override { return &os::kNullGuid; }
    HRESULT Execute() override { return 1; }
};

TEST(CommandMemoryTest, ACommandAlignedBeyondABlockGetsItsAlignment) {
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<CCommand> wide(new WideCommand);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % alignof(WideCommand), 0u);
    }
}

// A command may be deleted on a thread other than its maker's, and during that
// thread's exit, after its cache is gone.
struct DeletesAtThreadExit {
    CCommand* command = nullptr;
    ~DeletesAtThreadExit() { delete command; }
};
thread_local DeletesAtThreadExit t_deletesAtExit;

TEST(CommandMemoryTest, CommandsMoveBetweenThreadsAndOutliveAThreadsCache) {
    auto* made = new NoteCommand;
    ASSERT_TRUE(LineAligned(made));
    std::thread([&] {
        t_deletesAtExit.command = nullptr;  // constructed before the thread's cache
        delete made;                        // another thread's block
        auto* kept = new NoteCommand;       // the thread's cache exists from here
        t_deletesAtExit.command = kept;
    }).join();
}

}  // namespace
}  // namespace ZkTorvane
