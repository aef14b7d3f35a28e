#include "../../src/Pieces.h"

#include <gtest/gtest.h>

namespace te {
namespace {

constexpr uint64_t kBlock = Pieces::kBlockBytes;

std::vector<ByteRange> Slots(const Pieces& pieces, std::initializer_list<size_t> slots) {
    std::vector<ByteRange> ranges;
    for (size_t s : slots) ranges.push_back({pieces.Get(s).next, pieces.Get(s).end});
    return ranges;
}

// Connections share a file by halving the largest rest, on block boundaries,
// until a half would be less than a block.
TEST(PiecesTest, ConnectionsTakeTheFarHalfOfTheLargestRest) {
    Pieces pieces;
    pieces.Reset(0, {});
    bool split = false;
    ASSERT_EQ(pieces.Take(&split), 0u);
    EXPECT_EQ(pieces.Get(0).end, Pieces::kOpenEnd);
    EXPECT_FALSE(pieces.Take(&split)) << "an open slot is never split";
    pieces.SetSize(8 * kBlock + 10);
    ASSERT_EQ(pieces.Take(&split), 1u);
    EXPECT_TRUE(split);
    ASSERT_EQ(pieces.Take(&split), 2u);
    EXPECT_EQ(Slots(pieces, {0, 1, 2}),
              (std::vector<ByteRange>{
                  {0, 4 * kBlock}, {4 * kBlock, 6 * kBlock}, {6 * kBlock, 8 * kBlock + 10}}));
    ASSERT_TRUE(pieces.Advance(0, 3 * kBlock + 5));
    EXPECT_FALSE(pieces.Advance(0, kBlock)) << "past the slot's end";
    EXPECT_FALSE(pieces.Take(nullptr)) << "nothing is missing that no slot covers";
    // Rests now: 1 MiB - 5, 2 MiB, 2 MiB + 10: the last is halved.
    ASSERT_EQ(pieces.Take(&split), 3u);
    EXPECT_EQ(Slots(pieces, {2, 3}),
              (std::vector<ByteRange>{{6 * kBlock, 7 * kBlock}, {7 * kBlock, 8 * kBlock + 10}}));
}

// A connection that ends early gives its rest back; what it wrote stays done.
TEST(PiecesTest, AnEndedSlotsRestIsTakenAgainAndItsBytesStay) {
    RangeSet held;
    held.Add(0, 100);
    Pieces pieces;
    pieces.Reset(3 * kBlock, held);
    bool split = false;
    ASSERT_EQ(pieces.Take(&split), 0u);
    EXPECT_EQ(pieces.Get(0).next, 100u);
    ASSERT_TRUE(pieces.Advance(0, 50));
    pieces.End(0);
    EXPECT_EQ(pieces.Written().Ranges(), (std::vector<ByteRange>{{0, 150}}));
    ASSERT_EQ(pieces.Take(nullptr), 0u);
    EXPECT_EQ(Slots(pieces, {0}), (std::vector<ByteRange>{{150, 3 * kBlock}}));
    EXPECT_FALSE(pieces.Complete());
    ASSERT_TRUE(pieces.Advance(0, 3 * kBlock - 150));
    pieces.End(0);
    EXPECT_TRUE(pieces.Complete());
    // The whole file again, as a server that ignores ranges sends it.
    ASSERT_EQ(pieces.Take(nullptr), std::nullopt);
}

}  // namespace
}  // namespace te
