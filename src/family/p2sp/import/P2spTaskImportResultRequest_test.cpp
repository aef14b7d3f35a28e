/*
 * Checks CP2spTaskImportResultRequest with an importer double that records completions, cookies
 * and results. The engine's answers are scripted by function name before Start, and Tick then lets
 * the request query them. Two ways of failing are kept apart: a refused submission is Start's
 * return value, while a later failure reaches the importer's callback. The setter's own answers
 * are tested on requests that are never submitted.
 */
#include "family/p2sp/import/P2spTaskImportResultRequest.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

// The double is both the importer and the callback, so one object shows what was stored and how
// the request ended.
class Importer : public testing::ImporterDouble<IP2spImportResultOwner,
                                                IP2spTaskImportResultCallback, P2spImportResult> {
public:
    std::u16string GetImportFilePath() override { return u"/d/file.vd"; }
};

constexpr char kQuery[] = "query_get_url_str_result_u";

class P2spTaskImportResultRequestTest : public testing::FamilyRequestTest {
protected:
    HRESULT Start(Importer* importer) {
        return SubmitImport(new CP2spTaskImportResultRequest, importer);
    }
    os::ComPtr<Importer> m_importer = os::ComObject<Importer>::Create();
};

TEST_F(P2spTaskImportResultRequestTest, HandsTheTextsAndCodePagesToTheImporter) {
    // Index 0 is the URL and index 1 the reference URL; the code pages below follow the same
    // order.
    SetText(kQuery, 0, u"http://h/f");
    SetText(kQuery, 1, u"http://h/");
    const uint64_t codePages[] = {936, 65001};
    m_control.te_ctl_set_answer_values(kQuery, codePages, 2);
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    Tick(2);
    ASSERT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
    // Start passes no cookie; the 7 is the one SubmitImport gives to the request.
    EXPECT_EQ(m_importer->cookies, std::vector<uint32_t>{7});
    ASSERT_EQ(m_importer->results.size(), 1u);
    EXPECT_EQ(m_importer->results[0].url, u"http://h/f");
    EXPECT_EQ(m_importer->results[0].referenceUrl, u"http://h/");
    EXPECT_EQ(m_importer->results[0].urlCodePage, 936u);
    EXPECT_EQ(m_importer->results[0].referenceUrlCodePage, 65001u);
}

// A text that fills its whole buffer has no terminator and is taken as it is; a
// length reported above the buffer fails the request.
TEST_F(P2spTaskImportResultRequestTest, TakesAFullBufferAndRefusesALengthAboveIt) {
    // Exactly 16385 characters, the whole buffer, so no room is left for a terminator and the
    // reported length alone ends the text.
    const std::u16string full(CP2spTaskImportResultRequest::kTextCapacity, u'x');
    SetText(kQuery, 0, full);
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    Tick(2);
    ASSERT_EQ(m_importer->results.size(), 1u);
    EXPECT_EQ(m_importer->results[0].url, full);

    // 16386 is one above the capacity, set for the reference URL only; the URL still fits, so this
    // shows that one bad length is enough to fail the request.
    m_control.te_ctl_set_reported_text_length(kQuery, 1,
                                              CP2spTaskImportResultRequest::kTextCapacity + 1);
    // This second request gets as far as the engine because the double's hasResult is still false
    // after the first result.
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    Tick(2);
    EXPECT_EQ(m_importer->completions, (std::vector<HRESULT>{S_OK, E_FAIL}));
    // Still the one result of the first request: a refused answer is not handed over in part.
    EXPECT_EQ(m_importer->results.size(), 1u);
}

TEST_F(P2spTaskImportResultRequestTest, SetterAnswersForNoImporterAndAHeldResult) {
    CP2spTaskImportResultRequest unset;
    EXPECT_EQ(unset.SetImporter(nullptr), E_INVALIDARG);
    m_importer->hasResult = true;
    CP2spTaskImportResultRequest request;
    // The callback is set before the importer, because SetImporter completes the request within
    // the call when a result is held.
    ASSERT_EQ(request.SetCallback(m_importer->AsCallback(), m_importer->AsCallback(), 7), S_OK);
    EXPECT_EQ(request.SetImporter(m_importer.Get()), 1);
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Calls("submit_get_url_str_opt_u"), 0u);
}

// Each case pushes one failing answer for one engine function. A refused submit makes Start return
// E_FAIL with no completion; a failed query lets Start return S_OK and completes with E_FAIL.
TEST_F(P2spTaskImportResultRequestTest, EngineAnswersCompleteOnce) {
    struct Case {
        const char* what;
        const char* function;
        int32_t answer;
        HRESULT expected;
    } cases[] = {
        {"refused submit", "submit_get_url_str_opt_u", -5, E_FAIL},
        {"failed query", kQuery, -5, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one importer, so the completions of the case before have to go.
        m_importer->completions.clear();
        m_control.te_ctl_push_result(c.function, c.answer);
        const HRESULT submitted = Start(m_importer.Get());
        // More ticks than the request needs, so that a second completion would show up in the
        // vector.
        Tick(3);
        if (submitted == S_OK) {
            EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{c.expected});
        } else {
            EXPECT_EQ(submitted, c.expected);
            EXPECT_TRUE(m_importer->completions.empty()) << "a refused submit calls nobody";
        }
    }
}

TEST_F(P2spTaskImportResultRequestTest, TimesOut) {
    m_control.te_ctl_set_pending_polls("submit_get_url_str_opt_u", 1000);
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    // Timeout divided by interval is the number of ticks within the limit; the one added goes past
    // it while the engine still reports pending.
    Tick(CEngineRequest::kDefaultTimeout / CEngineRequest::kDefaultInterval + 1);
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{kEngineRequestTimedOut});
}

}  // namespace
}  // namespace ZkTorvane
