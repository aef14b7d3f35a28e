/*
 * Checks ComputeFileCid on real files in a temporary folder. Content makes repeatable data, and
 * Samples and Sha1 work out the expected id independently of the reader under test. The tests
 * cover sizes around the whole-file limit, changes inside and outside the samples, and failures
 * that must leave the buffer and length alone.
 */
#include "foundation/crypto/FileCid.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/crypto/Digest.h"
#include "platform/file/File.h"
#include "testing/TempDir.h"

namespace zk::win32 {
namespace {

// Bytes that differ at every offset, so a sample taken at a wrong place shows.
std::string Content(size_t size) {
    std::string s(size, '\0');
    // i * 7 alone would repeat every 256 bytes; the second term shifts the pattern as the offset
    // grows.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

std::string Sha1(const std::string& data) {
    uint8_t digest[kSha1DigestSize];
    EXPECT_TRUE(Sha1Digest(data.data(), data.size(), digest));
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The second sample starts at a third, rounded down. For 1000003 bytes the three start at 0,
// 333334 and 979523. The data must be at least one sample long, or the last start would wrap.
std::string Samples(const std::string& data) {
    const size_t n = data.size();
    return data.substr(0, kCidSampleSize) + data.substr(n / 3, kCidSampleSize) +
           data.substr(n - kCidSampleSize, kCidSampleSize);
}

// Answers the id as raw bytes, or an empty string when the call fails or reports a length other
// than 20; the code goes to *rc.
std::string Cid(const std::u16string& path, int* rc) {
    uint8_t out[kSha1DigestSize] = {};
    uint32_t length = sizeof out;
    *rc = ComputeFileCid(path.c_str(), out, &length);
    return *rc == 0 && length == kSha1DigestSize ? std::string(reinterpret_cast<char*>(out), length)
                                                 : std::string();
}

TEST(FileCidTest, WholeFileBelowTheLimitSamplesFromIt) {
    zk::testing::TempDir dir;
    struct Case {
        size_t size;
        bool sampled;
    } cases[] = {{1, false}, {61439, false}, {61440, true}, {61441, true}, {1000003, true}};
    // 61440 is 3 * 20480, so there the samples start at 0, 20480 and 40960 and cover the file
    // exactly, and both hashes agree. That is why the inequality is asked only above the limit. At
    // 61441 the last sample starts at 40961, and byte 40960 is not read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string data = Content(c.size);
        const std::u16string path = dir.File(u"f.bin");
        ASSERT_TRUE(os::WriteFile(path, data));
        int rc = 0;
        const std::string cid = Cid(path, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(cid, Sha1(c.sampled ? Samples(data) : data));
        // Past 61440 bytes the samples overlap or leave gaps: not the whole-file hash.
        if (c.size > kCidWholeFileLimit) {
            EXPECT_NE(cid, Sha1(data));
        }
    }
}

TEST(FileCidTest, BytesOutsideTheSamplesDoNotCount) {
    zk::testing::TempDir dir;
    std::string data = Content(200000);
    ASSERT_TRUE(os::WriteFile(dir.File(u"a"), data));
    // The first sample ends at 20479 and the second starts at 200000 / 3 = 66666, so this byte is
    // in neither.
    data[30000] ^= 1;  // between the first sample and the one at a third
    ASSERT_TRUE(os::WriteFile(dir.File(u"b"), data));
    int rcA = 0, rcB = 0;
    EXPECT_EQ(Cid(dir.File(u"a"), &rcA), Cid(dir.File(u"b"), &rcB));
    // This is the very first byte of that sample, so a start placed one byte late would miss the
    // change. The earlier flip at 30000 is still there and has no effect.
    data[66666] ^= 1;  // inside the sample at a third
    ASSERT_TRUE(os::WriteFile(dir.File(u"c"), data));
    EXPECT_NE(Cid(dir.File(u"a"), &rcA), Cid(dir.File(u"c"), &rcB));
}

TEST(FileCidTest, FailuresLeaveTheBufferAlone) {
    zk::testing::TempDir dir;
    ASSERT_TRUE(os::WriteFile(dir.File(u"empty"), ""));
    ASSERT_TRUE(os::WriteFile(dir.File(u"small"), "abc"));
    const std::u16string small = dir.File(u"small");
    const std::u16string missing = dir.File(u"missing");
    const std::u16string empty = dir.File(u"empty");
    // One byte more than a digest, so that the last case can offer a length of 21, above the
    // minimum, and still expect it unchanged.
    uint8_t out[kSha1DigestSize + 1];
    struct Case {
        const char* what;
        const char16_t* path;
        uint8_t* buffer;
        uint32_t length;
        int expected;
    } cases[] = {
        {"null path", nullptr, out, 20, kCidBadArguments},
        {"empty path", u"", out, 20, kCidBadArguments},
        {"null buffer", small.c_str(), nullptr, 20, kCidBadArguments},
        {"short buffer", small.c_str(), out, 19, kCidBadArguments},
        {"missing file", missing.c_str(), out, 20, kCidCannotOpen},
        {"folder", dir.path().c_str(), out, 20, kCidCannotOpen},
        {"empty file", empty.c_str(), out, 21, kCidShortRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(std::begin(out), std::end(out), 0xEE);
        // A copy, so that a change made by the call shows against the length in the table.
        uint32_t length = c.length;
        EXPECT_EQ(ComputeFileCid(c.path, c.buffer, &length), c.expected);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(out[0], 0xEE);
    }
    // Stands apart from the table, whose loop always passes a valid length pointer.
    EXPECT_EQ(ComputeFileCid(small.c_str(), out, nullptr), kCidBadArguments);
}

}  // namespace
}  // namespace zk::win32
