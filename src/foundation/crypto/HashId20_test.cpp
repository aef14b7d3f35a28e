/*
 * Checks that ids copy exactly 20 bytes, that unusable input collapses to the all-zero id, and
 * that the cached hash agrees with the static one and stays within the positive signed range.
 */
#include "foundation/crypto/HashId20.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace ZkTorvane {
namespace {

// 20 bytes whose running hash is exactly 0x80000000, the value abs() cannot negate.
constexpr uint8_t kIntMinBytes[20] = {233, 180, 198, 238, 134, 238, 162, 116, 239, 82,
                                      217, 184, 3,   253, 49,  177, 226, 238, 247, 1};

TEST(HashId20Test, CopiesTwentyBytesAndWritesUpperCaseHex) {
    // One byte more than an id holds, so the expected text also shows that the 21st byte, 0xDC, is
    // dropped.
    uint8_t bytes[21];
    for (int i = 0; i < 21; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i * 3);
    const CHashId20 id(bytes, sizeof bytes);
    std::string hex;
    id.ToHexString(&hex);
    EXPECT_EQ(hex, "A0A3A6A9ACAFB2B5B8BBBEC1C4C7CACDD0D3D6D9");
    EXPECT_FALSE(id.IsZero());
    EXPECT_EQ(id.GetHash(), CHashId20::ComputeHash(bytes));
}

TEST(HashId20Test, ShortOrNullInputIsTheZeroIdWithTheZeroHash) {
    // One byte short of an id; its non-zero start would show up in IsZero if a partial copy took
    // place.
    const uint8_t bytes[19] = {1, 2, 3};
    const CHashId20 shortId(bytes, sizeof bytes);
    const CHashId20 nullId(nullptr, 20);
    const CHashId20 defaultId;
    const uint8_t zero[20] = {};
    for (const CHashId20* id : {&shortId, &nullId, &defaultId}) {
        EXPECT_TRUE(id->IsZero());
        EXPECT_EQ(*id, defaultId);
        // Equal ids hash equally, the default-constructed one included.
        EXPECT_EQ(id->GetHash(), CHashId20::ComputeHash(zero));
    }
    // With only zero bytes the hash is 31 to the 20th power modulo 2^32, which needs no negation.
    EXPECT_EQ(CHashId20::ComputeHash(zero), 211350913u);
    // The lookup needs both std::hash and operator== to agree for ids built in different ways.
    std::unordered_set<CHashId20> set{shortId};
    EXPECT_EQ(set.count(defaultId), 1u);
}

TEST(HashId20Test, HashIsNonNegativeEvenForIntMin) {
    uint8_t negative[20];
    for (auto& b : negative) b = 1;
    struct Case {
        const char* what;
        const uint8_t* bytes;
        uint32_t expected;
    } cases[] = {
        {"running hash 0x80000000", kIntMinBytes, 0x7FFFFFFFu},
        // 20 bytes of 1 run to 0xA69E0EC1, negative as a signed value.
        {"negative running hash", negative, 1499590975u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CHashId20(c.bytes, 20).GetHash(), c.expected);
        EXPECT_LE(c.expected, 0x7FFFFFFFu);
    }
    // Null answers 0, which differs from the 211350913 of the all-zero id.
    EXPECT_EQ(CHashId20::ComputeHash(nullptr), 0u);
}

}  // namespace
}  // namespace ZkTorvane
