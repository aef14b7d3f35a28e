// Tests of the engine's life cycle and of the te_ctl_* control that the kernel's
// tests script the engine with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace {

// The state call-back's side: what it heard, and the restart byte it answers.
struct CallbackLog {
    // Guards the fields below between a test's thread and the engine thread that may run
    // StateCallback. StateCallback notifies changed while holding it, and WaitFor evaluates its
    // condition under it, so a wake-up cannot slip in between the check and the wait.
    std::mutex mutex;
    std::condition_variable changed;
    // The codes in the order they were heard: 0 when the engine goes down, 1 when it is back. A
    // crash followed by a recovery therefore leaves {0, 1}, and a crash that nothing recovers from
    // leaves {0}.
    std::vector<int32_t> codes;
    uint8_t restart = 1;
    // Set: code 0 waits until released (the kernel's call-back waits for the
    // interface thread).
    bool hold = false;
    bool released = false;
    // Becomes true once code 0 is heard, whether hold is set or not, so a test can wait on it to
    // learn that a crash on another thread has reached the call-back.
    bool holding = false;

    // The log is a global that outlives each fixture, so SetUp has to bring back the defaults here
    // before it registers the call-back; otherwise codes or a hold from the previous test would
    // leak in. The default restart of 1 means that a crash is answered with a restart unless a
    // test says otherwise.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        codes.clear();
        restart = 1;
        hold = released = holding = false;
    }
    std::vector<int32_t> Codes() {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
};
CallbackLog g_log;

// Runs on whichever thread reports the state. Only code 0 asks a question, so the restart byte is
// written for that code alone, and it is read from the log after any hold has ended.
int32_t StateCallback(int32_t code, uint32_t, uint8_t* restart) {
    std::unique_lock<std::mutex> lock(g_log.mutex);
    g_log.codes.push_back(code);
    if (code == 0) {
        g_log.holding = true;
        g_log.changed.notify_all();
        // With hold unset the condition is true at once and nothing blocks. While it does block,
        // wait gives up the mutex, which is what lets the test's thread take it to set released.
        g_log.changed.wait(lock, [] { return !g_log.hold || g_log.released; });
        *restart = g_log.restart;
    }
    g_log.changed.notify_all();
    return 0;
}

// Waits (bounded) until pred holds under the log's lock.
template <class Pred>
bool WaitFor(Pred pred) {
    // Answers false when ten seconds pass without pred holding, so a lost call-back fails the test
    // instead of hanging it. The lock is already held while pred runs and the mutex is not
    // recursive, so pred must read g_log's fields directly and not call Codes().
    std::unique_lock<std::mutex> lock(g_log.mutex);
    return g_log.changed.wait_for(lock, std::chrono::seconds(10), pred);
}

class EngineControlTest : public te_test::EngineFixture {
protected:
    void SetUp() override {
        g_log.Clear();
        EngineFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only, so the failure
        // has to be checked before going on to use an engine that may not be initialised.
        if (HasFatalFailure()) return;
        ASSERT_EQ(register_callback_func(&StateCallback), TE_OK);
    }
    // The P2SP record of a task, read and given back.
    static te_p2sp_task_info ReadP2spInfo(te_task_id id) {
        const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
        te_p2sp_task_info* info = nullptr;
        // Stays all zero if the query yields no record, so the caller's expectations fail on
        // values instead of dereferencing null.
        te_p2sp_task_info copy{};
        EXPECT_EQ(query_p2sp_task_info_set_u(id, &options, &info), TE_OK);
        if (!info) return copy;
        // The copy has to come before the release, because the record goes back to the engine with
        // that call and must not be read afterwards.
        std::memcpy(&copy, info, sizeof copy);
        EXPECT_EQ(release_p2sp_task_result_info_set_u(info), TE_OK);
        return copy;
    }
};

TEST_F(EngineControlTest, CallsAreRefusedBeforeInitAndAfterUninit) {
    te_handle handle = TE_NO_HANDLE;
    // The fixture hands over an initialised engine, so this first call succeeds and the second
    // uninit further down is the one that is refused.
    ASSERT_EQ(uninit(), TE_OK);
    EXPECT_EQ(submit_get_play_port_opt(&handle), TE_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(start_process_thread(), TE_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(uninit(), TE_ERROR_NOT_INITIALIZED);
    // Pure parsers work in every state.
    uint32_t codePage = 0;
    EXPECT_EQ(detect_codepage("abc", 3, &codePage), TE_OK);

    const te_proxy_record config{};
    // A refused null configuration leaves the engine uninitialised, which is why the next init_u
    // still succeeds.
    EXPECT_EQ(init_u(nullptr), TE_ERROR_GENERIC);
    ASSERT_EQ(init_u(&config), TE_OK);
    EXPECT_EQ(init_u(&config), TE_ERROR_REFUSED) << "initialised once";
    EXPECT_EQ(start_process_thread(), TE_OK);
    EXPECT_EQ(start_process_thread(), TE_ERROR_REFUSED) << "once per process";
    ASSERT_EQ(submit_get_play_port_opt(&handle), TE_OK);
    EXPECT_EQ(release_opt_result(handle), TE_OK);
}

TEST_F(EngineControlTest, UninitForgetsTheStateCallback) {
    ASSERT_EQ(uninit(), TE_OK);
    EXPECT_EQ(te_ctl_crash(1), 0) << "no call-back of a kernel that has gone";
    const te_proxy_record config{};
    ASSERT_EQ(init_u(&config), TE_OK);
    ASSERT_EQ(register_callback_func(&StateCallback), TE_OK);
    EXPECT_EQ(te_ctl_crash_ex(1, TE_CTL_CRASH_SYNC), 1);
}

TEST_F(EngineControlTest, ACrashWithoutRecoveryRefusesCallsUntilRecovered) {
    const te_task_id id = NewP2spTask();
    ASSERT_EQ(te_ctl_crash_ex(5, TE_CTL_CRASH_NO_RECOVERY), 1);
    // Without TE_CTL_CRASH_SYNC the call-back runs on a thread of its own, so the test waits until
    // code 0 has been heard before it looks at the engine's state.
    ASSERT_TRUE(WaitFor([] { return g_log.holding; }));
    EXPECT_EQ(te_ctl_engine_down(), 1);
    EXPECT_EQ(start_task(id), TE_ERROR_ENGINE_DOWN);
    EXPECT_EQ(te_ctl_crash(5), 0) << "already down";
    ASSERT_EQ(te_ctl_reset(), 1) << "joins the ended crash thread";
    ASSERT_TRUE(te_test::ResetInitialised());
}

TEST_F(EngineControlTest, RecoverBringsTheEngineBackAndReportsIt) {
    const te_task_id id = NewP2spTask();
    // With TE_CTL_CRASH_SYNC the call-back has run by the time this returns, so the log can be
    // compared at once without WaitFor.
    ASSERT_EQ(te_ctl_crash_ex(1, TE_CTL_CRASH_NO_RECOVERY | TE_CTL_CRASH_SYNC), 1);
    EXPECT_EQ(g_log.Codes(), std::vector<int32_t>{0})
        << "the restart answer alone does not recover";
    EXPECT_EQ(te_ctl_last_restart_answer(), 1);
    EXPECT_EQ(start_task(id), TE_ERROR_ENGINE_DOWN);
    EXPECT_EQ(te_ctl_recover(TE_CTL_CRASH_SYNC), 1);
    EXPECT_EQ(te_ctl_recover(TE_CTL_CRASH_SYNC), 0) << "not down";
    EXPECT_EQ(g_log.Codes(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(start_task(id), TE_OK) << "the task survived a crash without wiping";
}

TEST_F(EngineControlTest, ACrashThatIsAnsweredWithARestartRecoversOnAnEngineThread) {
    ASSERT_EQ(te_ctl_crash(3), 1);
    // The log's default answer of 1 asks for a restart, and this crash has no flag against
    // recovery, so code 1 follows code 0 without a call to te_ctl_recover.
    ASSERT_TRUE(WaitFor([] { return g_log.codes.size() == 2; }));
    EXPECT_EQ(g_log.Codes(), (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(te_ctl_reset(), 1);
    EXPECT_EQ(te_ctl_crash_done(), 0) << "reset";
    ASSERT_TRUE(te_test::ResetInitialised());
}

TEST_F(EngineControlTest, AWipingCrashLeavesAFreshEngine) {
    const te_task_id id = NewP2spTask();
    te_handle handle = TE_NO_HANDLE;
    // The handle is left open across the crash on purpose: the wipe drops it on the engine's side
    // while the test still holds its value.
    ASSERT_EQ(submit_get_failure_detail_opt(id, &handle), TE_OK);
    te_proxy_record proxy{};
    proxy.type = 1;
    ASSERT_EQ(set_hub_proxy_u(&proxy), TE_OK);
    // Has to be set before the crash, because the call-back copies it out during the synchronous
    // call below. With 0 the engine stays down until te_ctl_recover.
    g_log.restart = 0;
    ASSERT_EQ(te_ctl_crash_ex(1, TE_CTL_CRASH_WIPE | TE_CTL_CRASH_SYNC), 1);
    EXPECT_EQ(te_ctl_engine_down(), 1) << "no restart was answered";
    EXPECT_EQ(te_ctl_task_count(), 0u);
    EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    EXPECT_EQ(te_ctl_last_record("set_hub_proxy_u", nullptr, 0), 0u) << "the settings are gone";
    EXPECT_EQ(te_ctl_call_count("set_hub_proxy_u"), 0u);
    // The kernel's request still releases its handle: an expected answer, not a double release.
    EXPECT_EQ(release_opt_result(handle), TE_NO_ENGINE_OPERATION);
    EXPECT_EQ(te_ctl_bad_release_count(), 0u);
    ASSERT_EQ(te_ctl_recover(TE_CTL_CRASH_SYNC), 1);
    EXPECT_EQ(start_task(id), TE_ERROR_NO_TASK);
}

TEST_F(EngineControlTest, ResetRefusesRatherThanWaitForACrashCallbackThatWaitsForTheCaller) {
    g_log.hold = true;
    ASSERT_EQ(te_ctl_crash(1), 1);
    ASSERT_TRUE(WaitFor([] { return g_log.holding; }));
    // The call-back waits for this thread, so a reset that joined it would never return.
    auto reset = std::async(std::launch::async, [] { return te_ctl_reset(); });
    const bool returned = reset.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        // The call-back is let go before reset.get(): had the reset blocked on it, get would
        // otherwise wait for ever.
        std::lock_guard<std::mutex> lock(g_log.mutex);
        g_log.released = true;
        g_log.changed.notify_all();
    }
    EXPECT_TRUE(returned) << "te_ctl_reset waited for a call-back that waits for its caller";
    EXPECT_EQ(reset.get(), 0) << "refused while the call-back runs";
    // Once released, the call-back answers 1 and the engine recovers, adding code 1. The reset is
    // accepted after that.
    ASSERT_TRUE(WaitFor([] { return g_log.codes.size() == 2; }));
    ASSERT_EQ(te_ctl_reset(), 1);
    ASSERT_TRUE(te_test::ResetInitialised());
}

TEST_F(EngineControlTest, TheCallLogKeepsTheMostRecentCallsAndEveryCount) {
    // Ten calls more than the log holds push out the arguments 0 to 9. Entry 0 is then the oldest
    // one kept, with argument 10, and the last entry has argument TE_CTL_LOG_CAPACITY + 9, while
    // the call count still covers all of them.
    const uint32_t calls = TE_CTL_LOG_CAPACITY + 10;
    for (uint32_t i = 0; i < calls; ++i) ASSERT_EQ(set_product_flag(i), TE_OK);
    EXPECT_EQ(te_ctl_log_size(), uint32_t(TE_CTL_LOG_CAPACITY));
    EXPECT_EQ(te_ctl_call_count("set_product_flag"), calls);
    char text[64];
    te_ctl_log_entry(0, text, sizeof text);
    EXPECT_STREQ(text,
                 ("set_product_flag(" + std::to_string(calls - TE_CTL_LOG_CAPACITY) + ")").c_str());
    te_ctl_log_entry(TE_CTL_LOG_CAPACITY - 1, text, sizeof text);
    EXPECT_STREQ(text, ("set_product_flag(" + std::to_string(calls - 1) + ")").c_str());

    // One call with a long argument stays one bounded entry.
    const std::string version(5000, 'v');
    ASSERT_EQ(set_product_version(version.data(), uint32_t(version.size())), TE_OK);
    EXPECT_EQ(te_ctl_last_call("set_product_version", nullptr, 0), 2048u);
    EXPECT_EQ(te_ctl_log_entry(TE_CTL_LOG_CAPACITY - 1, nullptr, 0), 2048u);
}

TEST_F(EngineControlTest, OneHandleIsScriptedAndFinishedAlone) {
    // Enough pending polls that neither handle can finish by itself here, so the difference
    // between the two answers below comes from te_ctl_finish_handle alone.
    te_ctl_set_pending_polls("submit_get_play_port_opt", 100);
    te_handle first = TE_NO_HANDLE, second = TE_NO_HANDLE;
    ASSERT_EQ(submit_get_play_port_opt(&first), TE_OK);
    ASSERT_EQ(submit_get_play_port_opt(&second), TE_OK);
    EXPECT_EQ(te_ctl_last_handle("submit_get_play_port_opt"), second);
    EXPECT_EQ(te_ctl_last_handle("submit_get_play_id_opt"), TE_NO_HANDLE);
    ASSERT_EQ(te_ctl_set_handle_answer(first, TE_ERROR_RETRY), 1);
    ASSERT_EQ(te_ctl_finish_handle(first), 1);
    uint16_t port = 0;
    EXPECT_EQ(query_get_play_port_result(first, &port), TE_ERROR_RETRY);
    EXPECT_EQ(query_get_play_port_result(second, &port), TE_RESULT_PENDING);
    EXPECT_EQ(release_opt_result(first), TE_OK);
    EXPECT_EQ(release_opt_result(second), TE_OK);
    EXPECT_EQ(te_ctl_last_handle("submit_get_play_port_opt"), TE_NO_HANDLE) << "released";
    EXPECT_EQ(te_ctl_finish_handle(first), 0);
}

TEST_F(EngineControlTest, TaskCountersProgressAndValidBytesReachTheRecords) {
    const te_task_id id = NewP2spTask();
    te_ctl_set_task_progress(id, 1000, 0, 0);
    // Each query moves a started task on by one step, so ReadP2spInfo is not a passive read: with
    // size 1000 and step 400 the three reads below see 400, then 800, then the completed task.
    te_ctl_set_task_progress_step(id, 400);
    ASSERT_EQ(start_task(id), TE_OK);
    te_p2sp_task_info info = ReadP2spInfo(id);
    // The unary plus yields a plain value, so the macro does not bind a reference to the record's
    // own member.
    EXPECT_EQ(+info.received, 400u);
    EXPECT_EQ(+info.valid_received, 400u) << "follows received until set";
    EXPECT_EQ(+info.using_resources, 1u);
    te_ctl_set_task_valid_received(id, 300);
    te_ctl_task_counters counters{};
    counters.resources_in_use = 3;
    counters.resources_total = 9;
    counters.server_resources = 2;
    counters.additional_resources = 4;
    counters.head_first_status = 7;
    te_ctl_set_task_counters(id, &counters);
    info = ReadP2spInfo(id);
    EXPECT_EQ(+info.received, 800u);
    EXPECT_EQ(+info.valid_received, 300u);
    EXPECT_EQ(+info.using_resources, 3u);
    EXPECT_EQ(+info.total_resources, 9u);
    EXPECT_EQ(+info.server_resources, 2u);
    EXPECT_EQ(+info.additional_resources, 4u);
    EXPECT_EQ(+info.head_first_status, 7u);
    info = ReadP2spInfo(id);
    EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
}

TEST_F(EngineControlTest, RecordArgumentsAreKeptUntilTheirTaskGoes) {
    const te_task_id id = NewP2spTask();
    te_proxy_record proxy{};
    proxy.type = 2;
    proxy.port = 8080;
    ASSERT_EQ(set_proxy_info_u(id, 1, &proxy), TE_OK);
    te_proxy_record kept{};
    EXPECT_EQ(te_ctl_last_record("set_proxy_info_u", &kept, sizeof kept), sizeof kept);
    EXPECT_EQ(+kept.port, 8080u);
    EXPECT_EQ(te_ctl_last_record("init_u", nullptr, 0), sizeof(te_proxy_record))
        << "the configuration record";
    ASSERT_EQ(te_ctl_drop_task(id), 1) << "the engine loses the task on its own";
    EXPECT_EQ(te_ctl_task_exists(id), 0);
    EXPECT_EQ(te_ctl_last_record("set_proxy_info_u", nullptr, 0), 0u);
    EXPECT_EQ(delete_task(id), TE_ERROR_NO_TASK);
}

// One task from creation to deletion, across a crash that the engine does not
// recover from by itself and a recovery into a fresh engine.
TEST_F(EngineControlTest, WalksOneTaskThroughItsLifeAndACrash) {
    ASSERT_EQ(start_process_thread(), TE_OK);
    te_task_id id = NewP2spTask();
    // A size of 300 and 100 bytes per query: the first read gives 100, the second finds the task
    // still downloading at 200, and the third reaches 300 and completes it.
    te_ctl_set_task_progress(id, 300, 0, 0);
    te_ctl_enable_progress(100);
    ASSERT_EQ(start_task(id), TE_OK);
    EXPECT_EQ(+ReadP2spInfo(id).received, 100u);
    EXPECT_EQ(+ReadP2spInfo(id).state, TE_TASK_STATE_DOWNLOADING);
    EXPECT_EQ(+ReadP2spInfo(id).received, 300u);
    EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);

    te_handle handle = TE_NO_HANDLE;
    ASSERT_EQ(submit_get_origin_readbytes_opt(id, &handle), TE_OK);
    ASSERT_EQ(te_ctl_crash_ex(9, TE_CTL_CRASH_NO_RECOVERY | TE_CTL_CRASH_WIPE), 1);
    // The crash thread logs before it ends: recovery is refused until it has ended.
    ASSERT_TRUE(WaitFor([] { return te_ctl_crash_done() == 1; }));
    ASSERT_EQ(g_log.codes.size(), 1u);
    EXPECT_EQ(delete_task(id), TE_ERROR_ENGINE_DOWN);
    // The kernel gives its handle back while the engine is down.
    EXPECT_EQ(release_opt_result(handle), TE_NO_ENGINE_OPERATION);

    // Flags of 0 make the recovery asynchronous, so the next line waits for code 1 before the
    // engine is used again.
    ASSERT_EQ(te_ctl_recover(0), 1);
    ASSERT_TRUE(WaitFor([] { return g_log.codes.size() == 2; }));
    EXPECT_EQ(g_log.Codes(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(te_ctl_engine_down(), 0);
    EXPECT_EQ(te_ctl_task_exists(id), 0) << "a fresh engine";
    // The kernel recovers its task into the fresh engine, then deletes it.
    id = NewP2spTask();
    ASSERT_EQ(start_task(id), TE_OK);
    EXPECT_EQ(stop_task(id), TE_OK);
    EXPECT_EQ(delete_task(id), TE_OK);

    EXPECT_EQ(te_ctl_task_count(), 0u);
    for (uint32_t kind = 0; kind < TE_CTL_LIVE_KIND_COUNT; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(te_ctl_live_count(kind), 0u);
    }
    EXPECT_EQ(te_ctl_bad_release_count(), 0u);
}

}  // namespace

namespace {

TEST_F(EngineControlTest, RecordsCarryTheEnginesOwnTickUnlessOneIsPinned) {
    const te_task_id id = NewP2spTask();
    const uint32_t own = ReadP2spInfo(id).header.tick;
    EXPECT_NE(own, 0u) << "the engine's clock, not the tick it started with";
    te_ctl_set_engine_tick(77);
    EXPECT_EQ(ReadP2spInfo(id).header.tick, 77u);
    ASSERT_TRUE(te_test::ResetInitialised());
    EXPECT_NE(ReadP2spInfo(NewP2spTask()).header.tick, 77u) << "a reset lets the pin go";
}

TEST_F(EngineControlTest, DefaultFileSizeReachesNewP2spTasksUntilReset) {
    te_ctl_set_default_file_size(5000);
    // Created after the default was set, since the default is what a new task starts with. The
    // size given to one task below replaces it for that task.
    const te_task_id sized = NewP2spTask(u"http://host/a.bin", u"/downloads", u"a.bin");
    EXPECT_EQ(+ReadP2spInfo(sized).file_size, 5000u);
    te_ctl_set_task_progress(sized, 70, 0, 0);
    EXPECT_EQ(+ReadP2spInfo(sized).file_size, 70u) << "one task's own size wins";
    ASSERT_TRUE(te_test::ResetInitialised());
    EXPECT_EQ(+ReadP2spInfo(NewP2spTask()).file_size, 0u);
}

}  // namespace
