/*
 * Runs ReadTorrentInfoHash over one small torrent and altered forms of it, and compares the answer
 * with the SHA-1 of the info bytes or with a refusal. Expected hashes come from the same
 * Sha1Digest that the reader uses, so the tests pin which bytes are hashed, not the digest itself.
 */
#include "foundation/crypto/TorrentInfoHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/crypto/Digest.h"

namespace zk::win32 {
namespace {

// The lengths in the text must match the strings behind them: the 20 after pieces counts the 20
// 'h' bytes appended here.
const std::string kInfo =
    "d6:lengthi5e4:name1:a12:piece lengthi16e6:pieces20:" + std::string(20, 'h') + "e";
const std::string kTorrent = "d8:announce8:http://t4:info" + kInfo + "e";

std::string Sha1(const std::string& bytes) {
    uint8_t digest[kSha1DigestSize];
    EXPECT_TRUE(Sha1Digest(bytes.data(), bytes.size(), digest));
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The hash read from the bytes, or "" when they are refused.
std::string Read(const std::string& bytes) {
    uint8_t out[kSha1DigestSize];
    // A hash is 20 characters long, so the empty string cannot be mistaken for one.
    if (!ReadTorrentInfoHash(bytes, out)) return "";
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// The depth limit is met from both sides. The info value is walked at depth 1 and x's value at
// depth 2, so 63 lists end at depth 64, which is kMaxTorrentDepth, while a 64th reaches 65 and is
// refused.
TEST(TorrentInfoHashTest, HashesTheInfoDictionaryAsTheFileHoldsIt) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"a torrent", kTorrent, Sha1(kInfo)},
        {"one trailing newline", kTorrent + "\n", Sha1(kInfo)},
        {"the first of two info keys", "d4:info" + kInfo + "4:infod1:xi1eee", Sha1(kInfo)},
        {"deepest nesting inside info",
         "d4:infod1:x" + std::string(63, 'l') + std::string(63, 'e') + "ee",
         Sha1("d1:x" + std::string(63, 'l') + std::string(63, 'e') + "e")},
        {"nesting past the limit",
         "d4:infod1:x" + std::string(64, 'l') + std::string(64, 'e') + "ee", ""},
        {"two trailing newlines", kTorrent + "\n\n", ""},
        {"bytes after the dictionary", kTorrent + "x", ""},
        {"no info", "d8:announce1:xe", ""},
        {"info not a dictionary", "d4:info4:infoe", ""},
        {"not a dictionary", "l4:info" + kInfo + "e", ""},
        {"a key that is no string", "di1e4:info" + kInfo + "e", ""},
        {"an integer of 19 digits", "d4:infod1:xi1234567890123456789eee", ""},
        {"a string longer than the file", "d4:infod1:x99:abcee", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), c.expected);
    }
}

// A copy cut anywhere, as a crash in the middle of writing it leaves it, never
// passes for the torrent.
TEST(TorrentInfoHashTest, NoCutCopyHasAnInfoHash) {
    // The longest prefix tried lacks just the closing 'e'.
    for (size_t length = 0; length < kTorrent.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Read(kTorrent.substr(0, length)), "");
    }
    uint8_t out[kSha1DigestSize] = {0x5A};
    EXPECT_FALSE(ReadTorrentInfoHash("d4:infod", out));
    EXPECT_EQ(out[0], 0x5A) << "out untouched";
    EXPECT_FALSE(ReadTorrentInfoHash(kTorrent, nullptr));
}

}  // namespace
}  // namespace zk::win32
