/*
 * Checks ParseGuid against an id that MakeGuid builds at compile time, so the two parsers must
 * agree, and GuidToString by a round trip through ParseGuid. Refused texts must also leave the
 * output unchanged.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

constexpr GUID kId = MakeGuid("94F29F62-5BDC-41FD-B8BF-41B2269CD696");

TEST(GuidTest, ParsesTheRegistryFormInEitherCaseAndWritesItBack) {
    for (const char* text :
         {"{94F29F62-5BDC-41FD-B8BF-41B2269CD696}", "{94f29f62-5bdc-41fd-b8bf-41b2269cd696}"}) {
        SCOPED_TRACE(text);
        GUID parsed{};
        ASSERT_TRUE(ParseGuid(text, &parsed));
        EXPECT_EQ(parsed, kId);
    }
    GUID back{};
    ASSERT_TRUE(ParseGuid(GuidToString(kId), &back));
    EXPECT_EQ(back, kId);
}

TEST(GuidTest, RefusesEveryOtherTextAndLeavesTheIdAlone) {
    // Most cases keep the length at 38, so they get past the length check and reach the brace,
    // hyphen or digit checks. The zero character needs the explicit length, and its literal is
    // split so that the 6 does not join the octal escape.
    const std::string cases[] = {
        "",
        "{94F29F62-5BDC-41FD-B8BF-41B2269CD69}",    // 37 characters
        "{94F29F62-5BDC-41FD-B8BF-41B2269CD6960}",  // 39 characters
        "{94F29F62-5BDC-41FD-B8BF-41B2269CD696",    // no closing brace
        "94F29F62-5BDC-41FD-B8BF-41B2269CD696",     // no braces
        "(94F29F62-5BDC-41FD-B8BF-41B2269CD696)",
        "{94F29F6-25BDC-41FD-B8BF-41B2269CD696}",  // a hyphen moved
        "{94F29F62-5BDC-41FD-B8BF41B2-269CD696}",
        "{94F29F62-5BDC-41FD-B8BF-41B2269CD69G}",  // a digit that is not hexadecimal
        "{94F29F62-5BDC-41FD-B8BF-41B2269CD6 6}",
        "{+4F29F62-5BDC-41FD-B8BF-41B2269CD696}",
        std::string("{94F29F62-5BDC-41FD-B8BF-41B2269CD6\0"
                    "6}",
                    38),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Starts from a non-zero id, so that both a cleared and a partly written result would
        // show.
        GUID parsed = kId;
        EXPECT_FALSE(ParseGuid(text, &parsed));
        EXPECT_EQ(parsed, kId);
    }
}

}  // namespace
}  // namespace os
