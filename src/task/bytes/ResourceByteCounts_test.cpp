/*
 * Checks the byte-count table by itself and against a real family record. The tests follow a total
 * through load, count, fold and recount, pin the stored byte layout, and feed the loader short,
 * foreign and overlong blobs. Expected blobs come from a separate encoder, so a mistake in the
 * table's own writer cannot cancel itself out.
 */
#include "task/bytes/ResourceByteCounts.h"

#include <gtest/gtest.h>

#include "engine/DownloadInterfaceQueryClass.h"

namespace ZkTorvane {
namespace {

constexpr uint64_t kNone = CResourceByteCounts::kNoCount;

// Writes the layout by hand: a 4-byte version, then 4 bytes of type and 8 of total per entry, low
// byte first and in the order given, so duplicates and unsorted types can be built too.
std::vector<uint8_t> Blob(uint32_t version,
                          std::initializer_list<std::pair<uint32_t, uint64_t>> e) {
    std::vector<uint8_t> blob;
    auto put = [&blob](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) blob.push_back(uint8_t(value >> (8 * i)));
    };
    put(version, 4);
    for (auto [type, bytes] : e) {
        put(type, 4);
        put(bytes, 8);
    }
    return blob;
}

TEST(ResourceByteCountsTest, TotalsFoldAcrossEngineTasks) {
    CResourceByteCounts counts;
    EXPECT_EQ(counts.GetResourceTypeBytes(3), kNone);
    counts.LoadOptionalChannelDataSize(Blob(1, {{3, 100}}));
    EXPECT_EQ(counts.GetResourceTypeBytes(3), 100u);  // saved only, nothing counted yet
    EXPECT_TRUE(counts.Apply(3, 50));
    EXPECT_FALSE(counts.Apply(3, 50));
    EXPECT_EQ(counts.GetResourceTypeBytes(3), 150u);
    counts.FoldCurrentIntoSaved();
    EXPECT_EQ(counts.GetResourceTypeBytes(3), 150u);
    // A new engine task counts from 0 again.
    EXPECT_TRUE(counts.Apply(3, 10));
    EXPECT_EQ(counts.GetResourceTypeBytes(3), 160u);
    // A count of 0 differs from no count: the type enters the table and answers 0 instead of
    // kNone.
    EXPECT_TRUE(counts.Apply(7, 0));
    EXPECT_EQ(counts.GetResourceTypeBytes(7), 0u);
}

TEST(ResourceByteCountsTest, SavesTotalsInAscendingType) {
    CResourceByteCounts counts;
    EXPECT_EQ(counts.SaveOptionalChannelDataSize(), Blob(1, {}));
    counts.Apply(9, 5);
    // Applied after type 9 yet expected before it; the value needs more than 32 bits, so a total
    // cut to 4 bytes would show.
    counts.Apply(2, 0x1122334455ull);
    EXPECT_EQ(counts.SaveOptionalChannelDataSize(), Blob(1, {{2, 0x1122334455ull}, {9, 5}}));
}

TEST(ResourceByteCountsTest, LoadRefusesBadBlobsAndIgnoresATail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        size_t types;
    } cases[] = {
        {"empty", {}, 0},
        {"three bytes", {1, 0, 0}, 0},
        {"version only", Blob(1, {}), 0},
        {"version 2", Blob(2, {{1, 1}}), 0},
        {"partial entry", Blob(1, {{1, 1}}), 1},
        {"later entry wins", Blob(1, {{4, 1}, {4, 2}}), 1},
    };
    // Makes the blob 16 + 5 = 21 bytes; the five extra bytes are too few for a second 12-byte
    // entry.
    cases[4].blob.insert(cases[4].blob.end(), {9, 9, 9, 9, 9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CResourceByteCounts counts;
        // Type 77 is in none of the blobs, so it shows that a load drops the old table even when
        // it refuses the blob.
        counts.Apply(77, 1);
        counts.LoadOptionalChannelDataSize(c.blob);
        EXPECT_EQ(counts.GetResourceTypeBytes(77), kNone);
        EXPECT_EQ(counts.SaveOptionalChannelDataSize().size(), 4 + 12 * c.types);
    }
    // The size check above cannot tell which duplicate was kept, so the value is read here.
    CResourceByteCounts counts;
    counts.LoadOptionalChannelDataSize(Blob(1, {{4, 1}, {4, 2}}));
    EXPECT_EQ(counts.GetResourceTypeBytes(4), 2u);
}

TEST(ResourceByteCountsTest, UpdatesFromTheRecordsEntries) {
    CFamilyResultInfoProcesser record(kP2spFamilyLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kP2spFamilyLayout.needLength));
    record.SetMask(~uint64_t{0});
    ASSERT_EQ(record.AddByteCountEntry({5, 40}), 1);
    ASSERT_EQ(record.AddByteCountEntry({6, 0}), 1);
    CResourceByteCounts counts;
    EXPECT_TRUE(counts.Update(record));
    // The same entries again change nothing, the zero count of type 6 included.
    EXPECT_FALSE(counts.Update(record));
    EXPECT_EQ(counts.GetResourceTypeBytes(5), 40u);
    EXPECT_EQ(counts.GetResourceTypeBytes(6), 0u);
    // Without the mask bit the record carries no counts.
    record.SetMask(0);
    CResourceByteCounts none;
    EXPECT_FALSE(none.Update(record));
    EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
}  // namespace ZkTorvane
