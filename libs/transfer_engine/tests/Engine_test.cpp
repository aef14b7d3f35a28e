// Tests of the engine library through its exported functions and test control.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace {

// Runs the engine through its exported calls while the te_ctl_ calls script its answers, read back
// its call log and count what it still holds. A submit hands out a handle, a query polls that
// handle until it has an answer, and release_opt_result ends it; the record queries hand out a
// block with a release function of its own. No call names an engine, so scripts, tasks, log and
// counters are shared state: a script must be set before the call it is meant for, and a test that
// makes a bad release on purpose resets the engine before it ends.
class EngineTest : public te_test::EngineFixture {
protected:
    // Gives the logged text of the latest call of the named function. The return converts the
    // stack buffer to a std::string, so the text outlives the call.
    static std::string LastCall(const char* name) {
        char buffer[512];
        te_ctl_last_call(name, buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(EngineTest, RequestAnswersPendingThenItsResultUntilReleased) {
    // The poll count is keyed by the submit's name, while the answer below is keyed by the query's
    // name. With 2, the first two queries answer pending and the third brings the value.
    te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 2);
    const uint64_t value = 12345;
    te_ctl_set_answer_values("query_get_upload_data_bytes_result", &value, 1);

    te_handle h = TE_NO_HANDLE;
    ASSERT_EQ(submit_get_upload_data_bytes_opt(7, &h), TE_OK);
    ASSERT_NE(h, TE_NO_HANDLE);
    EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_HANDLES), 1u);

    uint64_t bytes = 0;
    EXPECT_EQ(query_get_upload_data_bytes_result(h, &bytes), TE_RESULT_PENDING);
    EXPECT_EQ(query_get_upload_data_bytes_result(h, &bytes), TE_RESULT_PENDING);
    EXPECT_EQ(query_get_upload_data_bytes_result(h, &bytes), TE_OK);
    EXPECT_EQ(bytes, value);
    // Zeroed so that the next check passes only if the repeated query writes the value again.
    bytes = 0;
    EXPECT_EQ(query_get_upload_data_bytes_result(h, &bytes), TE_OK)
        << "the answer repeats until the release";
    EXPECT_EQ(bytes, value);

    EXPECT_EQ(release_opt_result(h), TE_OK);
    // A released handle gets the same answer as 0x5555, a number this test was not given by a
    // submit.
    EXPECT_EQ(query_get_upload_data_bytes_result(h, &bytes), TE_NO_ENGINE_OPERATION);
    EXPECT_EQ(query_get_upload_data_bytes_result(0x5555, &bytes), TE_NO_ENGINE_OPERATION);
    // The out-pointer is logged as the word ptr, not as an address, so the expected text is the
    // same on each run.
    EXPECT_EQ(LastCall("submit_get_upload_data_bytes_opt"),
              "submit_get_upload_data_bytes_opt(7,ptr)");
}

TEST_F(EngineTest, ScriptedFailuresAndRefusals) {
    te_ctl_set_default_pending_polls(0);
    // A pushed result is used up by one call: this submit answers -1 and the next one, with
    // nothing left to take, succeeds.
    te_ctl_push_result("submit_get_score_and_level_opt", -1);
    te_handle h = TE_NO_HANDLE;
    EXPECT_EQ(submit_get_score_and_level_opt(&h), -1);
    EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u) << "a refused submit holds nothing";

    // A scripted query answer is decided once and repeats.
    ASSERT_EQ(submit_get_score_and_level_opt(&h), TE_OK);
    // Pushed after the submit and before the first query. It is pushed once but seen twice below,
    // because the first query fixes the answer for this handle.
    te_ctl_push_result("query_score_and_level_result", TE_ERROR_RETRY);
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(query_score_and_level_result(h, &a, &b, &c), TE_ERROR_RETRY);
    EXPECT_EQ(query_score_and_level_result(h, &a, &b, &c), TE_ERROR_RETRY);
    EXPECT_EQ(release_opt_result(h), TE_OK);
}

TEST_F(EngineTest, DoubleReleaseIsCountedAndRefused) {
    te_handle h = TE_NO_HANDLE;
    ASSERT_EQ(submit_get_play_port_opt(&h), TE_OK);
    EXPECT_EQ(release_opt_result(h), TE_OK);
    // The second release is answered like one of an unknown handle and also raises the bad-release
    // counter, which the next check reads.
    EXPECT_EQ(release_opt_result(h), TE_NO_ENGINE_OPERATION);
    EXPECT_EQ(te_ctl_bad_release_count(), 1u);
    ASSERT_TRUE(te_test::ResetInitialised());  // the fixture checks a clean engine
}

TEST_F(EngineTest, TaskIdsAndHandlesAreNeverReused) {
    const te_task_id first = NewP2spTask();
    EXPECT_EQ(delete_task(first), TE_OK);
    // Deleting is not repeatable: the id is unknown from the first delete on.
    EXPECT_EQ(delete_task(first), TE_ERROR_NO_TASK);
    const te_task_id second = NewP2spTask();
    EXPECT_GT(second, first);
    // The reset leaves the id counter where it was, so an id kept from before the reset cannot
    // name a task made after it.
    ASSERT_TRUE(te_test::ResetInitialised());
    EXPECT_GT(NewP2spTask(), second) << "ids survive a reset";

    te_handle h1 = 0, h2 = 0;
    ASSERT_EQ(submit_get_play_port_opt(&h1), TE_OK);
    // Releasing h1 before the second submit gives the engine the chance to hand the same number
    // out again, which the check below rules out.
    ASSERT_EQ(release_opt_result(h1), TE_OK);
    ASSERT_EQ(submit_get_play_port_opt(&h2), TE_OK);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(release_opt_result(h2), TE_OK);
}

TEST_F(EngineTest, TaskLifeAndTaskBoundSubmits) {
    const te_task_id id = NewP2spTask();
    EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_STOPPED);
    // A new task is stopped already, so a stop is refused until start_task has run.
    EXPECT_EQ(stop_task(id), TE_ERROR_NOT_RUNNING);
    EXPECT_EQ(start_task(id), TE_OK);
    // A second start is refused and leaves the state as it was, which the next line confirms.
    EXPECT_EQ(start_task(id), TE_ERROR_REFUSED);
    EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_CONNECTING);
    EXPECT_EQ(stop_task(id), TE_OK);

    te_handle h = TE_NO_HANDLE;
    // The task id is checked by the submit itself, not by the later query. Nothing is released for
    // this call; the release at the end belongs to the second submit.
    EXPECT_EQ(submit_get_failure_detail_opt(id + 1000, &h), TE_ERROR_NO_TASK);
    te_ctl_set_task_failure(id, 77);
    // With no pending polls the single query below must bring the code at once.
    te_ctl_set_default_pending_polls(0);
    ASSERT_EQ(submit_get_failure_detail_opt(id, &h), TE_OK);
    uint32_t code = 0;
    EXPECT_EQ(query_get_failure_detail_result(h, &code), TE_OK);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(release_opt_result(h), TE_OK);
}

TEST_F(EngineTest, P2spResultSetCarriesItsArraysInsideItsLength) {
    const te_task_id id = NewP2spTask();
    // The checks below read back the 1000 as the file size and the 400 as the bytes received.
    te_ctl_set_task_progress(id, 1000, 400, 10);
    const te_channel_entry blocks[2] = {{0, 100}, {200, 400}};
    te_ctl_set_task_blocks(id, blocks, 2);
    const te_byte_count_entry counts[1] = {{5, 300}};
    te_ctl_set_task_byte_counts(id, counts, 1);

    const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
    te_p2sp_task_info* info = nullptr;
    ASSERT_EQ(query_p2sp_task_info_set_u(id, &options, &info), TE_OK);
    ASSERT_NE(info, nullptr);
    // The record counts as live from the query until its own release function takes it back.
    EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_P2SP_INFO), 1u);
    // The length covers the fixed part and the arrays behind it, so it may exceed the struct's
    // size. The unary plus makes a plain value, so the macro does not bind a reference to the
    // record's field.
    EXPECT_GE(+info->header.length, sizeof(te_p2sp_task_info));
    EXPECT_EQ(+info->received, 400u);
    EXPECT_EQ(+info->file_size, 1000u);
    ASSERT_EQ(+info->channel_entry_count, 2u);
    // Offsets count from the first byte of the record. The end of the second entry must still lie
    // within the length, or a reader would run past the block.
    EXPECT_LE(info->channel_entry_offset + 2 * sizeof(te_channel_entry), info->header.length);
    te_channel_entry second;
    // Skipping one entry size reaches the second of the two blocks, {200, 400}. It is copied out
    // bytewise, which asks nothing of the alignment at that offset.
    std::memcpy(&second,
                reinterpret_cast<const uint8_t*>(info) + info->channel_entry_offset + sizeof second,
                sizeof second);
    EXPECT_EQ(+second.end, 400u);
    // The length counts UTF-16 units, not bytes: file.bin is 8 units, or 16 bytes. It is asserted
    // because the string below reads exactly 8.
    ASSERT_EQ(+info->name_length, 8u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                                 reinterpret_cast<const uint8_t*>(info) + info->name_offset),
                             8),
              u"file.bin");
    EXPECT_EQ(release_p2sp_task_result_info_set_u(info), TE_OK);
    // The pointer serves only as a value to look up here; the engine must know it as already
    // released and count the attempt. That count is why the test resets the engine before it ends.
    EXPECT_EQ(release_p2sp_task_result_info_set_u(info), TE_ERROR_GENERIC);
    EXPECT_EQ(te_ctl_bad_release_count(), 1u);
    ASSERT_TRUE(te_test::ResetInitialised());
}

TEST_F(EngineTest, BtInformationRequestAnswersTheFilesAskedFor) {
    const std::u16string seed = u"/t/a.torrent";
    const std::u16string folder = u"/d/";
    const uint32_t selected[2] = {0, 2};
    te_task_id id = TE_NO_ENGINE_TASK;
    ASSERT_EQ(create_new_bt_task_u(seed.data(), uint32_t(seed.size()), folder.data(),
                                   uint32_t(folder.size()), 2, selected, 0, nullptr, &id),
              TE_OK);
    // Scripts the file with index 2, which is one of the two selected above. Its size 500 and its
    // 250 received bytes come back in the file record.
    te_ctl_set_bt_file(id, 2, 1, 500, 250);

    // The request block: the 36-byte record, one offset, one file query.
    struct {
        te_bt_task_info_request request;
        uint32_t offsets[1];
        te_bt_file_query query;
    } block{};
    block.request = {36, 0xFFFFFFFF, 0xFFFFFFFF, 1, 36, 1, 1, 9};
    // The query starts 40 bytes into the block: 36 for the record plus 4 for this one offset.
    block.offsets[0] = 40;
    // The 2 picks the file by its index in the torrent, not by its place in the selection.
    block.query = {16, 2, 0xFFFFFFFF, 0xFFFFFFFF};
    // The numbers 36 and 40 are written by hand in the request, so padding added by a changed
    // member would make them point at the wrong bytes. This stops the build in that case.
    static_assert(offsetof(decltype(block), offsets) == 36 &&
                  offsetof(decltype(block), query) == 40);

    te_handle h = TE_NO_HANDLE;
    ASSERT_EQ(submit_get_bt_task_info_set_opt(id, &block.request, &h), TE_OK);
    te_bt_task_info* info = nullptr;
    // No poll count is scripted in this test, and the first query is expected to be pending and
    // the second to have the record.
    EXPECT_EQ(query_get_bt_task_info_set_result(h, &info), TE_RESULT_PENDING);
    ASSERT_EQ(query_get_bt_task_info_set_result(h, &info), TE_OK);
    // The record is read after its handle is gone: the two are released separately, and the record
    // stays valid until its own release at the end.
    EXPECT_EQ(release_opt_result(h), TE_OK);
    ASSERT_EQ(+info->file_record_count, 1u);
    const auto* base = reinterpret_cast<const uint8_t*>(info);
    uint32_t fileOffset = 0;
    // File records are reached in two steps. file_record_offset leads to a table of 4-byte
    // offsets, and the entry read here gives the place of the file record, again counted from the
    // start of the info block.
    std::memcpy(&fileOffset, base + info->file_record_offset, 4);
    ASSERT_LE(fileOffset + sizeof(te_bt_file_info), info->header.length);
    te_bt_file_info file;
    std::memcpy(&file, base + fileOffset, sizeof file);
    EXPECT_EQ(+file.header.tick, 2u) << "the primitive index";
    EXPECT_EQ(+file.file_size, 500u);
    EXPECT_EQ(+file.received, 250u);
    EXPECT_EQ(+info->echo, 10u);
    EXPECT_EQ(release_bt_task_result_info_set(info), TE_OK);
}

TEST_F(EngineTest, ProgressMovesARunningTaskToCompletion) {
    const te_task_id id = NewP2spTask();
    te_ctl_set_task_progress(id, 250, 0, 0);
    te_p2sp_task_info_ex ex{};
    uint32_t tick = 0;
    ASSERT_EQ(start_task(id), TE_OK);
    ASSERT_EQ(query_p2sp_task_info_ex_u(id, &ex, &tick), TE_OK);
    EXPECT_EQ(+ex.received, 0u) << "nothing moves before progress is turned on";
    // From here on each query moves the running task by up to 100 bytes, so the tests need no
    // clock. The file has 250 bytes, so the third step is cut to 50 and the values are 100, 200,
    // 250.
    te_ctl_enable_progress(100);
    std::vector<uint64_t> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(query_p2sp_task_info_ex_u(id, &ex, &tick), TE_OK);
        seen.push_back(+ex.received);
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{100, 200, 250}));
    // This looks at the record of the last query: the answer that reaches the file size already
    // carries the complete state.
    EXPECT_EQ(+ex.state, TE_TASK_STATE_COMPLETE);
}

// Atomic because the crash thread runs the call-back while the test's thread reads the results.
std::atomic<int> g_calls{0};
std::atomic<int> g_codes[2];
// Plays an application that asks for a restart when it is called with code 0. The engine reads the
// wish from *restart and follows with a second call, code 1, for which nothing is set.
int32_t CrashCallback(int32_t code, uint32_t, uint8_t* restart) {
    // Calling the engine here would deadlock if the call-back ran under its lock.
    te_handle h = TE_NO_HANDLE;
    // A refused submit holds no handle, so the release depends on its answer.
    if (submit_get_play_port_opt(&h) == TE_OK) release_opt_result(h);
    if (code == 0) *restart = 1;
    // The count before the increment picks the slot: the first call writes slot 0, the second slot
    // 1. The modulo keeps a surplus call inside the array, and the count would still give it away.
    g_codes[g_calls++ % 2] = code;
    return 0;
}

TEST_F(EngineTest, ACompletedMagnetTaskWritesItsScriptedTorrentIntoItsFolder) {
    // The random number keeps runs that share the temporary directory from meeting in one folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("te-magnet-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string torrent = "d4:infod4:name1:xee";
    // The bytes are scripted under the name of the create call, ahead of both tasks, and serve as
    // the content of the torrent file.
    te_ctl_set_answer_bytes("create_magnet_task_u", torrent.data(), uint32_t(torrent.size()));
    const std::u16string url = u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    const std::u16string folder = dir.u16string() + u"/";
    struct Case {
        std::u16string name;
        // The test asks for the complete state in both cases. The name with ../ would leave the
        // folder, so that task must end as failed instead.
        int32_t state;  // after completion
    } cases[] = {{u"a.torrent", TE_TASK_STATE_COMPLETE}, {u"../b.torrent", TE_TASK_STATE_FAILED}};
    for (const Case& c : cases) {
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(create_magnet_task_u(url.data(), uint32_t(url.size()), folder.data(),
                                       uint32_t(folder.size()), c.name.data(),
                                       uint32_t(c.name.size()), &id),
                  TE_OK);
        // Reaching completion is what makes the engine write the file, so this setter does more
        // than store a state.
        te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(te_ctl_task_state(id), c.state);
        EXPECT_EQ(delete_task(id), TE_OK);
    }
    std::ifstream in(dir / "a.torrent", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), torrent);
    // From inside dir, ../b.torrent would land in the parent, so that is where a stray file would
    // show.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "b.torrent"));
    std::filesystem::remove_all(dir);
}

TEST_F(EngineTest, CrashCallsTheCallbackOnAnEngineThreadOutsideTheLock) {
    EXPECT_EQ(te_ctl_crash(1), 0) << "nothing registered";
    ASSERT_EQ(register_callback_func(&CrashCallback), TE_OK);
    // The counter is a global that outlives a single test, so a repeated run in the same process
    // would start from its old value.
    g_calls = 0;
    // Answers 1 when the call-back is to be run. The codes may be checked only after the reset
    // below has joined the thread.
    ASSERT_EQ(te_ctl_crash(1), 1);
    ASSERT_EQ(te_ctl_reset(), 1);  // joins the crash thread
    EXPECT_EQ(g_calls.load(), 2);
    EXPECT_EQ(g_codes[0].load(), 0);
    EXPECT_EQ(g_codes[1].load(), 1) << "a restart is followed by the recovery call";
}

TEST_F(EngineTest, SettersAreRecordedWithTheirArguments) {
    // Drops what was logged before this point, so the size of 3 below counts just the three
    // setters.
    te_ctl_clear_log();
    const std::string version = "7.9";
    EXPECT_EQ(set_product_version(version.data(), uint32_t(version.size())), TE_OK);
    EXPECT_EQ(set_listen_port(15000, 15001), TE_OK);
    const std::u16string nick = u"nick";
    EXPECT_EQ(set_nichname_u(nick.data(), uint32_t(nick.size())), TE_OK);
    EXPECT_EQ(te_ctl_log_size(), 3u);
    EXPECT_EQ(LastCall("set_product_version"), "set_product_version(\"7.9\")");
    EXPECT_EQ(LastCall("set_listen_port"), "set_listen_port(15000,15001)");
    // UTF-16 text is logged as narrow text in quotes, in the same form as the byte string of the
    // version.
    EXPECT_EQ(LastCall("set_nichname_u"), "set_nichname_u(\"nick\")");
    EXPECT_EQ(te_ctl_call_count("set_listen_port"), 1u);
}

TEST_F(EngineTest, SpeedLimitSettersLogTheirArgumentsAndTakePushedRefusals) {
    for (uint32_t mode = 0; mode <= 6; ++mode) EXPECT_EQ(set_speed_limit_mode(mode), TE_OK);
    // Mode 7 is refused by the setter's own range check, not by a script, and the refused call is
    // still logged.
    EXPECT_NE(set_speed_limit_mode(7), TE_OK);
    EXPECT_EQ(LastCall("set_speed_limit_mode"), "set_speed_limit_mode(7)");
    EXPECT_EQ(set_over_story_application(104, 100, 0xFFFFFFFF), TE_OK);
    EXPECT_EQ(LastCall("set_over_story_application"),
              "set_over_story_application(104,100,4294967295)");

    // Pushed results are kept by function name, so the two refusals do not get into each other's
    // way.
    te_ctl_push_result("set_speed_limit_mode", -7);
    te_ctl_push_result("set_over_story_application", -8);
    EXPECT_EQ(set_speed_limit_mode(2), -7);
    EXPECT_EQ(set_over_story_application(101, 1, 2), -8);
    EXPECT_EQ(set_speed_limit_mode(2), TE_OK) << "a pushed refusal answers one call";
    // Counts the accepted call further up and the refused one.
    EXPECT_EQ(te_ctl_call_count("set_over_story_application"), 2u);
}

TEST_F(EngineTest, AScriptedGlobalRecordIsHandedOutAsItStands) {
    const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // The first four bytes are the length, the next four the tick, then the mask, low byte
        // first. In the seven-byte case the tick has only 0x10, 0x20, 0x30, and the absent top
        // byte reads as 0, which gives 0x302010. The stated length is passed on even where fewer
        // bytes were given, as with 71 over eight bytes.
        uint32_t length;
        uint32_t tick;
        uint32_t mask;
    } cases[] = {
        {"empty", {}, 0, 0, 0},
        {"seven bytes", {7, 0, 0, 0, 0x10, 0x20, 0x30}, 7, 0x302010, 0},
        {"short, mask 0", {71, 0, 0, 0, 5, 0, 0, 0}, 71, 5, 0},
        {"longer, mask 2", {100, 0, 0, 0, 9, 0, 0, 0, 2}, 100, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        te_ctl_set_answer_bytes("query_global_info_set", c.bytes.data(), uint32_t(c.bytes.size()));
        te_global_info* info = nullptr;
        ASSERT_EQ(query_global_info_set(&options, &info), TE_OK);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(+info->header.length, c.length);
        EXPECT_EQ(+info->header.tick, c.tick);
        EXPECT_EQ(uint64_t{info->header.mask}, c.mask);
        // Holds in each round because the record of the round before was released.
        EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_GLOBAL_INFO), 1u);
        EXPECT_EQ(release_global_result_info_set(info), TE_OK);
    }
}

TEST_F(EngineTest, ParsesLinks) {
    const std::u16string url = u"http://user:pw@example.com:8080/a/b.zip";
    te_url_record record{};
    ASSERT_EQ(parse_url_u(url.data(), uint32_t(url.size()), 936, &record), TE_OK);
    // The user, the password and the port are kept out of the host.
    EXPECT_EQ(std::u16string(record.host, record.host_length), u"example.com");
    EXPECT_EQ(+record.port, 8080u);
    EXPECT_EQ(std::u16string(record.path, record.path_length), u"/a/b.zip");
    te_char text[64];
    // Goes in as the room in the buffer and comes back as the length written, here the 39
    // characters of the URL.
    uint32_t capacity = 64;
    ASSERT_EQ(url_info_to_str_u(text, &capacity, &record), TE_OK);
    EXPECT_EQ(std::u16string(text, capacity), url);

    // Ports above 65535 do not fit the record's 16 bits used and are refused.
    for (const std::u16string port : {u"65535", u"65536", u"99999", u"4294967377"}) {
        // 4294967377 is 2^32 + 81, so a parser that counted in 32 bits would take it for port 81.
        const std::u16string withPort = u"http://h:" + port + u"/";
        // The call answers TE_OK for a refused URL too, so callers have to look at the host
        // length. The record is reused, so the 0 after the first round shows that the old host is
        // cleared.
        ASSERT_EQ(parse_url_u(withPort.data(), uint32_t(withPort.size()), 0, &record), TE_OK);
        EXPECT_EQ(+record.host_length, port == u"65535" ? 1u : 0u);
    }

    const std::u16string bad = u"no scheme";
    ASSERT_EQ(parse_url_u(bad.data(), uint32_t(bad.size()), 0, &record), TE_OK);
    EXPECT_EQ(+record.host_length, 0u) << "an unparsed URL leaves the host empty";

    const std::u16string ed2k = u"ed2k://|file|a.avi|1234|0123456789abcdef0123456789ABCDEF|/";
    te_ed2k_url_record e{};
    ASSERT_EQ(parse_ed2k_url_u(ed2k.data(), uint32_t(ed2k.size()), &e), TE_OK);
    EXPECT_EQ(+e.file_size, 1234u);
    // The 32 hex digits make 16 bytes, and the last one comes from the upper-case EF, so both
    // letter cases are read.
    EXPECT_EQ(+e.file_hash[15], 0xEF);

    const std::u16string magnet =
        u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x";
    uint8_t hash[20] = {};
    ASSERT_EQ(parse_magnet_url_u(magnet.data(), uint32_t(magnet.size()), hash), TE_OK);
    // The 40 hex digits make 20 bytes, the last being 67; the dn parameter behind them is not
    // taken in.
    EXPECT_EQ(hash[19], 0x67);
    const std::u16string notMagnet = u"magnet:?xt=urn:btih:xyz";
    // Unlike parse_url_u, this parser reports a bad link through its return value.
    EXPECT_NE(parse_magnet_url_u(notMagnet.data(), uint32_t(notMagnet.size()), hash), TE_OK);
}

}  // namespace

namespace {

TEST_F(EngineTest, TaskRecordsAreKeptPerKindAndForgottenWithTheTask) {
    const te_task_id task = NewP2spTask();
    te_proxy_record proxy{};
    proxy.type = 2;
    ASSERT_EQ(set_proxy_info_u(task, 3, &proxy), TE_OK);
    // The same variable is changed and stored under kind 4. Kind 3 must still read back as 2, so
    // the engine has to keep a copy and not the pointer.
    proxy.type = 1;
    ASSERT_EQ(set_proxy_info_u(task, 4, &proxy), TE_OK);
    te_proxy_record read{};
    ASSERT_EQ(te_ctl_task_record("set_proxy_info_u", task, 3, &read, sizeof read), sizeof read);
    EXPECT_EQ(read.type, 2u);
    ASSERT_EQ(te_ctl_task_record("set_proxy_info_u", task, 4, &read, sizeof read), sizeof read);
    EXPECT_EQ(read.type, 1u);
    EXPECT_EQ(LastCall("set_proxy_info_u").find("type"), std::string::npos);  // logged as a pointer

    ASSERT_EQ(set_proxy_info_u(task, 3, nullptr), TE_OK);  // cleared
    // With no buffer and no room the call just answers the stored size, and 0 means that there is
    // no record.
    EXPECT_EQ(te_ctl_task_record("set_proxy_info_u", task, 3, nullptr, 0), 0u);
    te_socket_connect_record connect{};
    ASSERT_EQ(set_addition_info(task, &connect, nullptr, 0), TE_OK);
    EXPECT_EQ(te_ctl_task_record("set_addition_info", task, 0, nullptr, 0), sizeof connect);

    ASSERT_EQ(delete_task(task), TE_OK);
    // Kind 4 was still set when the task was deleted, so this 0 comes from the deletion and not
    // from a clearing call.
    EXPECT_EQ(te_ctl_task_record("set_proxy_info_u", task, 4, nullptr, 0), 0u);
    EXPECT_EQ(te_ctl_task_record("set_addition_info", task, 0, nullptr, 0), 0u);
}

}  // namespace
