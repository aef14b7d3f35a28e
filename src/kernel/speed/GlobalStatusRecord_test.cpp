/*
 * Checks what a status record yields for each length, mask and field value, and that a refused
 * read leaves the kept values as they were. Most tests build a record with FullRecord, copy it
 * into a larger buffer with Bytes, view it through CGlobalStatusRecord and compare a Kept filled
 * by ReadAll with the expected one. The last test takes its records from the engine interface
 * instead and also checks their release.
 */
#include "kernel/speed/GlobalStatusRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineResultSet.h"
#include "foundation/KernelResults.h"
#include "kernel/speed/SpeedTestSupport.h"
#include "platform/DebugOutput.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// Every field at a value the kernel takes and that differs from its initial one.
te_global_info FullRecord(uint32_t length, uint64_t mask) {
    // length and mask are written as given, even when they don't match the real size; that is how
    // the tests make short or overlong records.
    te_global_info r{};
    r.header.length = length;
    r.header.tick = 0x12345678;
    r.header.mask = mask;
    r.dht_status = 2;
    r.upnp_status = 3;
    r.nat = 1;
    r.network_quality = 2;
    r.download_bytes = 10;
    r.third_bytes = 30;
    r.upload_bytes = 20;
    r.speed_limit_status = 1;
    r.speed_limit_value = 500;
    return r;
}

// 100 bytes: the record, then zeros.
std::vector<uint8_t> Bytes(const te_global_info& record) {
    // The spare bytes let a test claim a length above the record's 72 and still stay inside the
    // buffer.
    std::vector<uint8_t> bytes(100, 0);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The values the kernel keeps, as they start.
struct Kept {
    // These starting values differ from what FullRecord yields, so each field that is read shows
    // up in a comparison.
    uint32_t dht = 0;
    uint32_t upnp = 0;
    HRESULT nat = kNatStateUnknown;
    int32_t quality = -1;
    uint32_t status = 0;
    uint32_t value = 0;
    bool operator==(const Kept&) const = default;
};

// Reads every value as the kernel does; answers how many readers reported a change.
int ReadAll(const CGlobalStatusRecord& record, Kept* kept) {
    // The sum calls all five readers whatever each one answers. The speed-limit reader counts once
    // for its two values, so the highest result is 5, not 6.
    return int(record.ReadDhtStatus(&kept->dht)) + int(record.ReadUpnpStatus(&kept->upnp)) +
           int(record.ReadNatState(&kept->nat)) + int(record.ReadNetworkQuality(&kept->quality)) +
           int(record.ReadSpeedLimitStatus(&kept->status, &kept->value));
}

// FullRecord after mapping: DHT 2 becomes 3, UPnP 3 becomes 2, NAT 1 becomes S_OK; quality 2,
// status 1 and value 500 stay as they are.
const Kept kAllRead{3, 2, S_OK, 2, 1, 500};

// Collects the debug output for a scope.
class CapturedDebugOutput {
public:
    // The sink captures this, so the object must stay where it is until the destructor has put the
    // previous sink back.
    CapturedDebugOutput() {
        m_previous = os::SetDebugSink([this](std::u16string_view t) { m_text += os::ToUtf8(t); });
    }
    // Runs before m_text is destroyed, so no output can reach a dead string.
    ~CapturedDebugOutput() { os::SetDebugSink(m_previous); }
    const std::string& Text() const { return m_text; }

private:
    os::DebugSink m_previous;
    std::string m_text;
};

// The edges are 8 bytes for the tick and 72 for the fields. The last two rows claim more than the
// extent holds (72 in 71, 1000 in 100): the tick still lies within the bytes, the fields are
// refused.
TEST(GlobalStatusRecordTest, TheLengthDecidesWhatIsRead) {
    struct Case {
        uint32_t length;
        uint32_t extent;  // the bytes that hold the record
        bool tick;
        bool fields;
    } cases[] = {
        {0, 100, false, false}, {7, 100, false, false},   {8, 100, true, false},
        {71, 100, true, false}, {72, 100, true, true},    {100, 100, true, true},
        {72, 71, true, false},  {1000, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.extent));
        const std::vector<uint8_t> bytes = Bytes(FullRecord(c.length, 7));
        // The buffer is always 100 bytes; only the extent passed here tells the view that it has
        // fewer.
        const CGlobalStatusRecord record(bytes.data(), c.extent);
        uint32_t tick = 0;
        EXPECT_EQ(record.GetTick(&tick), c.tick);
        EXPECT_EQ(tick, c.tick ? 0x12345678u : 0u);
        CapturedDebugOutput debug;
        EXPECT_EQ(record.CheckLength("GlobalStatusRecord", "Test", 7), c.fields);
        // The report with the record's length must appear exactly when the fields are refused.
        EXPECT_EQ(
            debug.Text().find("object-length = " + std::to_string(c.length)) != std::string::npos,
            !c.fields)
            << debug.Text();
        EXPECT_EQ(record.HasByteCounters(), c.fields);
        Kept kept;
        EXPECT_EQ(ReadAll(record, &kept), c.fields ? 5 : 0);
        EXPECT_EQ(kept, c.fields ? kAllRead : Kept{});
    }
}

TEST(GlobalStatusRecordTest, AMissingRecordReadsNothingAndReportsNothing) {
    // Covers both constructors; the extent of 100 must not count when there are no bytes behind
    // it.
    for (const CGlobalStatusRecord& record :
         {CGlobalStatusRecord(nullptr), CGlobalStatusRecord(nullptr, 100)}) {
        uint32_t tick = 9;
        EXPECT_FALSE(record.IsPresent());
        EXPECT_FALSE(record.GetTick(&tick));
        CapturedDebugOutput debug;
        EXPECT_FALSE(record.CheckLength("GlobalStatusRecord", "Test", 7));
        EXPECT_EQ(debug.Text(), "");
        Kept kept;
        EXPECT_EQ(ReadAll(record, &kept), 0);
    }
}

TEST(GlobalStatusRecordTest, EachMaskBitGuardsItsOwnFields) {
    // 0xF8 has none of the three validity bits, and 0x100000000 lies above the 32 bits that are
    // tested, so neither lets anything through.
    for (const uint64_t mask : {0ull, 1ull, 2ull, 3ull, 4ull, 5ull, 6ull, 7ull, 0xF8ull,
                                0x100000000ull, 0xFFFFFFFFFFFFFFFFull}) {
        SCOPED_TRACE(mask);
        const std::vector<uint8_t> bytes = Bytes(FullRecord(72, mask));
        const CGlobalStatusRecord record(bytes.data(), 72);
        Kept kept;
        ReadAll(record, &kept);
        // Starts from the initial values; the two blocks below add only what bits 1 and 4 allow.
        // Bit 2 guards the counters, which Kept does not hold.
        Kept expected;
        if (mask & 1) {
            expected.dht = 3;
            expected.upnp = 2;
            expected.nat = S_OK;
            expected.quality = 2;
        }
        if (mask & 4) {
            expected.status = 1;
            expected.value = 500;
        }
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(record.HasByteCounters(), (mask & 2) != 0);
    }
}

TEST(GlobalStatusRecordTest, ValuesOutsideTheirSetsKeepTheKeptOne) {
    struct Case {
        uint32_t engine;
        uint32_t dht;     // from the kept 1; also the UPnP mapping
        HRESULT nat;      // from the kept S_OK
        int32_t quality;  // from the kept 1
        uint32_t status;  // from the kept 1
    } cases[] = {
        {0, 0, S_FALSE, 0, 0},       {1, 1, S_OK, 1, 1},           {2, 3, S_OK, 2, 1},
        {3, 2, S_OK, 1, 1},          {4, 1, S_OK, 1, 1},           {0x7FFFFFFF, 1, S_OK, 1, 1},
        {0xFFFFFFFE, 1, S_OK, 1, 1}, {0xFFFFFFFF, 1, S_OK, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        te_global_info r = FullRecord(72, 7);
        // One engine value goes into all five fields, so a row shows which of them know it: 3 maps
        // to 2 for DHT and UPnP, while NAT, quality and status keep theirs.
        r.dht_status = r.upnp_status = r.nat = r.network_quality = r.speed_limit_status = c.engine;
        r.speed_limit_value = c.engine;
        const std::vector<uint8_t> bytes = Bytes(r);
        const CGlobalStatusRecord record(bytes.data(), 72);
        // The kept values start at 1 rather than 0, so a value that was kept can't be mistaken for
        // one reset to 0.
        Kept kept{1, 1, S_OK, 1, 1, 0};
        ReadAll(record, &kept);
        EXPECT_EQ(kept, (Kept{c.dht, c.dht, c.nat, c.quality, c.status, c.engine}))
            << "the speed-limit value is taken as it is";
    }
}

TEST(GlobalStatusRecordTest, AReaderReportsAChangeOnlyWhenTheValueMoves) {
    const std::vector<uint8_t> bytes = Bytes(FullRecord(72, 7));
    const CGlobalStatusRecord record(bytes.data(), 72);
    Kept kept = kAllRead;
    EXPECT_EQ(ReadAll(record, &kept), 0);
    // Only the value differs now, so the reader must report a change although the status is the
    // same.
    kept.value = 499;
    EXPECT_TRUE(record.ReadSpeedLimitStatus(&kept.status, &kept.value));
    EXPECT_EQ(kept, kAllRead);
}

// Records the engine hands out, read through the set that releases them.
class GlobalStatusRecordEngineTest : public testing::EngineLogTest {};

TEST_P(GlobalStatusRecordEngineTest, AScriptedRecordIsReadWithinItsLengthAndReleased) {
    const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
    // Relative to the fake tick, so in the run that starts before the wrap the record has a
    // matching engine tick.
    const uint32_t engineTick = Now() - 200;
    for (const uint32_t length : {0u, 7u, 71u, 72u, 200u}) {
        SCOPED_TRACE(length);
        te_global_info r = FullRecord(length, 7);
        r.header.tick = engineTick;
        std::vector<uint8_t> bytes = Bytes(r);
        // At least 8 bytes remain, so the length and tick fields exist in the answer even when the
        // length says 0 or 7; at 200 the buffer grows with zeros to cover the claim.
        bytes.resize(std::max<size_t>(length, 8));
        m_control.te_ctl_set_answer_bytes("query_global_info_set", bytes.data(),
                                          uint32_t(bytes.size()));
        {
            // The inner scope ends the set's life before the live count is read below. The view is
            // declared after the set and so goes first, never outliving the record it points into.
            CGlobalResultSet set;
            ASSERT_EQ(CDownloadInterface::Functions().query_global_info_set(&options, set.Put()),
                      0);
            // Uses the constructor without an extent: the record's own length is the only bound.
            const CGlobalStatusRecord record(set.Get());
            uint32_t tick = 0;
            EXPECT_EQ(record.GetTick(&tick), length >= 8);
            CapturedDebugOutput debug;
            const bool complete = record.CheckLength("GlobalStatusRecord", "OnTimer", 1);
            EXPECT_EQ(complete, length >= 72);
            Kept kept;
            ReadAll(record, &kept);
            EXPECT_EQ(kept, complete ? kAllRead : Kept{});
        }
        // Zero for each length: a record too short to read must be released as well.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_GLOBAL_INFO), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, GlobalStatusRecordEngineTest,
                         ::testing::Values(testing::kFarFromWrap, testing::kBeforeWrap));

}  // namespace
}  // namespace ZkTorvane
