/*
 * Runs the list request through the command executor against a controllable engine and a target
 * double. Request creates, prepares and submits one request, Answer sets what the engine will
 * reply, and Tick lets the executor poll. Tests then compare what the callback recorded, what the
 * target holds and which engine calls were made. The target and callback live for a whole test, so
 * a second Request starts from what the first one stored.
 */
#include "task/fileop/VipResourceInfoListRequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "task/fileop/FileOperatorRequestTestSupport.h"
#include "task/vip/VipResourceInfo.h"

namespace ZkTorvane::testing {
namespace {

using CListCallback = CompletionRecorder<IVipResourceInfoListCallback>;

// Copies the text without its terminator, so ip_length alone tells where it ends. The address must
// fit entry.ip, as nothing here checks it.
te_vip_resource_entry Entry(const char* ip, uint16_t port) {
    te_vip_resource_entry entry{};
    std::memcpy(entry.ip, ip, std::strlen(ip));
    entry.ip_length = uint32_t(std::strlen(ip));
    entry.port = port;
    return entry;
}

class VipResourceInfoListRequestTest : public FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        m_target->engineTask = NewEngineTask();
    }
    // A result other than S_OK from Prepare means the request is finished, and it is destroyed
    // here unsubmitted. Otherwise the executor takes ownership and its Submit result is returned.
    HRESULT Request() {
        auto request = std::make_unique<CVipResourceInfoListRequest>(m_target.Get());
        EXPECT_EQ(request->SetCallback(m_callback->AsCallback(), nullptr, 1), S_OK);
        const HRESULT hr = request->Prepare();
        if (hr != S_OK) return hr;
        return m_host.executor().Submit(std::move(request));
    }
    // An empty vector is fine: sizeof does not evaluate entries[0], so the answer is simply 0
    // bytes long.
    void Answer(const std::vector<te_vip_resource_entry>& entries, uint64_t state = 2) {
        m_control.te_ctl_set_answer_bytes("query_get_acc_cdn_info_result", entries.data(),
                                          uint32_t(entries.size() * sizeof(entries[0])));
        m_control.te_ctl_set_answer_values("query_get_acc_cdn_info_result", &state, 1);
    }

    os::ComPtr<CVipTargetDouble> m_target = os::ComObject<CVipTargetDouble>::Create();
    os::ComPtr<CListCallback> m_callback = os::ComObject<CListCallback>::Create();
};

// The first two rows keep a count of 10, so it is the skip or the held list, not a missing count,
// that ends the request.
TEST_F(VipResourceInfoListRequestTest, CompletesAtOnceWithoutAnythingToAsk) {
    struct Case {
        const char* name;
        bool skips;
        bool held;
        uint32_t count;
        HRESULT completion;
    } cases[] = {
        {"skips block refresh", true, false, 10, S_OK},
        {"list held", false, true, 10, S_OK},
        {"no resources", false, false, 0, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_callback->completions.clear();
        m_target->skips = c.skips;
        m_target->count = c.count;
        // Dropped for each row, or the list of the row before would end this one.
        m_target->list = nullptr;
        if (c.held) {
            // A list of no entries still counts as held.
            ASSERT_EQ(CVipResourceInfoList::BuildFromEntries(0, nullptr, m_target->list.Put()),
                      S_OK);
        }
        EXPECT_EQ(Request(), S_FALSE);
        EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{c.completion});
    }
    // Checked after the loop, so it covers all three rows.
    EXPECT_EQ(Calls("submit_get_acc_cdn_info_opt"), 0u);
}

TEST_F(VipResourceInfoListRequestTest, TheEnginesServersBecomeTheList) {
    Answer({Entry("10.0.0.1", 80), Entry("10.0.0.2", 8080)});
    ASSERT_EQ(Request(), S_OK);
    // 0 is the file index and 10 the room, taken from the count the double starts with.
    EXPECT_EQ(LastCall("submit_get_acc_cdn_info_opt"),
              "submit_get_acc_cdn_info_opt(" + std::to_string(m_target->engineTask) + ",0,10,ptr)");
    Tick(2);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_target->status, kVipStatusWithResources);
    // The two servers found replace the 10 that was asked for.
    EXPECT_EQ(m_target->count, 2u);
    ASSERT_TRUE(m_target->list);
    uint32_t count = 0;
    ASSERT_EQ(m_target->list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);

    // State 2 without servers: status 3, an empty list, the count kept.
    m_target->list = nullptr;
    // With the first list still held, Prepare would complete at once and this answer would never
    // be read. The room is now 2, the count stored by the first answer.
    Answer({});
    ASSERT_EQ(Request(), S_OK);
    Tick(2);
    EXPECT_EQ(m_target->status, kVipStatusWithoutResources);
    EXPECT_EQ(m_target->count, 2u);
    EXPECT_TRUE(m_target->list);
}

TEST_F(VipResourceInfoListRequestTest, ACountAboveTheRoomFailsAndChangesNothing) {
    // Makes room for one entry while the engine claims more. Query returns before its first
    // setter, which is why status, count and list keep their old values.
    m_target->count = 1;
    Answer({Entry("10.0.0.1", 80), Entry("10.0.0.2", 80)});
    m_control.te_ctl_set_overstated_count("query_get_acc_cdn_info_result", 1);
    ASSERT_EQ(Request(), S_OK);
    Tick(2);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(m_target->status, kNoVipStatus);
    EXPECT_EQ(m_target->count, 1u);
    EXPECT_FALSE(m_target->list);
}

TEST_F(VipResourceInfoListRequestTest, TheRoomStaysWithinTheCapWhateverTheStoredCount) {
    m_target->count = 0x7FFFFFFF;
    Answer({Entry("10.0.0.1", 80)});
    ASSERT_EQ(Request(), S_OK);
    // The cap shows in the engine call itself, not only in the size of the buffer.
    EXPECT_EQ(LastCall("submit_get_acc_cdn_info_opt"),
              "submit_get_acc_cdn_info_opt(" + std::to_string(m_target->engineTask) + ",0," +
                  std::to_string(kMaxVipResourceCount) + ",ptr)");
    Tick(2);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
}

// Prepare does not look at the guard, so the refusal comes from Submit. The caller learns of it by
// the return value alone, and the callback stays silent.
TEST_F(VipResourceInfoListRequestTest, TheStatusGuardRefusesWithoutAnEngineCall) {
    m_target->guard = false;
    EXPECT_EQ(Request(), E_FAIL);
    EXPECT_EQ(Calls("submit_get_acc_cdn_info_opt"), 0u);
    EXPECT_TRUE(m_callback->completions.empty());
}

TEST_F(VipResourceInfoListRequestTest, ACancelledRequestIsSilentAndAnotherTimesOutOnce) {
    // Enough pending polls that the engine does not answer during the test.
    m_control.te_ctl_set_pending_polls("submit_get_acc_cdn_info_opt", 1000000);

    ASSERT_EQ(Request(), S_OK);
    EXPECT_EQ(m_host.executor().CancelCommands(m_callback->AsCallback()), 1);
    ASSERT_EQ(Request(), S_OK);
    TickPastTheTimeout();
    // Both requests share one recorder, so a single entry shows that the cancelled one reported
    // nothing.
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{kEngineRequestTimedOut});
}

}  // namespace
}  // namespace ZkTorvane::testing
