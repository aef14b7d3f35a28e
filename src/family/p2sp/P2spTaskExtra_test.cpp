/*
 * Exercises the extra of a P2SP task through its public operations and compares what reaches three
 * observers: the column statements and events that m_manager logs, and the engine calls that
 * m_control logs. The shared fixture builds a task and clears both logs, so the lists a test
 * compares hold what was recorded after that point. Setter tests follow a value from the call to
 * the engine, the column and the event. The gzip tests add a command host, because a decode is
 * submitted to an executor and its result arrives only while the thread is pumped.
 */
#include "family/p2sp/P2spTaskExtra.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/DownloadInterface.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/p2sp/P2spTestSupport.h"
#include "foundation/GzipTestSupport.h"
#include "foundation/links/PrivateLink.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/record/LiveRecordCounters.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Adds log reading to the P2SP fixture. Tests that compare whole lists depend on NewTask having
// emptied the logs, so a second NewTask in the middle of a test also drops what was recorded
// before it.
class P2spTaskExtraTest : public P2spTaskFixture {
protected:
    // A committed task (its changes are written) with an engine task unless
    // started is false.
    CP2spTask* NewTask(const std::u16string& url = u"http://host/file.bin", bool started = true) {
        CP2spTask* task = NewCommittedTask(url.c_str(), u"file.bin");
        if (!task) return nullptr;
        int32_t adopt = NoEngineTask;
        if (started) {
            EXPECT_TRUE(SUCCEEDED(task->StartTask(&adopt)));
        }
        // Committing and starting have already written columns and called the engine. Without
        // these two clears, checks for zero calls or for one exact statement would count that
        // setup.
        m_manager.ClearLog();
        m_control.te_ctl_clear_log();
        return task;
    }
    // The engine functions called since the last clear, in order.
    std::vector<std::string> Called() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < m_control.te_ctl_log_size(); ++i) {
            char buffer[512] = {};
            m_control.te_ctl_log_entry(i, buffer, sizeof buffer);
            const std::string entry(buffer);
            // Keeps the function name only: "set_res_use_strategy(7,2)" becomes
            // "set_res_use_strategy". An entry without a parenthesis is kept whole, since find
            // then answers npos.
            names.push_back(entry.substr(0, entry.find('(')));
        }
        return names;
    }
    // Unlike Called, this keeps the arguments, so a test can check the values passed. The zeroed
    // buffer makes the result an empty string if nothing is written to it.
    std::string LastCall(const char* function) {
        char buffer[512] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(P2spTaskExtraTest, ApplySettingsToEngineGivesEachSettingInOrderWhenItsConditionHolds) {
    std::string link;
    // The private form of the URL is what brings set_special_url_mark into the first expected
    // list; the plain URL further down leaves it out.
    zk::win32::MakePrivateLink(&link, "http://host/file.bin");
    CP2spTask* task = NewTask(os::FromUtf8(link));
    CP2spTaskExtra* extra = task->GetP2spExtra();
    const uint8_t cid[20] = {7};
    ASSERT_EQ(extra->SetOriginResourceRetryStrategy(3, 500), S_OK);
    ASSERT_EQ(extra->SetResourceUsageStrategy(2), S_OK);
    ASSERT_EQ(extra->SetResourceReportStrategy(1), S_OK);
    ASSERT_EQ(extra->SetResourceQueryInfo(cid, 99), S_OK);
    ASSERT_EQ(extra->SetCookie(u"SID=1"), S_OK);
    ASSERT_EQ(extra->SetDownloadSpeedLimit(64), S_OK);
    ASSERT_EQ(extra->SetOriginRequestHeader(u"X-A: 1"), S_OK);
    // The setters above have already called the engine one by one. Only the calls of the single
    // ApplySettingsToEngine below may remain, or the order check would see each setting twice.
    m_control.te_ctl_clear_log();

    ASSERT_EQ(extra->ApplySettingsToEngine(), S_OK);
    std::vector<std::string> p2sp;
    for (const std::string& name : Called()) {
        // Drops the calls of the common settings, which ApplySettingsToEngine gives first, so that
        // the list compares the P2SP steps alone.
        if (name != "set_proxy_info_u" && name != "set_task_type" && name != "set_addition_info")
            p2sp.push_back(name);
    }
    EXPECT_EQ(p2sp, (std::vector<std::string>{
                        "set_original_resource_retry_strategy", "set_res_use_strategy",
                        "set_report_strategy", "set_res_query_cid_with_size", "set_stat_ref_url_u",
                        "set_special_url_mark", "set_original_url_thread_num", "set_cookie",
                        "set_ref_send_strategy", "set_ref_send_strategy", "set_task_hub_type",
                        "set_beyond_global_speed_limit", "set_origin_request_header"}));
    const std::string engineTask = std::to_string(task->GetEngineTask());
    // The engine takes the interval before the count, the reverse of the setter:
    // SetOriginResourceRetryStrategy(3, 500) arrives as 500,3.
    EXPECT_EQ(LastCall("set_original_resource_retry_strategy"),
              "set_original_resource_retry_strategy(" + engineTask + ",500,3)");
    EXPECT_EQ(LastCall("set_res_use_strategy"), "set_res_use_strategy(" + engineTask + ",2)");

    // Defaults: no retry values, no query id, no cookie, header or limit, a
    // plain URL; while Started the reference strategy is not sent; usage and
    // report strategies outside the mapping go as 0.
    CP2spTask* plain = NewTask();
    CP2spTaskExtra* other = plain->GetP2spExtra();
    ASSERT_EQ(other->SetResourceUsageStrategy(5), S_OK);
    ASSERT_EQ(other->SetResourceReportStrategy(2), S_OK);
    // Only the count is given here. The pair goes to the engine complete or not at all, so no
    // retry call may appear in the second list.
    ASSERT_EQ(other->SetOriginResourceRetryStrategy(3, kRetryNotSet), S_OK);
    plain->GetTaskBasic()->SetStatus(TS_StartPending);
    plain->GetTaskBasic()->SetStatus(TS_Started);
    m_control.te_ctl_clear_log();
    ASSERT_EQ(other->ApplySettingsToEngine(), S_OK);
    p2sp.clear();
    for (const std::string& name : Called()) {
        // rfind with position 0 can match only at the start of the name, so this is a prefix test
        // that leaves out logged calls which set nothing.
        if (name.rfind("set_", 0) == 0 && name != "set_proxy_info_u" && name != "set_task_type" &&
            name != "set_addition_info")
            p2sp.push_back(name);
    }
    // Five of the thirteen calls of the first list remain. These steps have no condition that this
    // task fails: the statistics URL, for one, is sent although the test never set it.
    EXPECT_EQ(p2sp, (std::vector<std::string>{"set_res_use_strategy", "set_report_strategy",
                                              "set_stat_ref_url_u", "set_original_url_thread_num",
                                              "set_task_hub_type"}));
    const std::string otherTask = std::to_string(plain->GetEngineTask());
    // Usage strategy 5 was stored but goes out as 0, while the 2 of the first task went out
    // unchanged. The report strategy 2 is replaced by 0 in the same way.
    EXPECT_EQ(LastCall("set_res_use_strategy"), "set_res_use_strategy(" + otherTask + ",0)");
    EXPECT_EQ(LastCall("set_report_strategy"), "set_report_strategy(" + otherTask + ",0)");
}

TEST_F(P2spTaskExtraTest, EachSetterWritesItsColumnAndFiresItsProperty) {
    CP2spTask* task = NewTask();
    CP2spTaskExtra* e = task->GetP2spExtra();
    const uint8_t cid[20] = {1};
    // One row for each setting. The set function runs twice with the same value: the first call
    // must change the setting, the second must find it equal. A new row therefore needs a value
    // that differs from the default and from what earlier rows left behind.
    struct Case {
        const char* name;
        std::function<HRESULT()> set;
        // The statement number m_manager logs when the column is written. The reference and hub
        // switches have none, yet must still fire their events.
        int statement;  // -1: no column
        uint32_t property;
        const char* engine;
    } cases[] = {
        {"retry", [&] { return e->SetOriginResourceRetryStrategy(2, 9); }, 43, 0,
         "set_original_resource_retry_strategy"},
        {"usage", [&] { return e->SetResourceUsageStrategy(1); }, 44, 1, "set_res_use_strategy"},
        {"report", [&] { return e->SetResourceReportStrategy(1); }, 45, 2, "set_report_strategy"},
        {"query", [&] { return e->SetResourceQueryCid(cid); }, 47, 3,
         "set_res_query_cid_with_size"},
        {"statistics", [&] { return e->SetStatisticsReferenceUrl(u"http://s/"); }, 48, 4,
         "set_stat_ref_url_u"},
        {"threads", [&] { return e->SetOriginResourceThreadCount(8); }, 49, 5,
         "set_original_url_thread_num"},
        {"cookie", [&] { return e->SetCookie(u"c=1"); }, 51, 6, "set_cookie"},
        {"reference", [&] { return e->ExcludeReferenceFromRequest(true); }, -1, 7,
         "set_ref_send_strategy"},
        {"hub", [&] { return e->SetIssueHub(true); }, -1, 8, "set_task_hub_type"},
        {"limit", [&] { return e->SetDownloadSpeedLimit(10); }, 50, 9,
         "set_beyond_global_speed_limit"},
        {"header", [&] { return e->SetOriginRequestHeader(u"H: v"); }, 58, 10,
         "set_origin_request_header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_manager.ClearLog();
        EXPECT_EQ(c.set(), S_OK);
        // The whole list is compared, so a setter that wrote a second column, or one without a
        // column that wrote any, would fail here.
        EXPECT_EQ(m_manager.statements,
                  c.statement < 0 ? std::vector<int>{} : std::vector<int>{c.statement});
        EXPECT_EQ(m_manager.events, std::vector<std::string>{"P2spExtraPropertyChanged " +
                                                             std::to_string(c.property)});
        // The engine log is not cleared between rows, so this asks for at least one call since
        // NewTask. The set_ref_send_strategy row passes because StartTask gave the task an engine
        // task without moving its status to Started, where that call is withheld.
        EXPECT_GE(m_control.te_ctl_call_count(c.engine), 1u);
        // The same value again changes nothing.
        m_manager.ClearLog();
        EXPECT_EQ(c.set(), S_OK);
        EXPECT_TRUE(m_manager.events.empty());
    }

    // A column that cannot be written is answered and announces nothing.
    m_manager.ClearLog();
    m_manager.updateResult = E_OUTOFMEMORY;
    // The limit must differ from the 10 set by the table. An equal value would return S_OK before
    // the column is tried, and the failure would never show.
    EXPECT_EQ(e->SetDownloadSpeedLimit(20), E_OUTOFMEMORY);
    EXPECT_TRUE(m_manager.events.empty());
    m_manager.updateResult = S_OK;

    EXPECT_EQ(e->SetCookie(nullptr), E_INVALIDARG);
    EXPECT_EQ(e->SetResourceQueryInfo(nullptr, 1), E_INVALIDARG);
    OutBstr header;
    // Null means different things to the two text setters: the cookie setter refuses it, while the
    // header setter takes it as an empty text and so removes the "H: v" stored above.
    EXPECT_EQ(e->SetOriginRequestHeader(nullptr), S_OK);
    EXPECT_EQ(e->GetOriginRequestHeader(&header), S_OK);
    EXPECT_EQ(header.str(), u"");
}

// A cookie or header text with a line break of its own would add headers to
// the engine's requests: it is refused, and the stored value, the engine and
// the listeners hear nothing.
TEST_F(P2spTaskExtraTest, CookieAndHeaderTextsWithStrayLineBreaksAreRefused) {
    CP2spTask* task = NewTask();
    CP2spTaskExtra* e = task->GetP2spExtra();
    ASSERT_EQ(e->SetCookie(u"SID=1"), S_OK);
    // A CR LF pair between two header lines is the one break that is accepted, so several headers
    // can be set in one text.
    ASSERT_EQ(e->SetOriginRequestHeader(u"X-A: 1\r\nX-B: 2"), S_OK);
    m_manager.ClearLog();
    m_control.te_ctl_clear_log();
    // A cookie may hold no break at all, whether a pair in the middle, a single LF at the end or a
    // single CR at the start.
    for (const char16_t* cookie : {u"SID=2\r\nX-Evil: 1", u"SID=2\n", u"\rSID=2"})
        EXPECT_EQ(e->SetCookie(cookie), E_INVALIDARG) << os::ToUtf8(cookie);
    // Refused in turn are a lone LF, a lone CR, a pair followed by a space, which HTTP reads as a
    // continued line, and a doubled pair, which would end the header block early.
    for (const char16_t* header :
         {u"X-A: 1\nX-B: 2", u"X-A: 1\rX-B: 2", u"X-A: 1\r\n folded", u"X-A: 1\r\n\r\nGET /"})
        EXPECT_EQ(e->SetOriginRequestHeader(header), E_INVALIDARG) << os::ToUtf8(header);
    EXPECT_TRUE(m_manager.events.empty());
    // An empty engine log shows that the text is checked before the engine step, not merely before
    // the column is written.
    EXPECT_EQ(m_control.te_ctl_log_size(), 0u);
    OutBstr cookie;
    OutBstr header;
    ASSERT_EQ(e->GetCookie(&cookie), S_OK);
    ASSERT_EQ(e->GetOriginRequestHeader(&header), S_OK);
    EXPECT_EQ(cookie.str(), u"SID=1");
    EXPECT_EQ(header.str(), u"X-A: 1\r\nX-B: 2");
}

TEST_F(P2spTaskExtraTest, SettingsTheEngineMustNotOrCannotTakeYet) {
    CP2spTask* task = NewTask();
    CP2spTaskExtra* e = task->GetP2spExtra();
    // One retry value alone never reaches the engine.
    ASSERT_EQ(e->SetOriginResourceRetryStrategy(4, kRetryNotSet), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("set_original_resource_retry_strategy"), 0u);
    ASSERT_EQ(e->SetOriginResourceRetryStrategy(4, 100), S_OK);
    // The count went from 0 to 1 only when the interval joined the 4 already stored, so completing
    // the pair sends it.
    EXPECT_EQ(m_control.te_ctl_call_count("set_original_resource_retry_strategy"), 1u);
    // While running, excluding the reference changes the flag and fires, but
    // the engine is not told.
    task->GetTaskBasic()->SetStatus(TS_StartPending);
    task->GetTaskBasic()->SetStatus(TS_Started);
    m_manager.ClearLog();
    ASSERT_EQ(e->ExcludeReferenceFromRequest(true), S_OK);
    EXPECT_EQ(e->IsReferenceExcludedFromRequest(), S_OK);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"P2spExtraPropertyChanged 7"});
    EXPECT_EQ(m_control.te_ctl_call_count("set_ref_send_strategy"), 0u);
    // A limit of 0 is stored and tells the engine nothing.
    ASSERT_EQ(e->SetDownloadSpeedLimit(30), S_OK);
    ASSERT_EQ(e->SetDownloadSpeedLimit(0), S_OK);
    // Two changes but one call: 30 was sent and 0 was not. The getter below still answers 0, so
    // the stored limit and the one the engine last received can differ.
    EXPECT_EQ(m_control.te_ctl_call_count("set_beyond_global_speed_limit"), 1u);
    uint32_t limit = 1;
    EXPECT_EQ(e->GetDownloadSpeedLimit(&limit), S_OK);
    EXPECT_EQ(limit, 0u);
}

// The file operator reaches its task through the extra: the extra itself, the
// query the task's refresh takes and the GCID its VIP status request found.
TEST_F(P2spTaskExtraTest, TheFileOperatorsOwnerIsTheTaskLevel) {
    CP2spTask* task = NewTask(u"http://host/file.bin", false);
    CP2spTaskExtra* extra = task->GetP2spExtra();
    CTaskFileOperator* fileOperator = extra->GetFileOperatorObject();
    ASSERT_NE(fileOperator, nullptr);
    os::ComPtr<ITaskExtra> reached;
    ASSERT_EQ(fileOperator->GetTaskExtra(reached.Put()), S_OK);
    // An object with several interface bases can have a different address for each, so the extra
    // is converted to ITaskExtra along a fixed path before the pointers are compared.
    EXPECT_EQ(reached.Get(), static_cast<ITaskExtra*>(static_cast<ITaskExtraCore*>(extra)));
    EXPECT_TRUE(fileOperator->SkipsBlockRefresh());
    // The type=zvod query in the URL is what turns block refresh on for this task. Creating it
    // also clears the statement log, on which the last check of this test relies.
    CP2spTask* vod = NewTask(u"http://dl.example.com/f.zv?type=zvod&name=m&ext=.mkv", false);
    EXPECT_FALSE(vod->GetP2spExtra()->GetFileOperatorObject()->SkipsBlockRefresh());

    const uint8_t zero[20] = {};
    fileOperator->SetAcceleratedGcid(zero);
    EXPECT_FALSE(task->GetGcid()) << "an all-zero GCID is none";
    const uint8_t gcid[20] = {0x47, 0x43};
    fileOperator->SetAcceleratedGcid(gcid);
    ASSERT_TRUE(task->GetGcid());
    EXPECT_EQ(*task->GetGcid(), CHashId20(gcid, 20));
    // Storing a real GCID also leaves its option bit set, which is read here through the side
    // interface.
    EXPECT_EQ(extra->IsPropertyVerify(0, kOptionGcidHandled), S_OK);
    // Exactly one statement for two calls: the all-zero id wrote nothing and the real one wrote
    // once.
    EXPECT_EQ(m_manager.statements, std::vector<int>{61});
}

// The channel information holds its task: while a script still holds the
// information, the task goes once the keeper lets the extra go.
TEST_F(P2spTaskExtraTest, AHeldChannelInformationLetsItsTaskGoWithTheExtra) {
    // The counter spans all live task records, so the test compares it with its value beforehand
    // instead of expecting zero.
    const uint32_t before = GetTaskRecordCount();
    // Declared outside the block so that it outlives the test's own task reference, which ends at
    // the closing brace.
    os::ComPtr<ITaskChannelInfo> held;
    {
        os::ComPtr<CP2spTask> task =
            MakeP2spTask(&m_manager, u"http://host/file.bin", m_folder, u"file.bin");
        ASSERT_TRUE(task);
        ASSERT_EQ(task->GetP2spExtra()->GetChannelInfo(held.Put()), S_OK);
        // Lets the extra go as the keeper would. Dropping the task reference alone would not do,
        // because the channel information is still held and itself holds the task.
        UnloadP2spTask(task.Get());
    }
    EXPECT_EQ(GetTaskRecordCount(), before) << "the task object is freed";
    os::ComPtr<ITask> owner;
    // The held object stays callable after its task is gone and answers E_FAIL instead of handing
    // out an owner.
    EXPECT_EQ(held->GetTask(owner.Put()), E_FAIL);
}

TEST_F(P2spTaskExtraTest, PropertyVerifyTakesTheBitModuloThirtyTwo) {
    CP2spTaskExtra* e = NewTask(u"http://h/f", false)->GetP2spExtra();
    ASSERT_EQ(e->SetOptionBit(33, true), S_OK);
    // Bit 33 counts as 33 mod 32 = 1, and 1 << 1 gives the word 2. Setter and query must reduce
    // the number alike, or bit 33 could be set and then not found.
    EXPECT_EQ(e->GetOptionBits(), 2u);
    EXPECT_EQ(e->IsPropertyVerify(0, 1), S_OK);
    // 1 << 33 is undefined for a 32-bit word; the bit counts mod 32.
    EXPECT_EQ(e->IsPropertyVerify(0, 33), S_OK);
    // 32 mod 32 is 0, and bit 0 was never set.
    EXPECT_EQ(e->IsPropertyVerify(0, 32), S_FALSE);
}

TEST_F(P2spTaskExtraTest, DownloadFileListNamesTheEnginesFilesUntilTheTaskSucceeds) {
    CP2spTask* task = NewTask(u"http://h/f", false);
    CP2spTaskExtra* e = task->GetP2spExtra();
    os::BSTR* files = nullptr;
    uint32_t count = 0;
    // Until the file is created there is no list to hand out, so there is nothing to release after
    // this call.
    EXPECT_EQ(e->GetDownloadFileList(&files, &count), S_FALSE);
    (void)task->UpdateFileCreated(true);
    ASSERT_EQ(e->GetDownloadFileList(&files, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(files[0]), u"file.bin.vd");
    EXPECT_EQ(std::u16string(files[1]), u"file.bin.vd.cfg");
    // Each successful call hands the caller an array of its own, which must go back with its count
    // before the variables are used again.
    EXPECT_EQ(e->ReleaseDownloadFileList(files, count), S_OK);
    task->GetTaskBasic()->SetStatus(TS_Succeeded);
    // The pointer still names the released array. Resetting it makes sure the entries read below
    // come from the new call.
    files = nullptr;
    ASSERT_EQ(e->GetDownloadFileList(&files, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(files[0]), u"file.bin");
    EXPECT_EQ(e->ReleaseDownloadFileList(files, count), S_OK);
}

TEST_F(P2spTaskExtraTest, HubInfoIsAskedOnceAndKeptWhenComplete) {
    CP2spTask* task = NewTask();
    CP2spTaskExtra* e = task->GetP2spExtra();
    uint8_t cid[20] = {}, gcid[20] = {};
    uint64_t size = 0;
    // A missing output is refused before a request is submitted. Had one been submitted here, the
    // sequence of answers below would come one call early.
    EXPECT_EQ(e->GetResourceHubInfo(nullptr, gcid, &size), E_INVALIDARG);
    // The caller drives the request by calling again: the first call submits, the second finds the
    // engine unfinished and the third takes the answer.
    EXPECT_EQ(e->GetResourceHubInfo(cid, gcid, &size), E_PENDING);  // submitted
    EXPECT_EQ(e->GetResourceHubInfo(cid, gcid, &size), E_PENDING);  // the engine is not done
    // Without both ids and a size the answer is refused.
    EXPECT_EQ(e->GetResourceHubInfo(cid, gcid, &size), E_FAIL);
    const uint8_t c[20] = {0xC}, g[20] = {0x6};
    m_control.te_ctl_set_task_ids(task->GetEngineTask(), c, g);
    // With both ids and the size 777 in place the next answer is complete. The refused one was not
    // kept, so the same three calls begin again from submission.
    m_control.te_ctl_set_task_progress(task->GetEngineTask(), 777, 0, 0);
    EXPECT_EQ(e->GetResourceHubInfo(cid, gcid, &size), E_PENDING);
    EXPECT_EQ(e->GetResourceHubInfo(cid, gcid, &size), E_PENDING);
    ASSERT_EQ(e->GetResourceHubInfo(cid, gcid, &size), S_OK);
    EXPECT_EQ(cid[0], 0xC);
    EXPECT_EQ(gcid[0], 0x6);
    EXPECT_EQ(size, 777u);
    const uint32_t queries = m_control.te_ctl_call_count("query_get_res_hub_info_result");
    ASSERT_EQ(e->GetResourceHubInfo(cid, gcid, &size), S_OK);
    // The count did not move, so the repeated call was served from the kept answer without asking
    // the engine.
    EXPECT_EQ(m_control.te_ctl_call_count("query_get_res_hub_info_result"), queries);
    // Both requests, the refused one and the accepted one, have given back their engine handles.
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
}

// Records the result and cookie of each completion, so a test can check both the values and how
// often it was called. It does not ask the sender for the size.
class CSizeCallback : public IReceiveOriginResourceSizeCallback {
public:
    using Interfaces = os::InterfaceMap<IReceiveOriginResourceSizeCallback>;
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        results.push_back({result, cookie});
        return S_OK;
    }
    std::vector<std::pair<HRESULT, uint32_t>> results;
};

TEST_F(P2spTaskExtraTest, AKnownOriginSizeAnswersAtOnceWithoutTheEngine) {
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    m_manager.executor = &host.executor();
    CP2spTaskExtra* e = NewTask()->GetP2spExtra();
    uint64_t size = 1;
    // Without a known size the call fails and still writes the output: the 1 put there beforehand
    // becomes 0.
    EXPECT_EQ(e->GetReceiveOriginResourceSize(&size), E_FAIL);
    EXPECT_EQ(size, 0u);
    e->SetReceiveOriginResourceSize(4096);
    EXPECT_EQ(m_manager.statements, std::vector<int>{67});
    auto callback = os::ComObject<CSizeCallback>::Create();
    // S_FALSE tells the caller that the answer was already given. The callback ran inside this
    // call, which is why its results are checked next without pumping.
    EXPECT_EQ(e->RequestReceiveOriginResourceSizeAsync(callback.Get(), 5), S_FALSE);
    EXPECT_EQ(callback->results, (std::vector<std::pair<HRESULT, uint32_t>>{{S_OK, 5}}));
    EXPECT_EQ(m_control.te_ctl_call_count("submit_get_origin_readbytes_opt"), 0u);
    EXPECT_EQ(e->GetReceiveOriginResourceSize(&size), S_OK);
    EXPECT_EQ(size, 4096u);
    // The host is local to this test and m_manager belongs to the fixture, so the pointer must be
    // withdrawn before the host is destroyed.
    m_manager.executor = nullptr;
}

// A download the server sent gzip-encoded is decoded when it succeeds.
class P2spGzipTest : public P2spTaskExtraTest {
protected:
    void SetUp() override {
        P2spTaskExtraTest::SetUp();
        ASSERT_TRUE(m_host.Init());
        m_manager.executor = &m_host.executor();
    }
    void TearDown() override {
        P2spTaskExtraTest::TearDown();
        // The executor stays available during the base teardown. It must be withdrawn by now,
        // because m_host is destroyed before the base class's m_manager.
        m_manager.executor = nullptr;
    }
    // A task whose finished file name holds gzip bytes, with socket-connect data.
    CP2spTask* GzipTask(const std::string& bytes) {
        // A decode needs two things together: the "gzip" extension, which comes from the renamed
        // file and not from the URL, and the socket-connect data set below. The record and its
        // three bytes are filler; having them is what counts.
        CP2spTask* task = NewTask(u"http://h/a.txt", false);
        (void)task->UpdateName(u"a.txt.gzip");
        EXPECT_TRUE(os::WriteFile(m_dir.File(u"a.txt.gzip"), bytes));
        const te_socket_connect_record record{};
        const uint8_t block[] = {1, 2, 3};
        EXPECT_EQ(task->GetP2spExtra()->SetSocketConnectInfo(&record, block, 3), S_OK);
        return task;
    }
    // With a decode due, asking for TS_Succeeded only starts it. The status reads Succeeded once
    // the decode has ended, whether it worked or not, so callers must check the name and the files
    // for the outcome.
    void SucceedAndWait(CP2spTask* task) {
        task->GetTaskBasic()->SetStatus(TS_Succeeded);
        EXPECT_TRUE(zk::testing::PumpUntil(
            [&] { return task->GetTaskBasic()->GetStatusValue() == TS_Succeeded; }));
    }
    std::string Contents(const std::u16string& name) {
        // The marker keeps a missing file apart from an empty one. The limit of 1 << 20 bytes is
        // well above the largest file these tests write.
        return os::ReadRegularFile(m_dir.File(name), 1 << 20).value_or("<missing>");
    }

    zk::testing::CommandHost m_host;
};

TEST_F(P2spGzipTest, DecodesBesideItselfUnderTheNextFreeName) {
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"a.txt"), "one"));
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"a(1).txt"), "two"));
    CP2spTask* task = GzipTask(GzipBytes("plain text"));
    EXPECT_EQ(task->GetP2spExtra()->NeedsGzipDecode(), 1);
    SucceedAndWait(task);
    // Dropping ".gzip" gives a.txt, which is taken, as is a(1).txt, so the output becomes a(2).txt
    // and the task takes that name.
    EXPECT_EQ(task->GetP2spRecord().name, u"a(2).txt");
    EXPECT_EQ(Contents(u"a(2).txt"), "plain text");
    EXPECT_EQ(Contents(u"a.txt"), "one");
    EXPECT_EQ(Contents(u"a(1).txt"), "two");
    EXPECT_FALSE(os::FileExists(m_dir.File(u"a.txt.gzip")));
    // The task's name now ends in .txt, so the extension condition fails and the same download is
    // not decoded twice.
    EXPECT_EQ(task->GetP2spExtra()->NeedsGzipDecode(), 0);
}

TEST_F(P2spGzipTest, ATruncatedStreamKeepsItsSourceAndTheTaskSucceedsUnderItsOldName) {
    std::string bytes = GzipBytes(MixedBytes(200000));
    // Half of the stream is missing, including the checksum and length that end a gzip file, so
    // the decoder runs out of input after it may already have produced output.
    bytes.resize(bytes.size() / 2);
    CP2spTask* task = GzipTask(bytes);
    SucceedAndWait(task);
    EXPECT_EQ(task->GetP2spRecord().name, u"a.txt.gzip");
    EXPECT_EQ(Contents(u"a.txt.gzip"), bytes);
    // What was decoded before the break must not stay behind under the final name.
    EXPECT_FALSE(os::FileExists(m_dir.File(u"a.txt")));
}

TEST_F(P2spGzipTest, ADecodeThatCannotBeSubmittedFailsTheTaskAndKeepsTheSource) {
    const std::string bytes = GzipBytes("plain text");
    CP2spTask* task = GzipTask(bytes);
    // Withdrawn after the task is built, so that only the submission of the decode fails.
    m_manager.executor = nullptr;
    task->GetTaskBasic()->SetStatus(TS_Succeeded);
    // No pumping is needed: the refused submission turns the requested success into a failure
    // within SetStatus itself. This differs from a decode that started and then broke, after which
    // the task still succeeds.
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_Failed));
    EXPECT_EQ(Contents(u"a.txt.gzip"), bytes);
    EXPECT_EQ(task->GetP2spRecord().name, u"a.txt.gzip");
}

TEST_F(P2spGzipTest, NoDecodeDueAnswersUnexpectedAndRaisesNothing) {
    CP2spTask* task = NewTask(u"http://h/a.txt", false);
    // The task has neither socket-connect data nor a gzip extension, its file being file.bin, so
    // both conditions for a decode are missing.
    EXPECT_EQ(task->GetP2spExtra()->StartGzipDecode(), E_UNEXPECTED);
    // The status machine's success is then plain success.
    task->GetTaskBasic()->SetStatus(TS_Succeeded);
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_Succeeded));
}

}  // namespace
}  // namespace ZkTorvane
