/*
 * Checks the Base64 buffer forms with small tables of text and expected result, then the string
 * forms with a round trip of every byte value. Much of the checking is on the length argument: the
 * exact size asked for, the size written, and the cases where it must stay untouched.
 */
#include "foundation/crypto/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zk::win32 {
namespace {

// The pointer lives only as long as the string. A temporary such as Bytes("abc") lasts until the
// end of the full expression, so it can be passed on but not stored.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Base64Test, EncodesWithPaddingAndReportsTheNeededLength) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\xFF\x00", 2), "/wA="}};
    // The inputs leave 0, 1 or 2 bytes after the last full group. The last one holds a zero byte,
    // so its size has to come from the string and not from a terminator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        uint8_t buffer[16];
        size_t length = c.out.size();  // one short: the NUL does not fit
        EXPECT_EQ(Base64Encode(buffer, &length, Bytes(c.in), c.in.size()), kBase64BufferTooSmall);
        EXPECT_EQ(length, c.out.size() + 1);
        // Passes the length the call before it reported, which shows that an exact fit is
        // accepted.
        ASSERT_EQ(Base64Encode(buffer, &length, Bytes(c.in), c.in.size()), 0);
        EXPECT_EQ(length, c.out.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), c.out);
    }
    size_t length = 16;
    uint8_t buffer[16];
    EXPECT_EQ(Base64Encode(buffer, &length, nullptr, 3), kBase64BufferTooSmall);
    EXPECT_EQ(Base64Encode(buffer, &length, Bytes("abc"), 0), kBase64BufferTooSmall);
    EXPECT_EQ(length, 16u);
}

TEST(Base64Test, DecodesValidTextAndSkipsLineBreaks) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"Zg==", "f"},
                 {"Zm8=", "fo"},
                 {"Zm9vYmFy", "foobar"},
                 {"Zm9v\r\nYmFy", "foobar"},
                 {"Zm9v\nYmFy\n", "foobar"},
                 {"Zm8", ""},
                 {"Zm8==", "fo"},
                 {"\r\n", ""}};
    // "Zm8" never fills a group of four and so gives nothing. In "Zm8==" the first "=" completes
    // the group and the second is left in an unfinished one, which is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        uint8_t buffer[16];
        size_t length = sizeof buffer;
        ASSERT_EQ(Base64Decode(buffer, &length, Bytes(c.in), c.in.size()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), c.out);
    }
}

TEST(Base64Test, RefusesInvalidText) {
    const char* cases[] = {"Zm9v YmFy", "Zm9v\rYmFy", "Zg===", "Zg==Zg==", "Zm9\x80", "Zm9v-", ""};
    // In order: a blank, a CR without LF, three "=", data after "=", a byte above 127, a character
    // outside the alphabet, and empty text.
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        uint8_t buffer[16];
        size_t length = sizeof buffer;
        EXPECT_EQ(Base64Decode(buffer, &length, Bytes(c), std::strlen(c)), kBase64InvalidCharacter);
        EXPECT_EQ(length, sizeof buffer);
    }
    size_t length = 16;
    EXPECT_EQ(Base64Decode(nullptr, &length, nullptr, 4), kBase64InvalidCharacter);
}

TEST(Base64Test, DecodeReportsTheNeededLength) {
    const std::string text = "Zm9vYmFy";  // 8 characters: (6 * 8 + 7) / 8 = 6
    size_t length = 5;
    uint8_t buffer[8];
    EXPECT_EQ(Base64Decode(buffer, &length, Bytes(text), text.size()), kBase64BufferTooSmall);
    EXPECT_EQ(length, 6u);
    // A null buffer with a length of 0 is the way to ask for the size alone.
    length = 0;
    EXPECT_EQ(Base64Decode(nullptr, &length, Bytes(text), text.size()), kBase64BufferTooSmall);
    EXPECT_EQ(length, 6u);
}

TEST(Base64Test, StringFormsRoundTripAndRefuseEmptyInput) {
    std::string all;
    // 256 bytes are 85 groups of three and one byte over, so the round trip also passes through
    // "==" padding.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    std::string encoded, decoded;
    ASSERT_TRUE(Base64EncodeString(all, &encoded));
    ASSERT_TRUE(Base64DecodeString(encoded, &decoded));
    EXPECT_EQ(decoded, all);

    std::u16string wide;
    ASSERT_TRUE(Base64EncodeToWide("foob", &wide));
    EXPECT_EQ(wide, u"Zm9vYg==");

    // Old content must be gone after a failure, so that it is not taken for a result.
    decoded = "stale";
    EXPECT_FALSE(Base64DecodeString("", &decoded));
    EXPECT_FALSE(Base64DecodeString("no blanks", &decoded));
    EXPECT_TRUE(decoded.empty());
    EXPECT_FALSE(Base64EncodeString("", &encoded));
    EXPECT_FALSE(Base64EncodeToWide("", &wide));
}

}  // namespace
}  // namespace zk::win32
