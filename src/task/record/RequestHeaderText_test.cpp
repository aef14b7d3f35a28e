/*
 * Runs both header checks over accepted and refused texts, with a table for the multi-line check.
 */
#include "task/record/RequestHeaderText.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

TEST(RequestHeaderTextTest, AHeaderLineHasNoLineBreak) {
    EXPECT_TRUE(IsSingleHeaderLine(u""));
    EXPECT_TRUE(IsSingleHeaderLine(u"a=1; b=2"));
    // The breaks sit at the end, in the middle and at the start, so a check of one position alone
    // would fail.
    for (const char16_t* text : {u"a=1\r", u"a=1\nSet: x", u"\r\na=1"})
        EXPECT_FALSE(IsSingleHeaderLine(text)) << os::ToUtf8(text);
}

TEST(RequestHeaderTextTest, HeadersAreNameValueLinesJoinedByCrlf) {
    struct Case {
        const char16_t* text;
        bool accepted;
    } cases[] = {
        {u"", true},
        {u"X-A: 1", true},
        {u"X-A: 1\r\nX-B:", true},
        {u"X~!#$%&'*+-.^_`|: v", true},
        {u"X-A: 1\nX-B: 2", false},       // bare LF
        {u"X-A: 1\rX-B: 2", false},       // bare CR
        {u"X-A: 1\r\n folded", false},    // folded line
        {u"X-A: 1\r\n\tfolded", false},   // folded with a tab
        {u"X-A: 1\r\n", false},           // an empty last line ends the headers
        {u"X-A: 1\r\n\r\nGET /", false},  // an empty line inside
        {u"X-A: 1\r\r\n", false},
        {u"no colon", false},
        {u": no name", false},
        {u"X A: 1", false},
        {u"X(A): 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.text));
        // In the CR CR LF case the split happens at the second CR, so the first stays in the value
        // and is refused there. The folded lines fail because they hold no colon.
        EXPECT_EQ(IsRequestHeaderText(c.text), c.accepted);
    }
}

}  // namespace
}  // namespace ZkTorvane
