/*
 * Pins the default id and its hash, the cut to sixteen characters, the fallback for unusable input
 * and the part of the id that the hash covers.
 */
#include "foundation/crypto/PeerId16.h"

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

TEST(PeerId16Test, DefaultIdAndItsHash) {
    const CPeerId16 id;
    std::string text;
    id.ToString(&text);
    EXPECT_EQ(text, "0000000000000000");
    EXPECT_EQ(id.GetHash(), 1621841279u);
}

TEST(PeerId16Test, BuildsFromSixteenCharactersAndHashesTwelve) {
    // Seventeen characters go in; the trailing Q must not appear in the text.
    const CPeerId16 a(std::string_view("ABCDEFGHIJKLMNOPQ"));
    const CPeerId16 b("ABCDEFGHIJKLzzzz", 16);
    std::string text;
    a.ToString(&text);
    EXPECT_EQ(text, "ABCDEFGHIJKLMNOP");
    EXPECT_FALSE(a == b);
    // The ids differ from the 13th character on, past the 12 hashed ones, so they share a hash yet
    // compare unequal.
    EXPECT_EQ(a.GetHash(), b.GetHash());
}

TEST(PeerId16Test, ShortInputGivesTheDefaultId) {
    // Both non-null inputs are 15 characters long, one below the minimum.
    const CPeerId16 fromString(std::string_view("ABCDEFGHIJKLMNO"));
    const CPeerId16 fromBytes("ABCDEFGHIJKLMNO", 15);
    const CPeerId16 fromNull(nullptr, 16);
    for (const CPeerId16* id : {&fromString, &fromBytes, &fromNull}) EXPECT_EQ(*id, CPeerId16());
}

TEST(PeerId16Test, HashOfIntMinIsNonNegative) {
    // 12 bytes whose running hash is exactly 0x80000000.
    const uint8_t bytes[16] = {68, 16, 198, 19, 212, 87, 183, 234, 134, 238, 236, 20, 1, 2, 3, 4};
    // The last four bytes lie outside the hash; including them would move the running value away
    // from 0x80000000.
    EXPECT_EQ(CPeerId16(bytes, sizeof bytes).GetHash(), 0x7FFFFFFFu);
}

}  // namespace
}  // namespace ZkTorvane
