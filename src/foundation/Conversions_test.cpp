/*
 * Checks the conversions from two tables, one per direction, which hold a function, its name for
 * the trace and the sample text in its encoding. The table tests run each row through normal,
 * empty and failing input; the others pin down length counting, surrogate pairs and malformed
 * input. Output strings in the table tests start as "old", so text left behind by a conversion
 * shows up as a mismatch.
 */
#include "foundation/Conversions.h"

#include <gtest/gtest.h>

#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

// Four characters, three bytes each in UTF-8 (12) and two each in GBK (8), so a mix-up of
// character and byte counts shows.
const std::u16string kChinese = u"\u4E2D\u6587\u4E0B\u8F7D";  // 中文下载
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\x8B\xE8\xBD\xBD";
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4\xCF\xC2\xD4\xD8";

using WideIn = bool (*)(const char16_t*, size_t, std::string*);
using NarrowIn = bool (*)(const char*, size_t, std::u16string*);

// The WideToAnsi row expects the GBK bytes, so the tests rely on the ANSI code page being 936
// where they run.
struct WideCase {
    const char* name;
    // The pointer type also picks the pointer-and-length overload, as the function names are
    // overloaded.
    WideIn convert;
    std::string expected;  // of kChinese
} const kWideIn[] = {
    {"WideToUtf8", &WideToUtf8, kChineseUtf8},
    {"WideToGbk", &WideToGbk, kChineseGbk},
    {"WideToAnsi", &WideToAnsi, kChineseGbk},
};

struct NarrowCase {
    const char* name;
    NarrowIn convert;
    std::string input;  // kChinese in the function's encoding
} const kNarrowIn[] = {
    {"Utf8ToWide", &Utf8ToWide, kChineseUtf8},
    {"GbkToWide", &GbkToWide, kChineseGbk},
    {"AnsiToWide", &AnsiToWide, kChineseGbk},
};

TEST(ConversionsTest, ConvertsChineseInEveryDirection) {
    for (const WideCase& c : kWideIn) {
        SCOPED_TRACE(c.name);
        std::string out = "old";
        c.convert(kChinese.c_str(), kChinese.size(), &out);
        EXPECT_EQ(out, c.expected);
    }
    for (const NarrowCase& c : kNarrowIn) {
        SCOPED_TRACE(c.name);
        std::u16string out = u"old";
        c.convert(c.input.c_str(), c.input.size(), &out);
        EXPECT_EQ(out, kChinese);
    }
}

// A null text or a length of 0 clears the out string, even for a valid pointer.
TEST(ConversionsTest, NullTextOrZeroLengthGivesEmptyOutput) {
    for (const WideCase& c : kWideIn) {
        SCOPED_TRACE(c.name);
        std::string out = "old";
        // The length of 5 must be ignored when the pointer is null.
        c.convert(nullptr, 5, &out);
        EXPECT_EQ(out, "");
        out = "old";
        c.convert(kChinese.c_str(), 0, &out);
        EXPECT_EQ(out, "");
    }
    for (const NarrowCase& c : kNarrowIn) {
        SCOPED_TRACE(c.name);
        std::u16string out = u"old";
        c.convert(nullptr, 5, &out);
        EXPECT_EQ(out, u"");
        out = u"old";
        c.convert(c.input.c_str(), 0, &out);
        EXPECT_EQ(out, u"");
    }
}

// The length counts input characters: the rest of the text, and a terminator
// inside the counted range, are not looked at as the end.
TEST(ConversionsTest, LengthCountsCharactersNotTerminator) {
    std::string narrow;
    WideToUtf8(u"abcdef", 3, &narrow);
    EXPECT_EQ(narrow, "abc");
    // Two characters in, four bytes out: the length counts input units, not output bytes.
    WideToGbk(kChinese.c_str(), 2, &narrow);
    EXPECT_EQ(narrow, "\xD6\xD0\xCE\xC4");
    std::u16string wide;
    Utf8ToWide("a\0b", 3, &wide);
    // The expected string needs its explicit length 3 as well; built from the literal alone it
    // would end after "a".
    EXPECT_EQ(wide, std::u16string(u"a\0b", 3));
    // For narrow input the units are bytes, so 2 covers just the first of the two characters.
    GbkToWide("\xD6\xD0\xCE\xC4", 2, &wide);
    EXPECT_EQ(wide, u"\u4E2D");
}

// A conversion the system cannot make answers false and leaves no old text behind.
TEST(ConversionsTest, FailedCodePageConversionClearsOutputAndReportsIt) {
    // The destructor makes the code pages available again when the test ends, so the switch does
    // not carry over into later tests.
    struct Hidden {
        Hidden() { os::HideCodePagesForTesting(true); }
        ~Hidden() { os::HideCodePagesForTesting(false); }
    } hidden;
    for (const WideCase& c : kWideIn) {
        SCOPED_TRACE(c.name);
        std::string out = "old";
        // The cast selects one overload so that the pointers can be compared. UTF-8 does not go
        // through a code page here, so its rows must still succeed while the others fail.
        const bool isUtf8 = c.convert == static_cast<WideIn>(&WideToUtf8);
        EXPECT_EQ(c.convert(kChinese.c_str(), kChinese.size(), &out), isUtf8);
        EXPECT_EQ(out, isUtf8 ? c.expected : "");
    }
    for (const NarrowCase& c : kNarrowIn) {
        SCOPED_TRACE(c.name);
        std::u16string out = u"old";
        const bool isUtf8 = c.convert == static_cast<NarrowIn>(&Utf8ToWide);
        EXPECT_EQ(c.convert(c.input.c_str(), c.input.size(), &out), isUtf8);
        EXPECT_EQ(out, isUtf8 ? kChinese : u"");
    }
}

TEST(ConversionsTest, SurrogatePairsAndBadInputThroughUtf8) {
    // U+1F600 is two UTF-16 units but one character, so it must become a single four-byte
    // sequence, not two three-byte ones.
    EXPECT_EQ(WideToUtf8(std::u16string(u"x\U0001F600")), "x\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide(std::string("x\xF0\x9F\x98\x80")), u"x\U0001F600");
    EXPECT_EQ(WideToUtf8(std::u16string(u"\xDC00")), "\xEF\xBF\xBD");
    // These are the first two bytes of a three-byte character; the cut sequence gives one U+FFFD,
    // not one per byte.
    EXPECT_EQ(Utf8ToWide(std::string("\xE4\xB8")), u"\uFFFD");
    EXPECT_EQ(WideToAnsi(kChinese), kChineseGbk);
    EXPECT_EQ(AnsiToWide(kChineseGbk), kChinese);
    EXPECT_EQ(WideToUtf8(std::u16string()), "");
}

}  // namespace
}  // namespace zk::win32
