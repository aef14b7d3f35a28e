#include "platform/text/Text.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Well-formed text survives both directions unchanged.
TEST(TextTest, Utf8RoundTrips) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"plain ascii", "plain ascii"},
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\u4E2D\u6587\u4E0B\u8F7D", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\x8B\xE8\xBD\xBD"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"a\U0001F600z", "a\xF0\x9F\x98\x80z"},  // surrogate pair
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},      // the last code point
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.wide);
    }
}

TEST(TextTest, LoneSurrogatesBecomeReplacementCharacter) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDC00z", "\xEF\xBF\xBDz"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},                  // high surrogate at the end
        {u"\xD83Dz", "\xEF\xBF\xBDz"},                  // high surrogate before a non-surrogate
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
    }
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacter) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid byte", "\xFF", u"\uFFFD"},
        {"truncated at the end", "ab\xE4\xB8", u"ab\uFFFD"},
        {"truncated four bytes", "\xF0\x9F\x98", u"\uFFFD"},
        {"truncated before ascii", "\xE4\xB8z", u"\uFFFDz"},
        {"lead after lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromUtf8(c.utf8), c.wide);
    }
}

// Overlong forms, encoded surrogates and values past U+10FFFF decode to nothing but
// replacement characters (how many is the decoder's choice), never to the code point.
TEST(TextTest, MalformedSequencesDecodeToReplacementsOnly) {
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xED\xA0\x80",
                            "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"}) {
        SCOPED_TRACE(bad);
        const std::u16string wide = FromUtf8(bad);
        EXPECT_FALSE(wide.empty());
        EXPECT_EQ(wide.find_first_not_of(u'\uFFFD'), std::u16string::npos);
    }
}

// Native names decode so that encoding gives back the very same bytes.
TEST(TextTest, NativePathsRoundTripEveryByteString) {
    struct Case {
        const char* name;
        std::string native;
        std::u16string wide;
    } const cases[] = {
        {"utf-8", "/tmp/caf\xC3\xA9/\xF0\x9F\x98\x80", u"/tmp/caf\u00E9/\U0001F600"},
        {"latin-1 byte", "/tmp/caf\xE9", u"/tmp/caf\xDCE9"},
        {"gbk name", "\xD6\xD0\xCE\xC4", u"\xDCD6\xDCD0\xDCCE\xDCC4"},
        {"truncated sequence", "a\xE4\xB8z", u"a\xDCE4\xDCB8z"},
        {"encoded surrogate", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"0xFF", "\xFF", u"\xDCFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromNativePath(c.native), c.wide);
        EXPECT_EQ(ToNativePath(c.wide), c.native);
    }
}

// A path that no native name matches is refused rather than changed into another name.
TEST(TextTest, NativePathRefusesWhatNoNameMatches) {
    struct Case {
        const char* name;
        std::u16string wide;
    } const cases[] = {
        {"embedded NUL", std::u16string(u"victim\0.tmp", 11)},
        {"high surrogate alone", u"a\xD800"},
        {"low surrogate below the escapes", u"a\xDC41"},
        {"escapes spelling valid UTF-8", u"\xDCC3\xDCA9"},  // would name "\u00E9"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToNativePath(c.wide), std::nullopt);
    }
    // Text that is not a path keeps its lenient form.
    EXPECT_EQ(ToUtf8(u"\xDCFF"), "\xEF\xBF\xBD");
    EXPECT_EQ(FromUtf8("\xFF"), u"\uFFFD");
}

TEST(TextTest, CodePage936RoundTripsChinese) {
    const std::u16string wide = u"\u4E2D\u6587\u4E0B\u8F7D";  // 中文下载
    const std::string gbk = "\xD6\xD0\xCE\xC4\xCF\xC2\xD4\xD8";
    for (uint32_t codePage : {kCodePageGbk, kCpAcp, kCodePageAnsi}) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(ToCodePage(codePage, wide), gbk);
        EXPECT_EQ(FromCodePage(codePage, gbk), wide);
        EXPECT_EQ(ToCodePage(codePage, u"mixed \u6587 text"), "mixed \xCE\xC4 text");
    }
}

TEST(TextTest, CodePage936ReplacesWhatItCannotConvert) {
    EXPECT_EQ(ToCodePage(kCodePageGbk, u"a\u0E01b"), "a?b");     // Thai has no GBK form
    EXPECT_EQ(ToCodePage(kCodePageGbk, u"a\xD800"), "a?");       // lone surrogate at the end
    EXPECT_EQ(FromCodePage(kCodePageGbk, "a\xD6"), u"a\uFFFD");  // truncated double byte
    EXPECT_EQ(FromCodePage(kCodePageGbk, "\xFFz"), u"\uFFFDz");
    // A long text crosses the converter's buffer several times.
    std::u16string longWide;
    std::string longGbk;
    for (int i = 0; i < 3000; ++i) {
        longWide += u"\u4E2Dx";
        longGbk += "\xD6\xD0x";
    }
    EXPECT_EQ(ToCodePage(kCodePageGbk, longWide), longGbk);
    EXPECT_EQ(FromCodePage(kCodePageGbk, longGbk), longWide);
}

TEST(TextTest, Utf8CodePageUsesOwnCodecAndUnknownPageIsNullopt) {
    EXPECT_EQ(ToCodePage(kCodePageUtf8, u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(FromCodePage(kCodePageUtf8, "\xFF"), u"\uFFFD");
    EXPECT_EQ(ToCodePage(12345, u"text"), std::nullopt);
    EXPECT_EQ(FromCodePage(12345, "text"), std::nullopt);
}

TEST(TextTest, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsIgnoreCaseAscii(u"TaskDb.DAT", u"taskdb.dat"));
    EXPECT_FALSE(EqualsIgnoreCaseAscii(u"\u00C9", u"\u00E9"));
    EXPECT_FALSE(EqualsIgnoreCaseAscii(u"ab", u"abc"));
    // 0x5B and 0x7B differ by 32 but are no letters.
    EXPECT_FALSE(EqualsIgnoreCaseAscii(u"[", u"{"));
    EXPECT_EQ(ToLowerWString(u"AZaz@[`{\u00C9"), u"azaz@[`{\u00C9");
    EXPECT_EQ(StringLength(nullptr), 0u);
    EXPECT_EQ(StringLength(u"abc"), 3u);
}

}  // namespace
}  // namespace os
