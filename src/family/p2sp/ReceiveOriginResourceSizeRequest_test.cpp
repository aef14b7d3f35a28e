/*
 * Runs the origin size request against an engine with a prepared answer and against an extra that
 * needs no engine. One double serves as both the extra and the completion callback, so each test
 * reads the delivered counts and the completion results from the same object.
 */
#include "family/p2sp/ReceiveOriginResourceSizeRequest.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

// Received counts are logged apart from size, so a delivery does not change what the getter
// answers.
class Extra : public IOriginResourceSizeOwner, public IReceiveOriginResourceSizeCallback {
public:
    using Interfaces =
        os::InterfaceMap<IOriginResourceSizeOwner, IReceiveOriginResourceSizeCallback>;
    uint64_t size = 0;
    int32_t engineTask = NoEngineTask;
    std::vector<uint64_t> received;
    std::vector<HRESULT> completions;
    // Both bases lead to IUnknown, so the cast picks one of them; a plain conversion would be
    // ambiguous.
    os::IUnknown* AsCallback() { return static_cast<IReceiveOriginResourceSizeCallback*>(this); }
    uint64_t GetReceiveOriginResourceSize() override { return size; }
    int32_t GetEngineTaskId() override { return engineTask; }
    void SetReceiveOriginResourceSize(uint64_t value) override { received.push_back(value); }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    ~Extra() = default;
};

class ReceiveOriginResourceSizeRequestTest : public testing::FamilyRequestTest {
protected:
    HRESULT Start() {
        auto* request = new CReceiveOriginResourceSizeRequest;
        EXPECT_EQ(request->SetExtra(m_extra.Get()), 0);
        return Submit(request, m_extra.Get());
    }
    os::ComPtr<Extra> m_extra = os::ComObject<Extra>::Create();
};

TEST_F(ReceiveOriginResourceSizeRequestTest, HandsTheCountToTheExtra) {
    // This is above 4294967295, so a count cut to 32 bits on the way would fail the comparison.
    const uint64_t bytes = 5000000000;
    m_control.te_ctl_set_answer_values("query_get_origin_readbytes_result", &bytes, 1);
    m_extra->engineTask = NewEngineTask();
    ASSERT_EQ(Start(), S_OK);
    Tick(2);
    EXPECT_EQ(m_extra->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_extra->received, std::vector<uint64_t>{bytes});
}

TEST_F(ReceiveOriginResourceSizeRequestTest, AKnownCountOrNoEngineTaskEndsAtOnce) {
    // engineTask is still NoEngineTask, so Submit refuses before it calls the engine and the
    // callback hears nothing.
    EXPECT_EQ(Start(), E_FAIL) << "no engine task";
    EXPECT_TRUE(m_extra->completions.empty());
    m_extra->size = 1;
    CReceiveOriginResourceSizeRequest request;
    // The callback has to be set before SetExtra, because a known count completes the request
    // inside that call.
    ASSERT_EQ(request.SetCallback(m_extra->AsCallback(), m_extra->AsCallback(), 7), S_OK);
    EXPECT_EQ(request.SetExtra(m_extra.Get()), 1);
    EXPECT_EQ(m_extra->completions, std::vector<HRESULT>{S_OK});
}

}  // namespace
}  // namespace ZkTorvane
