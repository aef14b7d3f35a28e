/*
 * Drives the record retry with scripted engine answers and checks the final answer, the number of
 * records and the number of queries.
 */
#include "engine/ProtectRecordQuery.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ZkTorvane {
namespace {

TEST(ProtectRecordQueryTest, TrustsNoCountBeyondItsRoom) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint32_t>> answers;  // {answer, count written}
        int32_t expected;
        size_t records;
    } cases[] = {
        {"fits", {{0, 4}}, 0, 4},
        {"count above the room on 0", {{0, 1000}}, 0, 10},
        {"grows", {{-4, 25}, {0, 25}}, 0, 25},
        {"huge need is capped", {{-4, 0xFFFFFFFF}, {0, 0xFFFFFFFF}}, 0, kProtectRecordMaxRoom},
        {"second -4 fails", {{-4, 25}, {-4, 50}}, -4, 0},
        {"engine failure", {{-7, 0}}, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t call = 0;
        std::vector<uint32_t> rooms;
        std::vector<te_protect_record> out;
        const int32_t answer = QueryProtectRecords<te_protect_record>(
            [&](uint32_t* count, te_protect_record* buffer) {
                rooms.push_back(*count);
                // Fills all the room offered, so a count larger than the buffer becomes an
                // out-of-bounds write.
                for (uint32_t i = 0; i < *count; ++i) buffer[i].words[0] = i;  // ASan: in room
                // at() throws on a query beyond the script; the last expectation catches one too
                // few.
                auto [result, written] = c.answers.at(call++);
                *count = written;
                return result;
            },
            &out);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(out.size(), c.records);
        EXPECT_EQ(rooms.front(), kProtectRecordFirstRoom);
        EXPECT_EQ(call, c.answers.size());
    }
}

}  // namespace
}  // namespace ZkTorvane
