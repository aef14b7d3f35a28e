/*
 * Builds blobs byte by byte and checks what the decoders return for good, damaged and empty input.
 * A small little-endian writer produces the bytes the decoders take apart, so the expected values
 * can be written as plain numbers. The table-driven cases name themselves through SCOPED_TRACE, so
 * a failure tells which blob caused it.
 */
#include "task/record/TaskBlobDecoders.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZkTorvane {
namespace {

// Writes the low bytes of value, lowest first: 3 in 4 bytes becomes 03 00 00 00.
void Put(std::vector<uint8_t>* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct Record {
    uint64_t start, end;
    uint32_t channel;
};

std::vector<uint8_t> BlockBlob(const std::vector<Record>& records) {
    std::vector<uint8_t> blob;
    for (const Record& r : records) {
        Put(&blob, r.start, 8);
        Put(&blob, r.end, 8);
        Put(&blob, r.channel, 4);
        // The decoder does not read this last field; a non-zero filler shows that it has no effect
        // on the result.
        Put(&blob, 0xDEADBEEF, 4);
    }
    return blob;
}

// In the two-channel case channel 0 adds 100 + 10 = 110 and channel 4 gets 50. The last two cases
// sit on either side of the limit: UINT64_MAX + 2 is refused, while (UINT64_MAX - 1) + 1 is
// exactly the largest total that fits.
TEST(TaskBlobDecodersTest, BlockInfoKeepsGoodRecordsAndDiscardsABadBlobWhole) {
    struct Case {
        const char* what;
        std::vector<Record> records;
        bool good;
        std::array<uint64_t, 5> totals;
    } cases[] = {
        {"empty", {}, true, {}},
        {"two channels", {{0, 100, 0}, {100, 150, 4}, {200, 210, 0}}, true, {110, 0, 0, 0, 50}},
        {"end equal to start", {{0, 100, 0}, {5, 5, 1}}, false, {}},
        {"end below start", {{9, 5, 1}}, false, {}},
        {"channel 5", {{0, 1, 5}}, false, {}},
        {"totals beyond 64 bits", {{0, UINT64_MAX, 2}, {0, 2, 2}}, false, {}},
        {"large but fitting", {{0, UINT64_MAX - 1, 2}, {0, 1, 2}}, true, {0, 0, UINT64_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLoadedBlockInfo info;
        // A stale total shows that the output is reset even when the blob is refused.
        info.channelTotals[0] = 99;
        EXPECT_EQ(DecodeBlockInfo(BlockBlob(c.records), &info), c.good);
        EXPECT_EQ(info.channelTotals, c.totals);
        EXPECT_EQ(info.blocks.size(), c.good ? c.records.size() : 0u);
    }
    std::vector<uint8_t> truncated = BlockBlob({{0, 100, 0}});
    // 23 bytes are no multiple of 24, so the blob is refused before a record is read.
    truncated.pop_back();
    CLoadedBlockInfo info;
    EXPECT_FALSE(DecodeBlockInfo(truncated, &info));
    EXPECT_TRUE(info.blocks.empty());
}

TEST(TaskBlobDecodersTest, DownloadFileOrderAndTrackerList) {
    std::vector<uint8_t> order;
    Put(&order, 3, 4);
    // Four different bytes, so that a wrong byte order would show.
    Put(&order, 0x01020304, 4);
    order.push_back(7);  // a partial value is not read
    EXPECT_EQ(DecodeDownloadFileOrder(order), (std::vector<uint32_t>{3, 0x01020304}));
    EXPECT_TRUE(DecodeDownloadFileOrder({}).empty());

    EXPECT_EQ(SplitTrackerList(u"udp://a\nhttp://b/announce\n\nx"),
              (std::vector<std::u16string>{u"udp://a", u"http://b/announce", u"x"}));
    EXPECT_TRUE(SplitTrackerList(u"").empty());
    EXPECT_EQ(SplitTrackerList(u"\nonly\n"), std::vector<std::u16string>{u"only"});
}

TEST(TaskBlobDecodersTest, ProxyEntriesStopAtABadLength) {
    // The length is written as given, not derived from payload, so an entry can claim a wrong
    // size. Payload bytes repeat the mask, which ties each decoded record to its entry.
    const auto entry = [](std::vector<uint8_t>* blob, uint32_t length, uint32_t mask,
                          size_t payload) {
        Put(blob, length, 4);
        Put(blob, mask, 4);
        blob->insert(blob->end(), payload, uint8_t(mask));
    };
    std::vector<uint8_t> blob;
    entry(&blob, 12, 1, 4);
    entry(&blob, 8, 2, 0);  // no proxy: passed over
    entry(&blob, 10, 4, 2);
    // The walk goes through offsets 0, 12 and 20 and ends at 30, the blob's size.
    std::vector<CLoadedProxyEntry> entries = DecodeProxyEntries(blob);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kindMask, 1u);
    EXPECT_EQ(entries[0].record, std::vector<uint8_t>(4, 1));
    EXPECT_EQ(entries[1].kindMask, 4u);
    EXPECT_EQ(entries[1].record, std::vector<uint8_t>(2, 4));

    struct Case {
        const char* what;
        uint32_t length;
        size_t payload;
    } cases[] = {{"length below 8", 4, 4}, {"length beyond the blob", 40, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad;
        // The bad entry starts at offset 12 of 36 bytes, so 24 remain and a length of 40 is too
        // long. The sound entry after it would show up as a second result if the walk went on.
        entry(&bad, 12, 1, 4);
        entry(&bad, c.length, 2, c.payload);
        entry(&bad, 12, 8, 4);
        // The walk ends at the bad entry; the entries before it stay.
        entries = DecodeProxyEntries(bad);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].kindMask, 1u);
    }
    blob.resize(3);  // not even a header
    EXPECT_TRUE(DecodeProxyEntries(blob).empty());
}

TEST(TaskBlobDecodersTest, HttpRequestHeaderIsUtf8) {
    // The three escaped bytes are U+4E2D in UTF-8.
    const std::string header = "Referer: http://a/\xE4\xB8\xAD";
    EXPECT_EQ(
        DecodeHttpRequestHeader({reinterpret_cast<const uint8_t*>(header.data()), header.size()}),
        u"Referer: http://a/\u4E2D");
    // 0xFF never occurs in UTF-8; only that byte is replaced and its neighbours stay.
    const uint8_t broken[] = {'a', 0xFF, 'b'};
    EXPECT_EQ(DecodeHttpRequestHeader(broken), u"a\uFFFDb");
    EXPECT_TRUE(DecodeHttpRequestHeader({}).empty());
}

}  // namespace
}  // namespace ZkTorvane
