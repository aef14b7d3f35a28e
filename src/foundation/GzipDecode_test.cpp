/*
 * Runs GzipDecodeFile on real files in a temporary folder, with sources compressed in memory by
 * the test support. Each test looks at three things that must agree: the answer, the decoded count
 * and what is left at the target. Failures are provoked by damaged data, unusable paths, an
 * incomplete function table and a stop event.
 */
#include "foundation/GzipDecode.h"

#include <gtest/gtest.h>

#include "foundation/GzipTestSupport.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/sync/Sync.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

std::string Contents(const std::u16string& path) {
    // The fallback text differs from every expected content, so a file that cannot be read fails
    // the comparison. Reading is capped at 1 << 24 bytes.
    return os::ReadRegularFile(path, 1 << 24).value_or("<unreadable>");
}

class GzipDecodeFileTest : public ::testing::Test {
protected:
    // Writes bytes as the source and decodes it to a new target.
    int Decode(const std::string& bytes, uint64_t* pDecoded) {
        EXPECT_TRUE(os::WriteFile(source, bytes));
        // Passes failIfExists, so a test that decodes twice must delete the target in between.
        return GzipDecodeFile(source, target, true, pDecoded);
    }

    // Declared before the two paths because members are initialised in this order and both paths
    // are built from dir.
    zk::testing::TempDir dir;
    const std::u16string source = dir.File(u"a.txt.gz");
    const std::u16string target = dir.File(u"a.txt");
};

TEST_F(GzipDecodeFileTest, DecodesEveryLengthAroundTheReadSize) {
    // The decoder reads 4096 bytes at a time: 0 ends at the first read, 4096 fills one read
    // exactly, 4097 needs a second read for one byte, and 200000 takes 48 full reads and one of
    // 3392.
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097),
                        size_t(3 * 4096), size_t(200000)}) {
        SCOPED_TRACE(size);
        const std::string plain = MixedBytes(size);
        // Starts at a value that no size here equals, so the check proves that the call wrote it.
        uint64_t decoded = 99;
        EXPECT_EQ(Decode(GzipBytes(plain), &decoded), kGzipDecoded);
        EXPECT_EQ(decoded, size);
        EXPECT_EQ(Contents(target), plain);
        ASSERT_TRUE(os::DeleteFile(target));
    }
}

// zlib reads data without a gzip header as it is.
TEST_F(GzipDecodeFileTest, PlainDataIsCopiedUnchanged) {
    uint64_t decoded = 0;
    EXPECT_EQ(Decode("not gzip at all", &decoded), kGzipDecoded);
    EXPECT_EQ(decoded, 15u);
    EXPECT_EQ(Contents(target), "not gzip at all");
}

// A truncated stream reads like a complete one up to its end; only gzclose
// reports it. Neither it nor a damaged one may leave a target as if decoded.
TEST_F(GzipDecodeFileTest, TruncatedOrDamagedStreamLeavesNoTarget) {
    const std::string whole = GzipBytes(MixedBytes(10000));
    std::string badCrc = whole;
    // A gzip member ends with a four-byte CRC and a four-byte length, so size - 8 is the first CRC
    // byte. The XOR always changes it, while the compressed data stays intact.
    badCrc[badCrc.size() - 8] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"truncated in the data", whole.substr(0, whole.size() / 2)},
        {"truncated in the trailer", whole.substr(0, whole.size() - 3)},
        {"wrong checksum", badCrc},
        {"header only", whole.substr(0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t decoded = 99;
        // The target is created before the first read, so these cases also prove that it is
        // removed again.
        EXPECT_EQ(Decode(c.bytes, &decoded), kGzipSourceUnreadable);
        EXPECT_EQ(decoded, 0u);
        EXPECT_FALSE(os::FileExists(target));
        EXPECT_EQ(Contents(source), c.bytes);
    }
}

TEST_F(GzipDecodeFileTest, ExistingTargetIsKeptOrReplacedByTheFlag) {
    const std::string gz = GzipBytes("new");
    ASSERT_TRUE(os::WriteFile(source, gz));
    ASSERT_TRUE(os::WriteFile(target, "old"));
    uint64_t decoded = 99;
    EXPECT_EQ(GzipDecodeFile(source, target, true, &decoded), kGzipTargetExists);
    EXPECT_EQ(decoded, 0u);
    EXPECT_EQ(Contents(target), "old");
    // The same files with the flag off: only failIfExists decides between keeping and replacing.
    EXPECT_EQ(GzipDecodeFile(source, target, false, &decoded), kGzipDecoded);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Contents(source), gz);
}

// Whether the file at the target is this call's: a caller that fails midway
// removes only its own.
TEST_F(GzipDecodeFileTest, TellsWhetherTheTargetIsItsOwn) {
    const std::string whole = GzipBytes("new");
    struct Case {
        const char* name;
        std::string bytes;
        bool targetThere;
        bool created;
    } const cases[] = {
        {"decoded", whole, false, true},
        {"removed again", whole.substr(0, whole.size() - 3), false, false},
        {"another's file", whole, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)os::DeleteFile(target);
        if (c.targetThere) {
            ASSERT_TRUE(os::WriteFile(target, "theirs"));
        }
        ASSERT_TRUE(os::WriteFile(source, c.bytes));
        uint64_t decoded = 0;
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool created = !c.created;
        (void)GzipDecodeFile(source, target, true, &decoded, nullptr, LinkedGzipFunctions(),
                             &created);
        EXPECT_EQ(created, c.created);
    }
}

TEST_F(GzipDecodeFileTest, OpenAndCreateFailures) {
    ASSERT_TRUE(os::WriteFile(source, GzipBytes("x")));
    ASSERT_TRUE(os::WriteFile(dir.File(u"file"), "a file, not a folder"));
    uint64_t decoded = 0;
    // The source is opened before anything is done for the target, so a missing one leaves no
    // trace there.
    EXPECT_EQ(GzipDecodeFile(dir.File(u"missing.gz"), target, true, &decoded),
              kGzipSourceUnreadable);
    EXPECT_FALSE(os::FileExists(target));
    // A NUL would cut the native name short and open another file.
    EXPECT_EQ(GzipDecodeFile(source + std::u16string(u"\0x", 2), target, true, &decoded),
              kGzipSourceUnreadable);
    // The parent is a regular file, so no folder can be made there and creating the target fails.
    EXPECT_EQ(GzipDecodeFile(source, dir.File(u"file/a.txt"), true, &decoded), kGzipTargetFailed);
    // The explicit length of 3 keeps the NUL and what follows; without it the string would end at
    // the NUL and name a valid target.
    EXPECT_EQ(
        GzipDecodeFile(source, dir.File(u"made/x") + std::u16string(u"\0/y", 3), true, &decoded),
        kGzipTargetFailed);
    EXPECT_FALSE(os::DirectoryExists(dir.File(u"made")));
    // A missing folder of the target is made.
    EXPECT_EQ(GzipDecodeFile(source, dir.File(u"new/deeper/a.txt"), true, &decoded), kGzipDecoded);
    EXPECT_EQ(Contents(dir.File(u"new/deeper/a.txt")), "x");
}

// A name outside the "ANSI" code page is opened by its own bytes.
TEST_F(GzipDecodeFileTest, OpensSourceByItsUtf8Name) {
    // Mixes characters of two, three and four UTF-8 bytes; the last is a surrogate pair in UTF-16.
    const std::u16string named = dir.File(u"\u65e5\u672c\u00e9\U0001F600.gz");
    ASSERT_TRUE(os::WriteFile(named, GzipBytes("payload")));
    uint64_t decoded = 0;
    EXPECT_EQ(GzipDecodeFile(named, target, true, &decoded), kGzipDecoded);
    EXPECT_EQ(Contents(target), "payload");
}

TEST_F(GzipDecodeFileTest, MissingFunctionFailsBeforeTouchingAnyFile) {
    ASSERT_TRUE(os::WriteFile(source, GzipBytes("x")));
    const GzipFunctions& linked = LinkedGzipFunctions();
    // Each row lacks a different function, so a check that forgot one of them would show up.
    const GzipFunctions lacking[] = {
        {nullptr, linked.read, linked.close},
        {linked.open, nullptr, linked.close},
        {linked.open, linked.read, nullptr},
    };
    for (const GzipFunctions& zlib : lacking) {
        uint64_t decoded = 99;
        EXPECT_EQ(GzipDecodeFile(source, target, true, &decoded, nullptr, zlib),
                  kGzipFunctionMissing);
        // The count is cleared even on this earliest return.
        EXPECT_EQ(decoded, 0u);
        EXPECT_FALSE(os::FileExists(target));
    }
}

TEST_F(GzipDecodeFileTest, StopEventEndsTheDecodeWithoutTarget) {
    ASSERT_TRUE(os::WriteFile(source, GzipBytes(MixedBytes(100000))));
    // The event is already set when decoding starts, so the loop ends before its first read. The
    // target exists by then and has to be discarded.
    os::Event stop(true, true);
    uint64_t decoded = 99;
    EXPECT_EQ(GzipDecodeFile(source, target, true, &decoded, &stop), kGzipStopped);
    EXPECT_EQ(decoded, 0u);
    EXPECT_FALSE(os::FileExists(target));
}

}  // namespace
}  // namespace ZkTorvane
