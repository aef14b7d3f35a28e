/*
 * Checks the tracker records at the edge of their capacity, where a URL of 1023 characters fits
 * and one of 1024 does not.
 */
#include "family/bt/BtEngineCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZkTorvane {
namespace {

TEST(BtEngineCallsTest, TrackerRecordsHoldOnlyURLsThatFitTheirRecord) {
    const std::vector<std::u16string> urls = {u"http://a/announce", u"", std::u16string(1023, u'x'),
                                              std::u16string(1024, u'y')};
    const std::vector<te_tracker_record> records = BuildTrackerRecords(urls);
    ASSERT_EQ(records.size(), 2u) << "the empty and the too long one are left out";
    EXPECT_EQ(records[0].length, 17u);
    EXPECT_EQ(std::u16string(records[0].url, records[0].length), urls[0]);
    EXPECT_EQ(records[0].url[17], 0) << "terminated";
    EXPECT_EQ(records[1].length, 1023u);
    EXPECT_EQ(records[1].url[1023], 0);
}

}  // namespace
}  // namespace ZkTorvane
