/*
 * Exercises record memory at two levels. The first test drives a pool of its own, so it checks
 * block reuse in every build; the second goes through the shared entry points, which a container's
 * nodes and a class's operator new and delete reach.
 */
#include "foundation/RecordMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace ZkTorvane {
namespace {

TEST(RecordMemoryTest, BlocksKeepTheirBytesAndAFreedBlockServesItsClassAgain) {
    CRecordPool pool;
    struct Block {
        size_t size;
        uint8_t* bytes;
    };
    std::vector<Block> blocks;
    // Sizes around the class bounds, across more than one chunk.
    for (int round = 0; round < 3000; ++round) {
        // With 16-byte classes a round takes 16 + 16 + 16 + 32 + 128 + 256 = 464 bytes, so 3000
        // rounds fill more than five chunks of 262144.
        for (size_t size :
             {size_t{0}, size_t{1}, size_t{16}, size_t{17}, size_t{120}, kLargestRecord}) {
            auto* bytes = static_cast<uint8_t*>(pool.Allocate(size));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(bytes) % CRecordPool::kGranule, 0u);
            std::memset(bytes, static_cast<int>(blocks.size() & 0xFF), size);
            blocks.push_back({size, bytes});
        }
    }
    // Checked only once all blocks are filled, so an overlap shows as a later block's pattern.
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t b = 0; b < blocks[i].size; ++b)
            ASSERT_EQ(blocks[i].bytes[b], static_cast<uint8_t>(i & 0xFF)) << i;
    }
    // 40 and 48 bytes are one class: the block freed last comes back first.
    void* freed = blocks[4].bytes;  // 120 bytes
    // Must follow the byte checks, since Free stores its list link inside the block.
    pool.Free(freed, 120);
    EXPECT_EQ(pool.Allocate(113), freed);
    void* small = pool.Allocate(40);
    pool.Free(small, 40);
    EXPECT_EQ(pool.Allocate(48), small);
    // small is in use again and its class has no other free block, so this one is newly carved.
    EXPECT_NE(pool.Allocate(48), small);
}

TEST(RecordMemoryTest, NodeContainersAndRecordTypesLiveInIt) {
    struct Record : CRecordMemoryObject {
        uint64_t value[5] = {};
    };
    std::map<int, int, std::less<int>, CRecordAllocator<std::pair<const int, int>>> map;
    std::vector<Record*> records;
    for (int i = 0; i < 10000; ++i) {
        map.emplace(i, i * 3);
        records.push_back(new Record);
        records.back()->value[4] = static_cast<uint64_t>(i);
    }
    for (int i = 0; i < 10000; i += 2) map.erase(i);
    EXPECT_EQ(map.size(), 5000u);
    for (const auto& [key, value] : map) ASSERT_EQ(value, key * 3);
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i]->value[4], i);
        delete records[i];
    }
    // Larger blocks and arrays come from the global allocator.
    void* large = AllocateRecordMemory(kLargestRecord + 1);
    FreeRecordMemory(large, kLargestRecord + 1);
    FreeRecordMemory(nullptr, 8);
}

}  // namespace
}  // namespace ZkTorvane
