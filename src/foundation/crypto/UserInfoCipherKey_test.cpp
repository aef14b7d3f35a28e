/*
 * Checks the HMAC against a published vector and the derived key by its properties: length,
 * alphabet, repeatability and dependence on the sealing key.
 */
#include "foundation/crypto/UserInfoCipherKey.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace zk::win32 {
namespace {

TEST(UserInfoCipherKeyTest, HmacMatchesTheStandardVector) {
    // RFC 4231, test case 1.
    const std::vector<uint8_t> key(20, 0x0B);
    const std::string data = "Hi There";
    uint8_t mac[32] = {};
    // The span runs over data.size(), so the 8 characters go in without the closing NUL.
    ASSERT_TRUE(HmacSha256(
        key, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), mac));
    const uint8_t expected[32] = {0xb0, 0x34, 0x4c, 0x61, 0xd8, 0xdb, 0x38, 0x53, 0x5c, 0xa8, 0xaf,
                                  0xce, 0xaf, 0x0b, 0xf1, 0x2b, 0x88, 0x1d, 0xc2, 0x00, 0xc9, 0x83,
                                  0x3d, 0xa7, 0x26, 0xe9, 0x37, 0x6c, 0x2e, 0x32, 0xcf, 0xf7};
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 32), std::vector<uint8_t>(expected, expected + 32));
}

TEST(UserInfoCipherKeyTest, TheKeyIsSixteenUpperCaseDigitsOfTheSealingKeysMac) {
    const std::vector<uint8_t> first(32, 0x11);
    const std::vector<uint8_t> second(32, 0x22);
    const std::string key = DeriveUserInfoCipherKey(first);
    ASSERT_EQ(key.size(), kUserInfoCipherKeySize);
    // isxdigit alone would let 'a' to 'f' pass, hence the second check; decimal digits have no
    // case and pass both.
    for (char c : key) EXPECT_TRUE(std::isxdigit(c) && !std::islower(c)) << key;
    EXPECT_EQ(DeriveUserInfoCipherKey(first), key);
    EXPECT_NE(DeriveUserInfoCipherKey(second), key);
}

}  // namespace
}  // namespace zk::win32
