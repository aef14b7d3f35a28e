/*
 * Checks that a string's length comes from its prefix and not from a search for NUL, and that null
 * and oversized requests are answered without a crash.
 */
#include "platform/text/Bstr.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

TEST(BstrTest, KeepsLengthEmbeddedNulsAndTerminator) {
    const std::u16string text(u"a\0b\u4E2D", 4);
    BSTR s = SysAllocString(text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(BstrToString(s), text);
    EXPECT_EQ(s[4], u'\0');
    SysFreeString(s);

    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 3u);
    // Reads four characters from a string of three, so the terminator is checked along with the
    // zero fill.
    EXPECT_EQ(std::u16string(zeroed, 4), std::u16string(4, u'\0'));
    SysFreeString(zeroed);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToString(nullptr), u"");
    SysFreeString(nullptr);
}

// A length whose byte count does not fit the 32-bit prefix is refused, not wrapped.
TEST(BstrTest, RefusesLengthThatWouldWrapThePrefix) {
    // Two bytes each for 0x80000000 characters make 2^32, which a 32-bit prefix would store as 0.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

}  // namespace
}  // namespace os
