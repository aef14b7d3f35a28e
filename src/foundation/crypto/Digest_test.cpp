/*
 * Checks the digests against known values, then the incremental form against the one-shot form,
 * and last the refusals. Hex turns digests into text so that a mismatch can be read in the test
 * output.
 */
#include "foundation/crypto/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace zk::win32 {
namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    // The high four bits come first, so 0xA9 gives "a9".
    for (size_t i = 0; i < n; ++i) s += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
    return s;
}

// 80 characters, more than the 64-byte block of both algorithms, so hashing it takes more than one
// block.
const std::string kLong =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

TEST(DigestTest, KnownVectors) {
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {kLong, "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        uint8_t md5[kMd5DigestSize];
        uint8_t sha1[kSha1DigestSize];
        ASSERT_TRUE(Md5Digest(c.input.data(), c.input.size(), md5));
        ASSERT_TRUE(Sha1Digest(c.input.data(), c.input.size(), sha1));
        EXPECT_EQ(Hex(md5, sizeof md5), c.md5);
        EXPECT_EQ(Hex(sha1, sizeof sha1), c.sha1);
    }
}

TEST(DigestTest, IncrementalMatchesOneShotAndRestarts) {
    uint8_t expected[kMd5DigestSize];
    ASSERT_TRUE(Md5Digest(kLong.data(), kLong.size(), expected));
    Md5Context context;
    // The splits fall just before, on and just after the 64-byte block boundary. Those at 0 and 80
    // make one of the two updates empty. The same context serves every round, so each Init must
    // discard the digest before it.
    for (size_t split : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, kLong.size()}) {
        SCOPED_TRACE(split);
        uint8_t out[kMd5DigestSize];
        ASSERT_TRUE(Md5Init(&context));
        ASSERT_TRUE(Md5Update(&context, kLong.data(), split));
        ASSERT_TRUE(Md5Update(&context, kLong.data() + split, kLong.size() - split));
        ASSERT_TRUE(Md5Final(&context, out));
        EXPECT_EQ(Hex(out, sizeof out), Hex(expected, sizeof expected));
    }
    uint8_t out[kSha1DigestSize];
    // A finished context must be started again.
    EXPECT_FALSE(Md5Update(&context, "x", 1));
    Sha1Context sha;
    // This context was never started, so finishing it must fail.
    EXPECT_FALSE(Sha1Final(&sha, out));
}

TEST(DigestTest, NullOrEmptyInputDoesNothing) {
    uint8_t out[kSha1DigestSize];
    // A fill value makes any write by a refused call visible.
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_FALSE(Md5Digest(nullptr, 5, out));
    EXPECT_FALSE(Md5Digest("abc", 0, out));
    EXPECT_FALSE(Sha1Digest(nullptr, 5, out));
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
    Sha1Context sha;
    ASSERT_TRUE(Sha1Init(&sha));
    // The context is started, so this refusal comes from the null pointer; with a length of 0 the
    // same pointer is accepted.
    EXPECT_FALSE(Sha1Update(&sha, nullptr, 3));
    EXPECT_TRUE(Sha1Update(&sha, nullptr, 0));
}

}  // namespace
}  // namespace zk::win32
