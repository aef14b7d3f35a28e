/*
 * Builds offline links in memory and checks what the link parsers and the text helpers make of
 * them. Path links come from VodLink, which computes real MD5 digests over its ids, so a case can
 * spoil one piece while the rest stays valid. Query links are written out as text. Tables of cases
 * drive the range, query, file name and hex checks, and SCOPED_TRACE names the failing row. The
 * configured host list is state that outlives a call, so the test that sets it also empties it.
 */
#include "family/url/OfflineUrlInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "family/url/OfflineUrlText.h"
#include "foundation/crypto/Digest.h"

namespace ZkTorvane {
namespace {

// Two digits per byte, high half first, so leading zeros stay: 20 bytes give exactly 40
// characters.
std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// No leading zeros, so the digit count may be odd: 4096 gives "1000" and 2047 gives "7ff". The
// largest value needs 16 digits and the terminator, which fit the 24 characters.
std::string HexNumber(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

// A path link built the way the service builds it, with its digests.
struct VodLink {
    uint32_t kind = 2;
    uint64_t size = 4096;
    std::vector<std::string> values;  // pieces 6 onward, before the digests
    std::vector<std::string> extra;   // pieces 12 onward (kinds 1 and 10000)
    std::string name = "movie.mp4";
    // Each flag flips one bit of a digest. The text stays 32 valid hex digits, so only comparing
    // the digest can tell.
    bool breakDigest = false;
    bool breakSecondDigest = false;

    // Pieces count from 0 and skip the empty one after "http:": scheme 0, host 1, kind 2, GCID 3,
    // CID 4, size 5, then the values. The first digest is always next to last, behind the extra
    // texts and the second digest.
    std::string Build() const {
        uint8_t ids[48] = {};
        for (int i = 0; i < 40; ++i) ids[i] = uint8_t(i + 1);  // GCID, then CID
        // The digest covers the size as 8 little-endian bytes, while the link carries it as a hex
        // number: 4096 sets ids[41] to 0x10 and leaves the other seven bytes zero, but reads
        // "1000" in the link.
        for (int i = 0; i < 8; ++i) ids[40 + i] = uint8_t(size >> (8 * i));
        uint8_t digest[16];
        zk::win32::Md5Digest(ids, sizeof(ids), digest);
        // Flipped before the second message is put together, so the second digest covers the
        // changed text and still agrees with the link.
        if (breakDigest) digest[0] ^= 1;
        std::string link = "http://vod.example.com:8080/" + std::to_string(kind) + "/" +
                           Hex(ids, 20) + "/" + Hex(ids + 20, 20) + "/" + HexNumber(size) + "/";
        for (const std::string& value : values) link += value + "/";
        // Without extra texts no second digest is written either, so a link with six values then
        // has 14 pieces.
        if (!extra.empty()) {
            // The ids, their MD5 padding, the extra texts and the first digest's text.
            std::string message(reinterpret_cast<const char*>(ids), 48);
            // 48 id bytes and 16 of padding fill one 64-byte MD5 block. The length field holds 384
            // bits, 0x180, low byte first. The explicit 16 is needed because the literal contains
            // zero bytes.
            message += std::string("\x80\0\0\0\0\0\0\0\x80\x01\0\0\0\0\0\0", 16);
            for (const std::string& piece : extra) message += piece;
            message += Hex(digest, 16);
            uint8_t second[16];
            zk::win32::Md5Digest(message.data(), message.size(), second);
            if (breakSecondDigest) second[15] ^= 1;
            for (const std::string& piece : extra) link += piece + "/";
            link += Hex(second, 16) + "/";
        }
        return link + Hex(digest, 16) + "/" + name;
    }
};

TEST(OfflineUrlInfoTest, HeadAndTailOfKindTwo) {
    VodLink link;
    // One byte less than a 1024-byte head and a 1024-byte tail need together.
    link.size = 2047;
    COfflineUrlInfo info;
    EXPECT_FALSE(ParseVodPath(link.Build(), &info));

    link.size = 4096;
    info = {};
    ASSERT_TRUE(ParseVodPath(link.Build(), &info));
    EXPECT_EQ(info.host, "vod.example.com");
    EXPECT_EQ(info.port, 8080u);
    EXPECT_EQ(info.fileSize, 4096u);
    // The three ranges cover the file without gap or overlap: 1024 + 2048 + 1024 = 4096.
    EXPECT_EQ(info.head.start, 0u);
    EXPECT_EQ(info.head.length, 1024u);
    EXPECT_EQ(info.middle.start, 1024u);
    EXPECT_EQ(info.middle.length, 2048u);
    EXPECT_EQ(info.tail.start, 3072u);
    EXPECT_EQ(info.tail.length, 1024u);
    EXPECT_EQ(info.valueX, 512000u) << "piece 6 is the digest here, no 4-byte number";
    EXPECT_EQ(info.valueW, 3072u);
    EXPECT_EQ(info.extension, ".mp4");
    EXPECT_EQ(info.fileName, "movie.mp4");
    EXPECT_EQ(info.verified, 1u);
    // cidText holds the raw bytes 1 to 20 here, not their hex text. The CID follows the GCID in
    // the ids, so its first byte is 21.
    EXPECT_EQ(info.cidText, std::string(reinterpret_cast<const char*>(info.gcid), 20));
    EXPECT_EQ(info.cid[0], 21);

    link.breakDigest = true;
    EXPECT_FALSE(ParseVodPath(link.Build(), &info)) << "every other piece is valid";
}

TEST(OfflineUrlInfoTest, RangesOfTheOtherKinds) {
    struct Case {
        // Kind 3 reads the last value as the tail's start, while kind 10000 takes B as the tail's
        // length and counts back from the end of the file.
        uint32_t kind;
        std::vector<std::string> values;  // A, B, X, Y, Z, last
        // The refused rows sit just past a limit. For kind 3, f00 + 101 is 4097, one more than the
        // size, and a tail starting at 10 leaves no middle after a 16-byte head. For kind 10000,
        // 800 + 801 is also 4097.
        bool parses;
        // In the first row A = 0x10 gives a 16-byte head, the tail runs from 0xF00 = 3840 to 4096,
        // which is 256 bytes, and the middle takes the 3824 between them.
        CByteRange head, middle, tail;
        // The size less B for kind 3, so 4096 - 32 = 4064 in the first row; the last value itself
        // for kind 10000.
        uint64_t valueW;
    } cases[] = {
        {3,
         {"10", "20", "1", "2", "3", "f00"},
         true,
         {0, 16},
         {16, 0xF00 - 16},
         {0xF00, 0x100},
         4096 - 32},
        {3,
         {"10", "0", "1", "2", "3", "1000"},
         true,
         {0, 16},
         {16, 0x1000 - 16},
         {0x1000, 0},
         4096},
        {3, {"10", "101", "1", "2", "3", "f00"}, false, {}, {}, {}, 0},
        {3, {"10", "20", "1", "2", "3", "10"}, false, {}, {}, {}, 0},
        // The tail start near 2^64 used to wrap B + F below the size.
        {3, {"10", "20", "1", "2", "3", "fffffffffffffff0"}, false, {}, {}, {}, 0},
        {10000,
         {"100", "200", "1", "2", "3", "4"},
         true,
         {0, 256},
         {256, 4096 - 768},
         {4096 - 512, 512},
         4},
        {10000, {"800", "801", "1", "2", "3", "4"}, false, {}, {}, {}, 0},
        // A + B wrapped in 32 bits.
        {10000, {"ffffffff", "1", "1", "2", "3", "4"}, false, {}, {}, {}, 0},
        {3, {"10", "20", "1", "2", "3"}, false, {}, {}, {}, 0},
        {3, {"10", "20", "1", "2", "x", "f00"}, false, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.values.back());
        VodLink link;
        link.kind = c.kind;
        link.values = c.values;
        COfflineUrlInfo info;
        ASSERT_EQ(ParseVodPath(link.Build(), &info), c.parses);
        // A refused link may leave info partly written, so its fields are not compared.
        if (!c.parses) continue;
        EXPECT_EQ(info.head.start, c.head.start);
        EXPECT_EQ(info.head.length, c.head.length);
        EXPECT_EQ(info.middle.start, c.middle.start);
        EXPECT_EQ(info.middle.length, c.middle.length);
        EXPECT_EQ(info.tail.start, c.tail.start);
        EXPECT_EQ(info.tail.length, c.tail.length);
        EXPECT_EQ(info.valueW, c.valueW);
        EXPECT_EQ(info.valueX, 1u);
        EXPECT_EQ(info.valueY, 2u);
        EXPECT_EQ(info.valueZ, 3u);
    }
}

TEST(OfflineUrlInfoTest, SecondDigestOfKindsOneAndTenThousand) {
    VodLink link;
    link.kind = 1;
    link.values = {"10", "20", "1", "2", "3", "f00"};
    link.extra = {"extra"};
    COfflineUrlInfo info;
    ASSERT_TRUE(ParseVodPath(link.Build(), &info));
    EXPECT_EQ(info.extraText, "extra");

    link.extra = {"extra", "more"};
    // With several extra texts the second digest runs over all of them joined without a separator,
    // as Build does.
    EXPECT_TRUE(ParseVodPath(link.Build(), &info));
    link.breakSecondDigest = true;
    EXPECT_FALSE(ParseVodPath(link.Build(), &info));
    link.kind = 3;  // other kinds do not check it
    EXPECT_TRUE(ParseVodPath(link.Build(), &info));

    // 15 pieces: a second digest but no extra text.
    link.kind = 10000;
    link.breakSecondDigest = false;
    link.values = {"10", "20", "1", "2", "3", "4"};
    link.extra = {};
    std::string fifteen = link.Build();
    // The inner rfind gives the slash before the name and the outer one the slash before the first
    // digest, so the new piece lands between the last value and that digest.
    fifteen.insert(fifteen.rfind('/', fifteen.rfind('/') - 1), "/0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(ParseVodPath(fifteen, &info));
}

TEST(OfflineUrlInfoTest, RefusesBadPaths) {
    VodLink link;
    const std::string good = link.Build();
    // The rows with another host, port or kind keep everything behind "/2/". The digests cover
    // only the ids and the size, so they still match and the changed piece alone causes the
    // refusal. 70000 is above the largest port, 65535.
    for (const std::string& text :
         {good + " ", std::string("http://h/2/aa"), good.substr(0, good.rfind('/') + 1) + "name",
          std::string("http://h:x/2/") + good.substr(good.find("/2/") + 3),
          std::string("http://h:1:2/2/") + good.substr(good.find("/2/") + 3),
          std::string("http://h:70000/2/") + good.substr(good.find("/2/") + 3),
          std::string("http://h/two/") + good.substr(good.find("/2/") + 3)}) {
        SCOPED_TRACE(text);
        COfflineUrlInfo info;
        EXPECT_FALSE(ParseVodPath(text, &info));
    }
}

// The link loses its last "." part before the path is parsed, so "a.mp4.x" is downloaded as
// "a.mp4" while fileName keeps the full text. A plain "a.mp4" is cut to "a", which has no media
// extension.
TEST(OfflineUrlInfoTest, VodQueryKeepsTheWholeName) {
    SetOfflineServiceHosts({"vod.example.com"});
    VodLink link;
    link.name = "a.mp4.x";
    const std::string base = link.Build();
    COfflineUrlInfo info;
    OfflineQueryMap query;
    ASSERT_TRUE(ParseOfflineUrl(base + "?type=vod", &info, &query));
    EXPECT_EQ(info.url, base.substr(0, base.size() - 2));
    EXPECT_EQ(info.extension, ".mp4");
    EXPECT_EQ(info.fileName, "a.mp4.x");

    info = {};
    EXPECT_TRUE(ParseOfflineVodUrl(base + "?type=vod", &info, &query));
    EXPECT_FALSE(ParseOfflineVodUrl(base + "?type=zvod", &info, &query));
    // Empties the list for the tests that follow, and shows that the same link is refused once no
    // host is configured.
    SetOfflineServiceHosts({});
    EXPECT_FALSE(ParseOfflineVodUrl(base + "?type=vod", &info, &query));

    link.name = "a.mp4";
    EXPECT_FALSE(ParseOfflineUrl(link.Build() + "?type=vod", &info, &query))
        << "the second parse sees the name a";
}

// These links parse without any configured host. The filesize is hexadecimal, so "1000" means 4096
// and "10" means 16. The ext is added to the name only when the name does not end in it already.
// Without a name, the media file name at the end of the link is used.
TEST(OfflineUrlInfoTest, ZvodQueries) {
    const std::string tcid = "0102030405060708090a0b0c0d0e0f1011121314";
    struct Case {
        std::string query;
        bool parses;
        std::string fileName, extension;
        uint64_t fileSize;
    } cases[] = {
        {"type=zvod&tcid=" + tcid + "&name=movie&ext=.mkv&filesize=1000", true, "movie.mkv", ".mkv",
         4096},
        {"type=zvod&tcid=" + tcid + "&name=movie.mkv&ext=.mkv&filesize=1", true, "movie.mkv",
         ".mkv", 1},
        {"type=zvod&name=movie&ext=.mkv&filesize=1000", false, "", "", 0},
        {"type=zvod&tcid=xyz&name=movie&filesize=1000", false, "", "", 0},
        {"type=zvod&tcid=" + tcid + "&name=movie&filesize=", false, "", "", 0},
        {"type=zvod&tcid=" + tcid + "&url=http://h/v&filesize=10&x=a.rmvb", true, "a.rmvb", ".rmvb",
         16},
        {"type=zvod&tcid=" + tcid + "&url=::bad&filesize=10", false, "", "", 0},
        {"type=other&tcid=" + tcid, false, "", "", 0},
        {"tcid=" + tcid, false, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        COfflineUrlInfo info;
        OfflineQueryMap query;
        ASSERT_EQ(ParseOfflineUrl("http://dl.example.com/f.zv?" + c.query, &info, &query),
                  c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(info.fileName, c.fileName);
        EXPECT_EQ(info.extension, c.extension);
        EXPECT_EQ(info.fileSize, c.fileSize);
        EXPECT_EQ(info.cidText, tcid);
        // The tcid's 40 digits decode to 20 bytes in text order, so the last pair "14" lands in
        // cid[19].
        EXPECT_EQ(info.cid[19], 0x14);
        EXPECT_EQ(info.verified, 1u);
    }

    COfflineUrlInfo info;
    OfflineQueryMap query;
    ASSERT_TRUE(ParseOfflineUrl(
        "http://d.e/f?type=zvod&tcid=" + tcid + "&gcid=zz&name=n&url=http://h/n&filesize=1", &info,
        &query));
    EXPECT_EQ(info.gcid[0], 0) << "a bad gcid leaves it zero";
    EXPECT_EQ(info.url, "http://h/n");
    // The map keeps the query's text as it came, even where decoding it failed.
    EXPECT_EQ(query["gcid"], "zz");
    EXPECT_FALSE(ParseOfflineUrl("http://nodot/f?type=zvod", &info, &query));
    EXPECT_FALSE(ParseOfflineUrl("http://d.e/f", &info, &query));
}

TEST(OfflineUrlInfoTest, MediaFileNames) {
    struct Case {
        // The extension is matched from a known list without regard to case, so "rar" yields ".ra"
        // while the file name keeps the whole text.
        const char* text;
        const char* fileName;  // null: refused
        const char* extension;
    } cases[] = {
        {"x/movie.rar", "movie.rar", ".ra"}, {"x=movie.RMVB", "movie.RMVB", ".rmvb"},
        {"movie.mp4", "old.mp4", ".mp4"},    {"a:b\\c.avi?x", "c.avi?x", ".avi"},
        {"movie.txt", nullptr, nullptr},     {"movie", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        COfflineUrlInfo info;
        // A text without a separator before the name keeps the name already in info and adds the
        // extension, hence "old.mp4" for "movie.mp4".
        info.fileName = "old";
        ASSERT_EQ(ParseMediaFileName(c.text, &info), c.fileName != nullptr);
        if (!c.fileName) continue;
        EXPECT_EQ(info.fileName, c.fileName);
        EXPECT_EQ(info.extension, c.extension);
    }
}

TEST(OfflineUrlTextTest, SplitsAndHex) {
    std::vector<std::string> pieces = {"kept"};
    EXPECT_EQ(SplitString("", "/", &pieces, true), 0u);
    EXPECT_EQ(SplitString("a", "", &pieces, true), 0u);
    EXPECT_EQ(pieces, std::vector<std::string>{"kept"});
    // The empty pieces before "a" and between the two slashes are dropped, but the one after the
    // last slash stays, which makes three.
    EXPECT_EQ(SplitString("/a//b/", "/", &pieces, false), 3u);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(SplitString("/a//b", "/", &pieces, true), 4u);
    EXPECT_EQ(pieces, (std::vector<std::string>{"", "a", "", "b"}));
    EXPECT_EQ(SplitString("a::b", "::", &pieces, false), 2u);

    uint8_t buffer[4] = {};
    EXPECT_EQ(HexStringToBytes("0aFf", 4, buffer, 2), 2);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(HexStringToBytes("0aF", 3, buffer, 4), -1);
    EXPECT_EQ(HexStringToBytes("0aFf", 4, buffer, 1), -1);
    EXPECT_EQ(HexStringToBytes("0g", 2, buffer, 4), -1);
    EXPECT_EQ(HexStringToBytes("00", 2, nullptr, 4), -1);

    struct Case {
        const char* hex;
        bool reverse;
        bool ok;
        // All four bytes are compared. Only the decoded ones are reversed: "123" reads as 01 23
        // and becomes 23 01 00 00, the number 0x123 in little-endian order.
        uint8_t bytes[4];
    } cases[] = {
        {"123", false, true, {0x01, 0x23, 0, 0}},
        {"123", true, true, {0x23, 0x01, 0, 0}},
        {"01020304", true, true, {4, 3, 2, 1}},
        {"0102030405", false, false, {}},
        {"", false, false, {}},
        {"1x", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        // The filler proves that the buffer is zeroed on refusal too, not just behind a short
        // value.
        std::memset(buffer, 0xAA, sizeof(buffer));
        EXPECT_EQ(HexToFixedBuffer(buffer, 4, c.hex, c.reverse), c.ok);
        EXPECT_EQ(std::memcmp(buffer, c.bytes, 4), 0);
    }
}

}  // namespace
}  // namespace ZkTorvane
