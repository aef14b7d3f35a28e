/*
 * Drives the eD2k extra through tasks made by the fixture and checks what it answers, writes and
 * fires. The engine side is scripted through m_control before a call, and the statements and
 * events that follow are read back from m_manager, whose log is cleared first so that only the
 * step under test shows. The part-hash check is asynchronous: it moves on while the Check helper
 * advances m_clock and pumps, and its result arrives at a recorder.
 */
#include "family/emule/EmuleTaskExtra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/emule/EmuleTestSupport.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

using PartHashRecorder = testing::CompletionRecorder<IPartHashCheckCallback>;

class EmuleTaskExtraTest : public testing::EmuleTaskTest {
protected:
    // Runs a part-hash check to its completion; answers the results heard.
    std::vector<HRESULT> Check(CEmuleTaskExtra* extra, uint32_t ticks) {
        auto recorder = os::ComObject<PartHashRecorder>::Create();
        EXPECT_EQ(extra->CheckPartHashAsync(recorder->AsCallback(), 3), S_OK);
        // Ticks is only an upper bound, since the loop ends with the first completion. A check
        // that never completes answers an empty list, so the comparison fails instead of the test
        // hanging.
        for (uint32_t i = 0; i < ticks && recorder->completions.empty(); ++i) {
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            zk::testing::PumpReady();
        }
        // The whole list is answered, not just its first entry, so a callback heard twice in one
        // pump would fail the comparison as well.
        return recorder->completions;
    }
};

TEST_F(EmuleTaskExtraTest, PartHashCheckCompletesOnEveryPath) {
    struct Case {
        const char* name;
        bool engineTask;
        std::vector<uint64_t> answer;  // the engine's valid value, none: scripted pending
        HRESULT result;
        HRESULT validAfter;
    } cases[] = {
        {"valid", true, {1}, S_OK, S_OK},
        {"invalid", true, {0}, S_OK, S_FALSE},
        {"no answer in 30 s", true, {}, kEngineRequestTimedOut, S_OK},
        {"no engine task", false, {0}, E_FAIL, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own task because the stored part-hash value outlives a check: after
        // "invalid" it is 0, and the S_OK expected before the next check would not hold.
        CEmuleTask* task = NewTask();
        CEmuleTaskExtra* extra = task->EmuleExtra();
        EXPECT_EQ(extra->IsPartHashValid(), S_OK);
        // Without an engine task the check is still accepted with S_OK; the E_FAIL of that case
        // arrives through the callback.
        if (c.engineTask) Start(task);
        if (!c.answer.empty()) {
            m_control.te_ctl_set_pending_polls("submit_is_part_hash_valid_opt", 1);
            m_control.te_ctl_set_answer_values("query_is_part_hash_valid_result", c.answer.data(),
                                               uint32_t(c.answer.size()));
        } else {
            // 1000 pending polls outlast the 200 rounds given to Check, so the time-out is the
            // only completion this case can hear.
            m_control.te_ctl_set_pending_polls("submit_is_part_hash_valid_opt", 1000);
        }
        EXPECT_EQ(Check(extra, 200), std::vector<HRESULT>{c.result});
        // Only an answer from the engine changes the stored value. The case without an engine task
        // scripts a 0 and still expects S_OK, which shows that a failed check leaves the initial 1
        // alone.
        EXPECT_EQ(extra->IsPartHashValid(), c.validAfter);
        // The request's engine handle must be closed on each path, the time-out included.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
        task->DestroyEngineTask();
    }
}

TEST_F(EmuleTaskExtraTest, APartHashCheckNeedsATaskManager) {
    CEmuleTask* task = NewTask();
    CEmuleTaskExtra* extra = task->EmuleExtra();
    extra->SetTaskMgr(nullptr);
    auto recorder = os::ComObject<PartHashRecorder>::Create();
    // Here the failure is the return value itself, unlike the missing engine task, which is
    // reported through the callback.
    EXPECT_EQ(extra->CheckPartHashAsync(recorder->AsCallback(), 1), E_FAIL);
    // Puts a manager back before the fixture tears the task down.
    extra->SetTaskMgr(&m_manager);
}

TEST_F(EmuleTaskExtraTest, TheDownloadFileListNamesTheFileOnDisk) {
    struct Case {
        const char* name;
        bool fileCreated;
        uint32_t status;
        HRESULT result;
        std::u16string file;
    } cases[] = {
        {"never created", false, TS_Started, S_FALSE, u""},
        {"downloading", true, TS_Started, S_OK, u"a.avi.emule.vd"},
        {"finished", true, TS_Succeeded, S_OK, u"a.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEmuleTask* task = NewTask();
        task->UpdateFileCreated(c.fileCreated);
        task->GetTaskBasic()->SetStatusBits(c.status);
        os::BSTR* files = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(task->EmuleExtra()->GetDownloadFileList(&files, &count), c.result);
        // S_FALSE hands out no array, so there is nothing to check further or to release.
        if (c.result != S_OK) {
            EXPECT_EQ(files, nullptr);
            continue;
        }
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(os::BstrToString(files[0]), c.file);
        // The array goes back through the extra that made it, together with its count.
        EXPECT_EQ(task->EmuleExtra()->ReleaseDownloadFileList(files, count), S_OK);
    }
}

TEST_F(EmuleTaskExtraTest, OptionBitsTakeTheIndexModuloThirtyTwo) {
    CEmuleTaskExtra* extra = NewTask()->EmuleExtra();
    EXPECT_EQ(extra->IsPropertyVerify(0, 2), S_OK);  // before any refresh
    EXPECT_EQ(extra->IsPropertyVerify(0, 0), S_FALSE);
    // 33 mod 32 is 1, so this sets bit 1 and the option bits become 1 << 1 = 0x2. Index 65 below
    // reaches the same bit.
    EXPECT_EQ(extra->SetOptionBit(33, true), S_OK);
    EXPECT_EQ(extra->GetOptionBits(), 0x2u);
    EXPECT_EQ(extra->IsPropertyVerify(0, 1), S_OK);
    EXPECT_EQ(extra->IsPropertyVerify(0, 65), S_OK);
    // Bit 2 is not set, as the bits are still 0x2; the S_OK comes from the rule that index 2
    // always holds, applied after the modulo.
    EXPECT_EQ(extra->IsPropertyVerify(0, 34), S_OK);  // index 2 mod 32
}

TEST_F(EmuleTaskExtraTest, TheStatisticsUrlIsWrittenAndFiredOnlyOnAChange) {
    CEmuleTask* task = NewTask();
    // A changed URL is written only for a persistent extra, so the task is marked committed before
    // the URL is set.
    task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    CEmuleTaskExtra* extra = task->EmuleExtra();
    os::BSTR url = os::SysAllocString(u"http://stat/");
    m_manager.ClearLog();
    EXPECT_EQ(extra->SetStatisticsReferenceUrl(url), S_OK);
    EXPECT_EQ(m_manager.statements, std::vector<int>{48});
    // The 0 is kEmuleExtraPropertyStatisticsReferenceUrl.
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"EmuleExtraPropertyChanged 0"});
    m_manager.ClearLog();
    // The same text again is no change: the call still succeeds, but nothing is written or fired.
    EXPECT_EQ(extra->SetStatisticsReferenceUrl(url), S_OK);
    EXPECT_TRUE(m_manager.statements.empty());
    EXPECT_TRUE(m_manager.events.empty());
    os::SysFreeString(url);
}

TEST_F(EmuleTaskExtraTest, AnEngineTaskGetsTheStatisticsParameters) {
    CEmuleTask* task = NewTask();
    // The URL has to be in the record before Start, because starting the engine task is what
    // passes the statistics parameters on.
    task->Record().referenceUrl = u"http://ref/";
    const int32_t id = Start(task);
    EXPECT_EQ(LastCall("set_emule_task_stat_para_u"),
              "set_emule_task_stat_para_u(" + std::to_string(id) + ",\"http://ref/\",\"\",0)");
    // The scripted -1 meets the next call of this engine function, which ApplySettingsToEngine
    // makes and answers as E_FAIL.
    m_control.te_ctl_push_result("set_emule_task_stat_para_u", -1);
    EXPECT_EQ(task->EmuleExtra()->ApplySettingsToEngine(), E_FAIL);
}

TEST_F(EmuleTaskExtraTest, TheFileOperatorReachesItsExtraAndGivesTheTaskTheVipGcid) {
    CEmuleTask* task = NewTask();
    task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    CEmuleTaskExtra* extra = task->EmuleExtra();
    ITaskFileOperator* handed = nullptr;
    ASSERT_EQ(extra->GetFileOperator(&handed), S_OK);
    // The refused call leaves the pointer and its reference count as they were, so handed still
    // stands for one reference and is released once.
    EXPECT_EQ(extra->GetFileOperator(&handed), E_INVALIDARG) << "the target must be null";
    ITaskFileOperator3* third = nullptr;
    ASSERT_EQ(handed->QueryInterface(ITaskFileOperator3::kIid, reinterpret_cast<void**>(&third)),
              S_OK);
    ITaskExtra* owner = nullptr;
    ASSERT_EQ(third->GetTaskExtra(&owner), S_OK);
    // The extra has several interface bases, so the pointers are compared as ITaskExtra.
    EXPECT_EQ(owner, static_cast<ITaskExtra*>(extra));
    owner->Release();
    third->Release();
    // The extra keeps its own first reference, so the operator is still there for the steps below.
    handed->Release();

    // The engine's VIP answer names the GCID it found the resources by.
    CTaskFileOperator* fileOperator = extra->GetFileOperatorObject();
    const uint8_t none[20] = {};
    m_manager.ClearLog();
    fileOperator->SetAcceleratedGcid(none);
    uint8_t id[20] = {};
    EXPECT_EQ(task->GetGcid(id), kIdNotReceived);
    EXPECT_EQ(extra->GetOptionBits(), 0u);
    const uint8_t gcid[20] = {7, 7, 7};
    fileOperator->SetAcceleratedGcid(gcid);
    ASSERT_EQ(task->GetGcid(id), S_OK);
    EXPECT_EQ(id[0], 7);
    EXPECT_EQ(m_manager.statements, std::vector<int>{61});
    // 0x2 is bit 1, kEmuleOptionGcidReported; the CID's bit 0 stays clear.
    EXPECT_EQ(extra->GetOptionBits(), 0x2u);
}

}  // namespace
}  // namespace ZkTorvane
