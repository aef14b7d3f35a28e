/*
 * Checks template expansion by its output text and its splice points, then the text that fragments
 * build from ids, numbers and column names. The expansion tests share one macro table and differ
 * in the name map and splice list they pass.
 */
#include "storage/sql/SqlTemplate.h"

#include <gtest/gtest.h>

#include "platform/text/Text.h"
#include "storage/schema/Schema.h"
#include "storage/sql/SqlFragment.h"
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {
namespace {

TEST(SqlTemplateTest, ExpandsTokens) {
    const SqlTableNameMap names{{u"TaskBase", u"TaskBase5"}};
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"SELECT '$$'", u"SELECT '$'"},
        {u"FROM $:TaskBase$ JOIN $:BtFile$", u"FROM TaskBase5 JOIN BtFile"},
        {u"Status=$TS_Seeding$", u"Status=10"},
        {u"X=$MOCK_VALUE$", u"X=-1"},
        {u"a$NoSuchMacro$b", u"ab"},
        {u"IN ($?1$) AND $?0$x", u"IN () AND x"},
        {u"cost $5", u"cost $5"},  // no closing "$"
        {u"end$", u"end$"},
        {u"$TRUE$$FALSE$", u"10"},
    };
    // In $TRUE$$FALSE$ the middle pair closes one token and opens the next, so it is not the "$$"
    // escape.
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.text));
        // Starts non-empty to show that expansion replaces the output.
        std::u16string out = u"stale";
        ExpandSqlTemplate(c.text, SqlMacroTable, &names, &out, nullptr);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SqlTemplateTest, RecordsSplicePointsInFrameCoordinates) {
    std::u16string frame;
    std::vector<SqlSplicePoint> splices;
    ExpandSqlTemplate(u"SELECT TaskId,$?1$ FROM $:TaskBase$ WHERE $?2$;$?0$", SqlMacroTable,
                      nullptr, &frame, &splices);
    EXPECT_EQ(frame, u"SELECT TaskId, FROM TaskBase WHERE ;");
    ASSERT_EQ(splices.size(), 2u);
    EXPECT_EQ(splices[0].number, 1);
    // "SELECT TaskId," has 14 characters, so fragment 1 goes in at index 14; fragment 2 goes
    // before the final semicolon, and $?0$ adds no entry.
    EXPECT_EQ(splices[0].position, 14u);
    EXPECT_EQ(splices[1].number, 2);
    EXPECT_EQ(splices[1].position, frame.size() - 1);
}

TEST(SqlFragmentTest, BuildsOnlyGeneratedText) {
    const uint64_t ids[] = {5, 0x8000000000000001ull};
    // 64-bit ids are written as signed numbers: 2^63 + 1 becomes 2^63 + 1 - 2^64 =
    // -9223372036854775807.
    EXPECT_EQ(CSqlFragment().AppendIdList(ids).GetText(), u"5,-9223372036854775807");
    const uint32_t smallIds[] = {7, 0xFFFFFFFFu};
    // 32-bit ids are signed at their own width, so all bits set gives -1.
    EXPECT_EQ(CSqlFragment().AppendIdList(smallIds).GetText(), u"7,-1");
    CSqlFragment condition(u"Status=");
    condition.AppendInt64(-3).Append(u" AND ").Append(SchemaColumn(u"CategoryId"));
    EXPECT_TRUE(condition.IsValid());
    EXPECT_EQ(condition.GetText(), u"Status=-3 AND CategoryId");
    // A name that is not a column of the schema spoils the fragment for good.
    CSqlFragment bad;
    bad.Append(SchemaColumn(u"Name; DROP TABLE TaskBase")).Append(SchemaColumn(u"Name"));
    EXPECT_FALSE(bad.IsValid());
}

}  // namespace
}  // namespace ZkTorvane
