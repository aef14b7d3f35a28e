/*
 * Checks the separator rule case by case, and the ANSI conversion both with code pages available
 * and with them hidden.
 */
#include "family/helper/HelperText.h"

#include <gtest/gtest.h>

#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

TEST(HelperTextTest, NormalizesTrailingSeparators) {
    struct Case {
        std::u16string path;
        bool withSeparator;
        std::u16string normalized;
    } cases[] = {
        {u"/a/b", true, u"/a/b/"},
        {u"/a/b//", true, u"/a/b/"},
        {u"/a/b\\\\", true, u"/a/b/"},
        {u"/a/b/", false, u"/a/b"},
        {u"", true, u""},
        {u"///", true, u"/"},
        {u"/a/b", false, u"/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.path));
        EXPECT_EQ(NormalizeTrailingBackslash(c.path, c.withSeparator), c.normalized);
    }
}

TEST(HelperTextTest, ConvertsToTheAnsiCodePage) {
    // Compares against an explicit 936, which ties the converter's page argument of 0 to that code
    // page.
    EXPECT_EQ(ConvertWideToAnsi(u"\u6587"), os::ToCodePage(936, u"\u6587"));
    os::HideCodePagesForTesting(true);
    // EXPECT rather than ASSERT lets a failing check still reach the line that makes the code
    // pages visible again for later tests.
    EXPECT_EQ(ConvertWideToAnsi(u"\u6587"), std::nullopt);
    os::HideCodePagesForTesting(false);
}

}  // namespace
}  // namespace ZkTorvane
