/*
 * Tests the importer together with a real download helper and the real request, with only the
 * engine scripted. The helper creates the importer and its owner supplies the executor, so the
 * owner has to be set before a request starts. One test follows a lookup from the empty state to
 * the held result and a repeated request; the other covers a submission the engine refuses.
 */
#include "family/p2sp/import/P2spTaskImporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/HelperTestSupport.h"
#include "family/p2sp/P2spDownloadHelper.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

using ResultCallback = testing::CompletionRecorder<IP2spTaskImportResultCallback>;

constexpr char kSubmit[] = "submit_get_url_str_opt_u";
constexpr char kQuery[] = "query_get_url_str_result_u";

class P2spTaskImporterTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        ASSERT_EQ(CP2spDownloadHelper::Create(&m_helper), S_OK);
        // RequestResultAsync starts its request through the helper's owner, so this has to come
        // before the first request.
        m_helper->SetOwner(&m_owner);
        // The configuration file beside the temporary file stands for the data file.
        ASSERT_EQ(m_helper->CreateTaskImporter(u"/d/film.mkv.VD.cfg", m_importer.Put()), S_OK);
    }

    // Declared before the helper and so destroyed after it, because the helper was given a plain
    // pointer to this owner.
    FakeDownloadHelperOwner m_owner{&m_host.executor()};
    os::ComPtr<CP2spDownloadHelper> m_helper;
    os::ComPtr<IP2spTaskImporter> m_importer;
    os::ComPtr<ResultCallback> m_callback = os::ComObject<ResultCallback>::Create();
};

TEST_F(P2spTaskImporterTest, FetchesTheUrlsOnceAndAnswersAtOnceAfterwards) {
    os::ComPtr<IP2spTaskImporterResult> result;
    EXPECT_EQ(m_importer->GetResult(result.Put()), E_FAIL);
    SetText(kQuery, 0, u"http://h/film.mkv");
    SetText(kQuery, 1, u"http://h/");
    const uint64_t codePages[] = {936, 65001};
    m_control.te_ctl_set_answer_values(kQuery, codePages, 2);
    ASSERT_EQ(m_importer->RequestResultAsync(m_callback.Get(), 1), S_OK);
    // The engine is asked about "/d/film.mkv": the ".VD.cfg" given in SetUp was cut off when the
    // importer was created.
    EXPECT_NE(LastCall(kSubmit).find("\"/d/film.mkv\""), std::string::npos);
    Tick(2);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});

    ASSERT_EQ(m_importer->GetResult(result.Put()), S_OK);
    os::BSTR url = nullptr;
    os::BSTR reference = nullptr;
    // The refused call leaves url null, which the next call depends on, since GetUrl refuses an
    // out pointer that already points to something.
    EXPECT_EQ(result->GetUrl(&url, nullptr), E_INVALIDARG) << "both out pointers are required";
    ASSERT_EQ(result->GetUrl(&url, &reference), S_OK);
    EXPECT_EQ(std::u16string(url), u"http://h/film.mkv");
    EXPECT_EQ(std::u16string(reference), u"http://h/");
    os::SysFreeString(url);
    os::SysFreeString(reference);
    os::BSTR dataFile = nullptr;
    ASSERT_EQ(result->GetDataFile(&dataFile), S_OK);
    EXPECT_EQ(std::u16string(dataFile), u"/d/film.mkv");
    os::SysFreeString(dataFile);
    // The code pages are on a second interface of the same object. Passing null for the URL's code
    // page skips that value only.
    os::ComPtr<ICodePage> codePage;
    ASSERT_EQ(result.As(&codePage), S_OK);
    int32_t referenceCodePage = 0;
    EXPECT_EQ(codePage->GetCodePage(nullptr, &referenceCodePage), S_OK);
    EXPECT_EQ(referenceCodePage, 65001);

    // A recorder of its own, so its one completion can't be confused with the first request's. No
    // tick follows, which shows the callback ran inside the call, and the submit count stays at 1.
    auto later = os::ComObject<ResultCallback>::Create();
    EXPECT_EQ(m_importer->RequestResultAsync(later.Get(), 2), S_FALSE);
    EXPECT_EQ(later->completions, std::vector<HRESULT>{S_OK}) << "before the call returned";
    EXPECT_EQ(Calls(kSubmit), 1u);
}

// A refused submission is the caller's only news: nothing will call back.
TEST_F(P2spTaskImporterTest, ARefusedSubmissionIsAnswered) {
    m_control.te_ctl_push_result(kSubmit, TE_ERROR_REFUSED);
    EXPECT_EQ(m_importer->RequestResultAsync(m_callback.Get(), 1), E_FAIL);
    // Gives a stray callback time to arrive before the recorder is checked.
    Tick(2);
    EXPECT_TRUE(m_callback->completions.empty());
    os::ComPtr<IP2spTaskImporterResult> result;
    EXPECT_EQ(m_importer->GetResult(result.Put()), E_FAIL);
}

}  // namespace
}  // namespace ZkTorvane
