/*
 * Runs the record processors over records the engine library builds from scripted values, and over
 * hand-built byte buffers with short, oversized or inconsistent contents. In the engine tests
 * values are scripted through m_control, a query puts the record into a result set that owns it,
 * and views attached to that record are compared with what was scripted. A view must not be read
 * once its set has given the record back. The holder tests start from CreateRecordBlock, hand the
 * block over with Attach and let adds and replacements move it. The shared fixture collects debug
 * output and expects no engine record to be left alive after a test.
 */
#include "engine/DownloadInterfaceQueryClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineResultSet.h"
#include "platform/DebugOutput.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

// Serves the P2SP, eD2k and global status queries alike; the BitTorrent test builds its own
// request block instead.
const te_query_options kAllFields{12, 0xFFFFFFFF, 0xFFFFFFFF};

// Records produced by the engine library itself, read through the processors.
class EngineRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        // The sink captures the fixture's address, so TearDown has to put the previous sink back
        // before the fixture is destroyed.
        m_previousSink = os::SetDebugSink([this](std::u16string_view text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_debug.emplace_back(text);
        });
    }
    void TearDown() override {
        os::SetDebugSink(m_previousSink);
        // Result sets are locals of the test bodies and are destroyed before TearDown runs, so a
        // record still counted here was leaked by the test.
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u) << "a record was not given back";
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u);
    }

    const EngineFunctionTable& Engine() { return CDownloadInterface::Functions(); }

    // Failure is reported with EXPECT_EQ because gtest's ASSERT macros need a function returning
    // void. Each string goes in with an explicit length.
    te_task_id NewP2spTask() {
        const std::u16string url = u"http://host/movie.mkv", folder = u"/d/", name = u"movie.mkv";
        te_task_id id = NoEngineTask;
        EXPECT_EQ(Engine().create_new_task_u(url.data(), uint32_t(url.size()), 936, nullptr, 0,
                                             0xFFFFFFFF, nullptr, 0, folder.data(),
                                             uint32_t(folder.size()), name.data(),
                                             uint32_t(name.size()), &id),
                  0);
        return id;
    }

    // Fills a task with one value in every field the processors read.
    void Populate(te_task_id id) {
        // These come back as a file size of 5000, 1200 received bytes and 300 sent bytes; the 1200
        // is also what GetValidReceivedBytes answers.
        m_control.te_ctl_set_task_progress(id, 5000, 1200, 300);
        // The two ids differ from their first byte, so reading one at the other's offset shows.
        // The remaining 17 bytes of each are zero.
        const uint8_t cid[20] = {1, 2, 3}, gcid[20] = {9, 8, 7};
        m_control.te_ctl_set_task_ids(id, cid, gcid);
        // Three entries make index 2 the last valid one and index 3 the first out of range.
        const te_channel_entry blocks[3] = {{0, 100}, {200, 300}, {400, 1200}};
        m_control.te_ctl_set_task_blocks(id, blocks, 3);
        // Each pair is a resource type and its bytes; 700 + 500 gives the 1200 received bytes set
        // above.
        const te_byte_count_entry counts[2] = {{1, 700}, {4, 500}};
        m_control.te_ctl_set_task_byte_counts(id, counts, 2);
        te_vip_resource_entry vip{};
        // Copies the eight characters without a terminator, so a reader has to take the length
        // from ip_length.
        std::memcpy(vip.ip, "10.1.2.3", 8);
        vip.ip_length = 8;
        vip.port = 8080;
        m_control.te_ctl_set_task_vip_entries(id, &vip, 1);
        // Seven different values, so a statistic read from a neighbour's offset gives a wrong
        // number instead of passing by chance.
        const uint32_t stats[7] = {11, 12, 13, 14, 15, 16, 17};
        m_control.te_ctl_set_task_stats(id, stats);
        m_control.te_ctl_set_task_channel_flags(id, 1, 77);
    }

    // Matches a substring, so a test can look for the lengths in a report without repeating its
    // file, function and line parts.
    bool DebugContains(const std::u16string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_debug) {
            if (line.find(text) != std::u16string::npos) return true;
        }
        return false;
    }

    zk::testing::EngineControl m_control;
    // The sink that was in place before SetUp; kept only to be restored.
    os::DebugSink m_previousSink;
    // Guards m_debug, which the sink appends to and DebugContains walks.
    std::mutex m_mutex;
    std::vector<std::u16string> m_debug;
};

// Two views share one record: the task fields are read through TaskInfo and the file and resource
// fields through Family, both attached by one call.
TEST_F(EngineRecordTest, P2spRecordReadsThroughItsPairOfViews) {
    const te_task_id id = NewP2spTask();
    Populate(id);
    CP2spTaskResultSet set;
    ASSERT_EQ(Engine().query_p2sp_task_info_set_u(id, &kAllFields, set.Put()), 0);
    // The check comes before the attach: it refuses a record whose arrays or name leave its
    // length, while the views only clamp what they read.
    ASSERT_TRUE(CheckP2spTaskInfoVersion(set.Get(), ".\\P2spTask", "RefreshTaskDetailStatus", 869));

    CP2spTaskResultInfoProcesser views;
    views.Attach(set.Get());
    CTaskResultInfoProcesser& info = views.TaskInfo();
    CFamilyResultInfoProcesser& family = views.Family();
    EXPECT_EQ(info.GetNeedLength(), 212u);

    int32_t state = -1;
    // The task was created but never started, hence the stopped state. The -1 above shows that the
    // getter wrote the value.
    EXPECT_EQ(info.GetEngineTaskState(&state), kRecordFieldValid);
    EXPECT_EQ(state, TE_TASK_STATE_STOPPED);
    uint64_t received = 0, sent = 0, size = 0, valid = 0;
    EXPECT_EQ(info.GetReceivedBytes(&received), kRecordFieldValid);
    EXPECT_EQ(info.GetSentBytes(&sent), kRecordFieldValid);
    EXPECT_EQ(family.GetFileSize(&size), kRecordFieldValid);
    EXPECT_EQ(family.GetValidReceivedBytes(&valid), kRecordFieldValid);
    EXPECT_EQ(std::vector<uint64_t>({received, sent, size, valid}),
              std::vector<uint64_t>({1200, 300, 5000, 1200}));
    std::vector<uint32_t> stats;
    for (uint32_t which = 1; which <= 7; ++which) {
        uint32_t value = 0;
        EXPECT_EQ(info.GetResourceStatistic(which, &value), kRecordFieldValid);
        stats.push_back(value);
    }
    EXPECT_EQ(stats, std::vector<uint32_t>({11, 12, 13, 14, 15, 16, 17}));

    uint32_t count = 0;
    EXPECT_EQ(info.GetChannelEntryCount(&count), kRecordFieldValid);
    ASSERT_EQ(count, 3u);
    const te_channel_entry* entry = nullptr;
    EXPECT_EQ(info.GetChannelEntry(2, &entry), kRecordFieldValid);
    ASSERT_NE(entry, nullptr);
    // The braces copy the field into a temporary, so gtest's reference parameter binds to that
    // value and not to the field inside the record.
    EXPECT_EQ(uint64_t{entry->end}, 1200u);
    EXPECT_EQ(info.GetChannelEntry(3, &entry), kRecordIndexOutOfRange)
        << "an index equal to the count";
    // Out of range clears the pointer, unlike a clear mask bit, which leaves it as it was. The
    // entry found at index 2 must not survive the failed call.
    EXPECT_EQ(entry, nullptr);
    uint32_t first = 0, second = 0;
    EXPECT_EQ(info.GetChannelFlags(&first, &second), kRecordFieldValid);
    EXPECT_EQ(second, 77u);

    uint32_t present = 0;
    uint8_t id20[20] = {};
    EXPECT_EQ(family.GetCid(&present, id20), kRecordFieldValid);
    EXPECT_EQ(present, 1u);
    EXPECT_EQ(id20[2], 3);
    // Reuses the buffer that held the CID; the first byte has to change from 1 to 9.
    EXPECT_EQ(family.GetGcid(&present, id20), kRecordFieldValid);
    EXPECT_EQ(id20[0], 9);
    EXPECT_EQ(family.GetByteCountEntryCount(&count), kRecordFieldValid);
    ASSERT_EQ(count, 2u);
    const te_byte_count_entry* bytes = nullptr;
    EXPECT_EQ(family.GetByteCountEntry(1, &bytes), kRecordFieldValid);
    EXPECT_EQ(uint32_t{bytes->resource_type}, 4u);
    EXPECT_EQ(uint64_t{bytes->bytes}, 500u);
    const te_vip_resource_entry* vip = nullptr;
    EXPECT_EQ(family.GetVipResourceEntries(&count, &vip), kRecordFieldValid);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::string(vip->ip, vip->ip_length), "10.1.2.3");
    EXPECT_EQ(uint16_t{vip->port}, 8080);
    uint32_t remote = 0;
    EXPECT_EQ(family.GetRemoteTaskState(&remote), kRecordFieldNotFilled)
        << "P2SP records have no remote state";

    std::u16string name;
    EXPECT_TRUE(views.GetName(&name));
    // Only the file name is expected here, whereas the eD2k test below expects the folder in front
    // of it.
    EXPECT_EQ(name, u"movie.mkv");

    // The views detach and free nothing: the engine still takes its record back.
    views.Detach();
    // The record goes back only after both views have let go, so neither is left pointing at
    // memory the engine has taken back.
    set.Reset();
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_P2SP_INFO), 0u);
}

TEST_F(EngineRecordTest, ClearMaskBitsAnswerNotFilledAndWriteNothing) {
    const te_task_id id = NewP2spTask();
    Populate(id);
    // The record still carries the populated values; only their mask bits are clear. The getters
    // must therefore refuse by the mask and not because a field is zero.
    m_control.te_ctl_set_task_mask(id, TE_MASK_FILE);  // only the file fields are valid
    CP2spTaskResultSet set;
    ASSERT_EQ(Engine().query_p2sp_task_info_set_u(id, &kAllFields, set.Put()), 0);
    CP2spTaskResultInfoProcesser views;
    views.Attach(set.Get());

    // 12345 matches no scripted value, so a getter that writes despite a clear bit is caught by
    // the comparisons below.
    int32_t state = 12345;
    uint64_t received = 12345;
    uint32_t count = 12345, first = 12345, second = 12345;
    // A non-null marker that is compared but never dereferenced. It separates an untouched pointer
    // from one set to null by an out-of-range answer.
    const te_channel_entry* entry = reinterpret_cast<const te_channel_entry*>(&count);
    EXPECT_EQ(views.TaskInfo().GetEngineTaskState(&state), kRecordFieldNotFilled);
    EXPECT_EQ(views.TaskInfo().GetReceivedBytes(&received), kRecordFieldNotFilled);
    EXPECT_EQ(views.TaskInfo().GetChannelEntryCount(&count), kRecordFieldNotFilled);
    // Index 0 exists in the record, so this answer comes from the mask alone.
    EXPECT_EQ(views.TaskInfo().GetChannelEntry(0, &entry), kRecordFieldNotFilled);
    EXPECT_EQ(views.TaskInfo().GetChannelFlags(&first, &second), kRecordFieldNotFilled);
    EXPECT_EQ(views.Family().GetByteCountEntryCount(&count), kRecordFieldNotFilled);
    EXPECT_EQ(state, 12345);
    EXPECT_EQ(received, 12345u);
    EXPECT_EQ(count, 12345u);
    EXPECT_EQ(entry, reinterpret_cast<const te_channel_entry*>(&count));
    uint64_t size = 0;
    EXPECT_EQ(views.Family().GetFileSize(&size), kRecordFieldValid);
    EXPECT_EQ(size, 5000u);

    // Setters write the field and leave the mask alone.
    views.TaskInfo().SetReceivedBytes(99);
    EXPECT_EQ(views.TaskInfo().GetReceivedBytes(&received), kRecordFieldNotFilled);
    views.TaskInfo().SetMask(TE_MASK_BYTES);
    EXPECT_EQ(views.TaskInfo().GetReceivedBytes(&received), kRecordFieldValid);
    // The 99 was stored while the bit was clear and becomes readable once the bit is set, which
    // proves that the setter reached the record.
    EXPECT_EQ(received, 99u);
}

// Covers what eD2k adds to the family interface: its layout has a remote state field, which P2SP
// answers as not filled.
TEST_F(EngineRecordTest, EmuleRecordCarriesTheRemoteState) {
    const std::u16string link = u"ed2k://|file|a|1|00000000000000000000000000000000|/",
                         folder = u"/d/", name = u"a";
    te_task_id id = NoEngineTask;
    ASSERT_EQ(Engine().create_new_emule_task_u(link.data(), uint32_t(link.size()), nullptr, 0,
                                               folder.data(), uint32_t(folder.size()), nullptr, 0,
                                               name.data(), uint32_t(name.size()), &id),
              0);
    Populate(id);
    CEmuleTaskResultSet set;
    ASSERT_EQ(Engine().query_emule_task_info_set_u(id, &kAllFields, set.Put()), 0);
    ASSERT_TRUE(CheckEmuleTaskInfoVersion(set.Get(), nullptr, nullptr, 1));
    CEmuleTaskResultInfoProcesser views;
    views.Attach(set.Get());
    uint32_t remote = 99;
    EXPECT_EQ(views.Family().GetRemoteTaskState(&remote), kRecordFieldValid);
    // The 99 was overwritten with 0, so the field was read and found to be zero, not skipped.
    EXPECT_EQ(remote, 0u);
    // Writes into the engine's own record: a view may change fixed fields in place, though it
    // neither frees nor grows the block.
    views.Family().SetRemoteTaskState(5);
    EXPECT_EQ(views.Family().GetRemoteTaskState(&remote), kRecordFieldValid);
    EXPECT_EQ(remote, 5u);
    uint64_t valid = 0;
    EXPECT_EQ(views.Family().GetValidReceivedBytes(&valid), kRecordFieldValid);
    EXPECT_EQ(valid, 1200u);
    std::u16string engineName;
    EXPECT_TRUE(views.GetName(&engineName));
    EXPECT_EQ(engineName, u"/d/a");
}

TEST_F(EngineRecordTest, BtRecordLeadsToItsFileRecords) {
    // Supplies the 5000 that SetTick(0) stores near the end of the test.
    zk::testing::FakeClock clock(5000);
    const std::u16string seed = u"/t/x.torrent", folder = u"/d/";
    const uint32_t selected[2] = {0, 3};
    te_task_id id = NoEngineTask;
    ASSERT_EQ(Engine().create_new_bt_task_u(seed.data(), uint32_t(seed.size()), folder.data(),
                                            uint32_t(folder.size()), 2, selected, 0, nullptr, &id),
              0);
    // Scripts the file with primitive index 3: state 1, size 800 and 160 received bytes, as read
    // back below.
    m_control.te_ctl_set_bt_file(id, 3, 1, 800, 160);

    // Request, offset list and query have to lie in one contiguous block, because the query is
    // found by its byte offset from the block's start.
    struct {
        te_bt_task_info_request request;
        uint32_t offsets[1];
        te_bt_file_query query;
    } block{};
    block.request = {36, 0xFFFFFFFF, 0xFFFFFFFF, 1, 36, 1, 1, 0};
    // The query starts 40 bytes in: 36 bytes of request, then one 4-byte offset.
    block.offsets[0] = 40;
    // The 3 picks the file scripted above; the record that comes back carries it as its primitive
    // index.
    block.query = {16, 3, 0xFFFFFFFF, 0xFFFFFFFF};
    te_handle handle = TE_NO_HANDLE;
    // With no pending polls the single result query below gets its answer at once, so the test
    // needs no polling loop.
    m_control.te_ctl_set_pending_polls("submit_get_bt_task_info_set_opt", 0);
    ASSERT_EQ(Engine().submit_get_bt_task_info_set_opt(id, &block.request, &handle), 0);
    CBtTaskResultSet set;
    ASSERT_EQ(Engine().query_get_bt_task_info_set_result(handle, set.Put()), 0);
    // The handle and the record have separate lifetimes: the handle is released here, while the
    // set keeps the record readable for the rest of the test.
    EXPECT_EQ(Engine().release_opt_result(handle), 0);
    // Covers the task record and its array of file record offsets, but not the file records
    // themselves, so the one used below gets its own check.
    ASSERT_TRUE(CheckBtTaskInfoVersion(set.Get(), nullptr, nullptr, 2));

    CBtTaskResultInfoProcesser info;
    info.Attach(set.Get());
    ASSERT_EQ(info.GetFileRecordCount(), 1u);
    uint32_t extent = 0;
    void* fileRecord = info.GetFileRecord(0, &extent);
    ASSERT_NE(fileRecord, nullptr);
    EXPECT_EQ(info.GetFileRecord(1, &extent), nullptr);
    // Fetches the extent again, since the out-of-range call just before was given the same
    // variable.
    info.GetFileRecord(0, &extent);
    ASSERT_TRUE(
        CheckRecordVersion(EngineRecordKind::BtFileInfo, fileRecord, extent, nullptr, nullptr, 3));

    CBtFileResultInfoProcesser file;
    // The file record lies inside the task record, so it is attached with the extent it was given;
    // its own length field could claim more.
    file.Attach(fileRecord, extent);
    uint32_t index = 0, state = 9;
    EXPECT_EQ(file.GetPrimitiveIndex(&index), kRecordFieldValid);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(file.GetEngineFileState(&state), kRecordFieldValid);
    EXPECT_EQ(state, 1u);
    uint64_t size = 0, received = 0;
    EXPECT_EQ(file.GetFileSize(&size), kRecordFieldValid);
    EXPECT_EQ(file.GetValidReceivedBytes(&received), kRecordFieldValid);
    EXPECT_EQ(size, 800u);
    EXPECT_EQ(received, 160u);
    // The file record's tick field is its index; the processor keeps the tick.
    EXPECT_EQ(file.SetTick(0), 5000u);
    EXPECT_EQ(file.GetTick(), 5000u);
    EXPECT_EQ(file.GetPrimitiveIndex(&index), kRecordFieldValid);
    // Had SetTick written to the record's header, the index would now read 5000 instead of 3.
    EXPECT_EQ(index, 3u);
}

TEST_F(EngineRecordTest, GlobalStatusIsReadByOffset) {
    te_global_info scripted{};
    scripted.nat = 1;
    scripted.upload_bytes = 4096;
    m_control.te_ctl_set_global_info(&scripted);
    // The engine's tick lands in the record header, where the base GetTick reads it; unlike the
    // file processor, this one keeps no tick of its own.
    m_control.te_ctl_set_engine_tick(777);
    CGlobalResultSet set;
    ASSERT_EQ(Engine().query_global_info_set(&kAllFields, set.Put()), 0);
    ASSERT_TRUE(CheckGlobalStatusVersion(set.Get(), nullptr, nullptr, 4));
    CGlobalResultInfoProcesser processor;
    processor.Attach(set.Get());
    EXPECT_EQ(processor.GetTick(), 777u);
    te_global_info copy{};
    // The copy succeeds only when the readable bytes cover the whole structure; otherwise the
    // zeroed copy would stay as it is.
    ASSERT_TRUE(processor.CopyFixedPart(&copy));
    EXPECT_EQ(uint32_t{copy.nat}, 1u);
    EXPECT_EQ(uint64_t{copy.upload_bytes}, 4096u);
}

TEST_F(EngineRecordTest, ShortLongAndInconsistentRecordsAreRefusedWithTheLengthReport) {
    // With both names given the report starts with them; the second call shows that a null and an
    // empty name are both left out.
    EXPECT_EQ(FormatRecordLengthReport(".\\P2spTask", "Refresh", 869, 100, 212),
              "File : .\\P2spTask, Function : Refresh, Line = 869, Object version not matched. "
              "object-length = 100, need-length = 212.");
    EXPECT_EQ(FormatRecordLengthReport(nullptr, "", 7, 1, 72),
              "Line = 7, Object version not matched. object-length = 1, need-length = 72.");

    std::vector<uint8_t> bt(400, 0);
    const auto setU32 = [&bt](size_t offset, uint32_t v) {
        std::memcpy(bt.data() + offset, &v, 4);
    };
    // One record shape per row; a countOffset of 0 means no array is set up. Channel entries take
    // 16 bytes, so three from offset 152 end at 152 + 48 = 200 and fit a length of 200, while four
    // end at 216. The huge count times 16 is exactly 2^32, which 32-bit arithmetic would wrap to 0
    // and take for an empty array. An array offset of 20 falls inside the 152-byte fixed part, and
    // offset 0 means no array, whatever the count says.
    struct Case {
        const char* what;
        uint32_t length;
        uint32_t extent;
        size_t countOffset, arrayOffset;
        uint32_t count, array;
        bool accepted;
    } cases[] = {
        {"151 bytes", 151, 400, 0, 0, 0, 0, false},
        {"exactly the need-length", 152, 400, 0, 0, 0, 0, true},
        {"longer than its bytes", 401, 400, 0, 0, 0, 0, false},
        {"channel entries inside", 200, 400, 124, 128, 3, 152, true},
        {"channel entries past the length", 200, 400, 124, 128, 4, 152, false},
        {"huge count", 400, 400, 124, 128, 0x10000000, 152, false},
        {"array inside the fixed part", 300, 400, 48, 52, 1, 20, false},
        {"count without array", 300, 400, 124, 128, 9, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the count and array offset a previous row left behind; those rows write to
        // different fields.
        std::fill(bt.begin(), bt.end(), 0);
        setU32(0, c.length);
        if (c.countOffset) {
            setU32(c.countOffset, c.count);
            setU32(c.arrayOffset, c.array);
        }
        EXPECT_EQ(
            CheckRecordVersion(EngineRecordKind::BtTaskInfo, bt.data(), c.extent, "f", "g", 5),
            c.accepted);
    }
    // Only the 151-byte row has this length, so the text proves that its refusal was reported. The
    // report is built as narrow text but reaches the sink as UTF-16.
    EXPECT_TRUE(DebugContains(u"object-length = 151, need-length = 152."));

    // The checks of engine records take their own length as their extent.
    setU32(0, 151);
    EXPECT_FALSE(CheckBtTaskInfoVersion(bt.data(), nullptr, nullptr, 1));
    // A null record is refused before its length field is read.
    EXPECT_FALSE(CheckP2spTaskInfoVersion(nullptr, nullptr, nullptr, 1));
}

TEST_F(EngineRecordTest, ViewsClampCountsToTheirRecord) {
    // A record whose channel count claims more entries than its bytes hold.
    std::vector<uint8_t> record(212 + 2 * sizeof(te_channel_entry), 0);
    const auto setU32 = [&record](size_t offset, uint32_t v) {
        std::memcpy(record.data() + offset, &v, 4);
    };
    // The length field tells the truth here: 212 + 32 = 244 bytes. Only the counts set below are
    // too large.
    setU32(0, uint32_t(record.size()));
    const uint64_t mask = ~uint64_t(0);
    std::memcpy(record.data() + 8, &mask, 8);
    // The record claims 1000 entries, but (244 - 212) / 16 leaves room for 2.
    setU32(offsetof(te_p2sp_task_info, channel_entry_count), 1000);
    setU32(offsetof(te_p2sp_task_info, channel_entry_offset), 212);
    // The name shares its bytes with the channel entries; each is clamped on its own, so the
    // overlap does not matter.
    setU32(offsetof(te_p2sp_task_info, name_length), 5000);
    setU32(offsetof(te_p2sp_task_info, name_offset), 212);
    CP2spTaskResultInfoProcesser views;
    views.Attach(record.data(), uint32_t(record.size()));
    uint32_t count = 0;
    EXPECT_EQ(views.TaskInfo().GetChannelEntryCount(&count), kRecordFieldValid);
    EXPECT_EQ(count, 2u);
    const te_channel_entry* entry = nullptr;
    // The index is held against the clamped count of 2, not the stored 1000.
    EXPECT_EQ(views.TaskInfo().GetChannelEntry(2, &entry), kRecordIndexOutOfRange);
    std::u16string name;
    EXPECT_TRUE(views.GetName(&name));
    // Characters take two bytes, so 32 bytes hold 16 of the 5000 claimed.
    EXPECT_EQ(name.size(), 16u) << "the name is cut to the 32 bytes behind it";

    // "Reads 0 and resets the count when no array is held."
    setU32(offsetof(te_p2sp_task_info, channel_entry_offset), 0);
    // This getter may write: finding no array, it resets the stored count, which is why it is not
    // const and why the record must be writable.
    EXPECT_EQ(views.TaskInfo().GetChannelEntryCount(&count), kRecordFieldValid);
    EXPECT_EQ(count, 0u);
    // Starts at 1 so that the 0 expected below can only have come from the record.
    uint32_t stored = 1;
    std::memcpy(&stored, record.data() + offsetof(te_p2sp_task_info, channel_entry_count), 4);
    EXPECT_EQ(stored, 0u);
    // A view never grows the record.
    EXPECT_EQ(views.TaskInfo().AddChannelEntry({1, 2}), 0);
    views.Detach();
}

TEST_F(EngineRecordTest, ARecordShortOfItsFixedPartHasNoFields) {
    // A P2SP record cut one byte short of its fixed part, or read through an
    // extent that stops there: every field bit set, and a channel array.
    std::vector<uint8_t> record(212 + sizeof(te_channel_entry), 0);
    const auto setU32 = [&record](size_t offset, uint32_t v) {
        std::memcpy(record.data() + offset, &v, 4);
    };
    const uint64_t mask = ~uint64_t(0);
    std::memcpy(record.data() + 8, &mask, 8);
    setU32(offsetof(te_p2sp_task_info, state), 2);
    setU32(offsetof(te_p2sp_task_info, channel_entry_count), 1);
    setU32(offsetof(te_p2sp_task_info, channel_entry_offset), 212);
    // The readable length is the smaller of the two numbers: 211, 211, 212 and 228. The second row
    // shows that a sufficient length field does not help when the extent stops short, and the
    // third that exactly 212 is enough.
    const struct {
        uint32_t length, extent;
        bool read;
    } cases[] = {{211, 211, false},
                 {uint32_t(record.size()), 211, false},
                 {212, 212, true},
                 {uint32_t(record.size()), uint32_t(record.size()), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.extent);
        // Must be set before Attach, which takes the bounds once; a length changed afterwards
        // would go unnoticed.
        setU32(0, c.length);
        CP2spTaskResultInfoProcesser views;
        views.Attach(record.data(), c.extent);
        int32_t state = -1;
        uint32_t count = 7;
        uint64_t size = 9;
        EXPECT_EQ(views.TaskInfo().GetEngineTaskState(&state),
                  c.read ? kRecordFieldValid : kRecordFieldNotFilled);
        EXPECT_EQ(state, c.read ? 2 : -1);
        EXPECT_EQ(views.Family().GetFileSize(&size),
                  c.read ? kRecordFieldValid : kRecordFieldNotFilled);
        // With a length of 212 the array starts where the record ends, so no entry fits and the
        // count is 0; with 228 one 16-byte entry fits.
        if (views.TaskInfo().GetChannelEntryCount(&count) == kRecordFieldValid)
            EXPECT_EQ(count, c.length == 212 ? 0u : 1u) << "an array is bounded by the record";
        else
            EXPECT_FALSE(c.read);
        views.Detach();
    }
}

TEST_F(EngineRecordTest, HolderGrowsItsArraysGeometrically) {
    CTaskResultInfoProcesser holder(kP2spTaskInfoLayout, RecordOwnership::Holder);
    // The holder takes the block over and frees it later, so the test keeps no pointer to it.
    holder.Attach(CResultInfoProcesser::CreateRecordBlock(212));
    // A new block is zeroed, mask included; without this the getters would answer not filled even
    // after successful adds.
    holder.SetMask(~uint64_t(0));
    // Collects the different block addresses seen. The finished record needs 212 + 1000 * 16 =
    // 16212 bytes, which seven doublings of 212 would cover, so the limit of 30 checked below is
    // generous, while moving on every add could far exceed it.
    std::set<const uint8_t*> blocks;
    const uint32_t adds = 1000;
    for (uint32_t i = 0; i < adds; ++i) {
        ASSERT_EQ(holder.AddChannelEntry({i, i + 1}), 1);
        blocks.insert(holder.GetRecordBytes());
    }
    uint32_t count = 0;
    EXPECT_EQ(holder.GetChannelEntryCount(&count), kRecordFieldValid);
    EXPECT_EQ(count, adds);
    const te_channel_entry* entry = nullptr;
    // Reads the last and then the first entry: the first has to survive every move of the block.
    EXPECT_EQ(holder.GetChannelEntry(999, &entry), kRecordFieldValid);
    EXPECT_EQ(uint64_t{entry->begin}, 999u);
    EXPECT_EQ(holder.GetChannelEntry(0, &entry), kRecordFieldValid);
    EXPECT_EQ(uint64_t{entry->end}, 1u);
    // Doubling moves the block a few times, not once per add.
    EXPECT_LE(blocks.size(), 30u);
    // A record built by a holder has to pass the same check as one from the engine, so its length,
    // counts and offsets must agree after all the growth.
    EXPECT_TRUE(CheckRecordVersion(EngineRecordKind::P2spTaskInfo, holder.GetRecordBytes(),
                                   holder.GetReadableLength(), nullptr, nullptr, 1));
}

TEST_F(EngineRecordTest, HolderReplacesItsVipEntriesAndFreesItsBlock) {
    CFamilyResultInfoProcesser holder(kEmuleFamilyLayout, RecordOwnership::Holder);
    holder.Attach(CResultInfoProcesser::CreateRecordBlock(212));
    // This one bit covers both the VIP entries and the byte counts; both getters answer valid
    // below.
    holder.SetMask(TE_MASK_RESOURCES);
    te_vip_resource_entry entries[3] = {};
    // Only the third entry is marked, so port 21 tells which entry was copied.
    entries[2].port = 21;
    ASSERT_EQ(holder.SetVipResourceEntries(3, entries), 1);
    ASSERT_EQ(holder.AddByteCountEntry({7, 70}), 1);
    // The VIP array now has the byte counts stored behind it. Shrinking it from three entries to
    // one must leave those alone, which the 70 read below confirms.
    ASSERT_EQ(holder.SetVipResourceEntries(1, entries + 2), 1);
    uint32_t count = 0;
    const te_vip_resource_entry* vip = nullptr;
    EXPECT_EQ(holder.GetVipResourceEntries(&count, &vip), kRecordFieldValid);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(uint16_t{vip->port}, 21);
    const te_byte_count_entry* bytes = nullptr;
    EXPECT_EQ(holder.GetByteCountEntry(0, &bytes), kRecordFieldValid);
    EXPECT_EQ(uint64_t{bytes->bytes}, 70u);
    // An empty replacement succeeds even with a null source. The field stays valid and its count
    // becomes 0.
    EXPECT_EQ(holder.SetVipResourceEntries(0, nullptr), 1);
    EXPECT_EQ(holder.GetVipResourceEntries(&count, &vip), kRecordFieldValid);
    EXPECT_EQ(count, 0u);

    // Replacing again and again reuses the old array's room, at the end of the
    // block and in place behind another array.
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(holder.SetVipResourceEntries(3 - i % 3, entries), 1);
    // The sizes cycle through 3, 2 and 1, and the last round (i = 99) stores 3, so the length is
    // taken with the largest array in place. Repeating the cycle must not add a byte.
    const uint32_t settled = holder.GetReadableLength();
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(holder.SetVipResourceEntries(3 - i % 3, entries), 1);
    EXPECT_EQ(holder.GetReadableLength(), settled);
    ASSERT_EQ(holder.AddByteCountEntry({8, 80}), 1);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(holder.SetVipResourceEntries(3 - i % 3, entries), 1);
    // Leaves room for each array to be placed anew about once. If every replacement were appended,
    // the last loop alone would add 201 VIP entries.
    EXPECT_LE(holder.GetReadableLength(),
              settled + 4 * sizeof(te_byte_count_entry) + 3 * sizeof(te_vip_resource_entry));
    EXPECT_EQ(holder.GetByteCountEntryCount(&count), kRecordFieldValid);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(holder.GetVipResourceEntries(&count, &vip), kRecordFieldValid);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(uint16_t{vip[2].port}, 21);
    // The holder frees its block when it goes (the leak checker would say otherwise).
}

TEST_F(EngineRecordTest, HolderCopiesAnEntryReadFromItsOwnBlockBeforeGrowing) {
    CFamilyResultInfoProcesser holder(kP2spFamilyLayout, RecordOwnership::Holder);
    holder.Attach(CResultInfoProcesser::CreateRecordBlock(212));
    holder.SetMask(~uint64_t(0));
    ASSERT_EQ(holder.AddByteCountEntry({1, 10}), 1);
    // Each add copies an entry of the holder's own block, which the growth moves
    // (ASan reports a read of the freed block).
    for (uint32_t i = 0; i < 64; ++i) {
        // Fetched anew in each round, since the add below may move the block and leave this
        // pointer dangling.
        const te_byte_count_entry* last = nullptr;
        // After i adds the array holds i + 1 entries, so index i is the newest one.
        ASSERT_EQ(holder.GetByteCountEntry(i, &last), kRecordFieldValid);
        ASSERT_EQ(holder.AddByteCountEntry(*last), 1);
    }
    uint32_t count = 0;
    ASSERT_EQ(holder.GetByteCountEntryCount(&count), kRecordFieldValid);
    ASSERT_EQ(count, 65u);
    const te_byte_count_entry* last = nullptr;
    ASSERT_EQ(holder.GetByteCountEntry(64, &last), kRecordFieldValid);
    // Each entry was copied from the one before it, so a single bad copy would carry through to
    // this last one.
    EXPECT_EQ(uint64_t{last->bytes}, 10u);
    EXPECT_EQ(uint32_t{last->resource_type}, 1u);
}

TEST_F(EngineRecordTest, HolderBoundsTheCountsOfItsBlockBeforeCopying) {
    // A block whose channel count claims far more entries than follow it.
    auto* block = static_cast<uint8_t*>(CResultInfoProcesser::CreateRecordBlock(212 + 2 * 16));
    ASSERT_NE(block, nullptr);
    const auto setU32 = [block](size_t offset, uint32_t v) { std::memcpy(block + offset, &v, 4); };
    setU32(0, 212 + 2 * 16);
    // Taken at its word, this count would mean 0x10000000 * 16 bytes, or 4 GiB, to copy when the
    // array grows.
    setU32(offsetof(te_p2sp_task_info, channel_entry_count), 0x10000000);
    setU32(offsetof(te_p2sp_task_info, channel_entry_offset), 212);
    CTaskResultInfoProcesser holder(kP2spTaskInfoLayout, RecordOwnership::Holder);
    // From here the holder owns the block, and the add below may move it, so neither block nor
    // setU32 may be used afterwards.
    holder.Attach(block);
    holder.SetMask(~uint64_t(0));
    ASSERT_EQ(holder.AddChannelEntry({5, 6}), 1);
    uint32_t count = 0;
    EXPECT_EQ(holder.GetChannelEntryCount(&count), kRecordFieldValid);
    // The stored count is first cut to (244 - 212) / 16 = 2, so the new entry goes to index 2,
    // where it is read below.
    EXPECT_EQ(count, 3u) << "the two entries the block holds, then the new one";
    const te_channel_entry* entry = nullptr;
    EXPECT_EQ(holder.GetChannelEntry(2, &entry), kRecordFieldValid);
    EXPECT_EQ(uint64_t{entry->end}, 6u);
}

}  // namespace
}  // namespace ZkTorvane
