/*
 * Runs the credit import request against scripted engine answers and checks the result its
 * callback receives. Each case sets the answer before submitting, because the ticks that follow
 * let the request query it.
 */
#include "family/emule/ImportUserCreditRequest.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

using Helper = testing::CompletionRecorder<IImportUserCreditCallback>;

class ImportUserCreditRequestTest : public testing::FamilyRequestTest {};

TEST_F(ImportUserCreditRequestTest, CompletesWithTheEnginesAnswer) {
    struct Case {
        uint64_t answer;
        HRESULT expected;
    } cases[] = {{0, S_OK}, {3, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Query turns 0 into S_OK and any other value, here 3, into E_FAIL.
        m_control.te_ctl_set_answer_values("query_import_clients_credit_result", &c.answer, 1);
        auto helper = os::ComObject<Helper>::Create();
        auto* request = new CImportUserCreditRequest;
        EXPECT_EQ(request->SetCreditFile(u"/d/clients.met"), 0);
        ASSERT_EQ(Submit(request, helper.Get()), S_OK);
        Tick(2);
        // Comparing the whole vector also checks that the callback completed exactly once.
        EXPECT_EQ(helper->completions, std::vector<HRESULT>{c.expected});
        EXPECT_NE(LastCall("submit_import_clients_credit_opt_u").find("/d/clients.met"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace ZkTorvane
