/*
 * Checks how the result request turns the engine's texts into a link and a data-file path, and
 * which texts it refuses. SetText places a text at a position of a query's answer, Run submits the
 * request and lets it poll to its end, and the importer double records results and completions.
 */
#include "family/emule/EmuleTaskImportResultRequest.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

using Importer = testing::ImporterDouble<IEmuleImportResultOwner, IEmuleTaskImportResultCallback,
                                         EmuleImportResult>;

constexpr char kNameQuery[] = "query_get_reimport_file_name_result_u";
constexpr char kLinkQuery[] = "query_get_reimport_ed2k_link_result_u";
constexpr char kErase[] = "erase_emule_tempfile_reimport_result_u";

class EmuleTaskImportResultRequestTest : public testing::FamilyRequestTest {
protected:
    void Run() {
        ASSERT_EQ(
            SubmitImport(new CEmuleTaskImportResultRequest, m_importer.Get(), u"/d/part/7.part"),
            S_OK);
        // Several ticks leave room for pending polls, which this fixture does not set to zero.
        Tick(4);
    }
    os::ComPtr<Importer> m_importer = os::ComObject<Importer>::Create();
};

TEST_F(EmuleTaskImportResultRequestTest, TheDataFileLiesBesideTheTemporaryFile) {
    // The two name texts differ so that the test shows which one is used: the path has to end in
    // the second, "Show (1).avi".
    SetText(kNameQuery, 0, u"Show.avi");
    SetText(kNameQuery, 1, u"Show (1).avi");
    SetText(kLinkQuery, 0, u"ed2k://|file|Show.avi|1|00|/");
    Run();
    ASSERT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
    ASSERT_EQ(m_importer->results.size(), 1u);
    EXPECT_EQ(m_importer->results[0].link, u"ed2k://|file|Show.avi|1|00|/");
    EXPECT_EQ(m_importer->results[0].dataFile, u"/d/part/Show (1).avi");
    EXPECT_EQ(Calls(kErase), 1u);
}

// The data-file name comes from the engine: one that would lead out of the
// temporary file's folder fails the request, as does a text longer than its buffer.
TEST_F(EmuleTaskImportResultRequestTest, RefusesUnsafeNamesAndOverlongTexts) {
    // The first four cases fail on the name itself. The last two have the acceptable name or link
    // "a" but report a length one above the capacity, 1025 or 16385, so the length alone must
    // cause the refusal.
    struct Case {
        const char* what;
        std::u16string name;
        const char* overstated;  // the query whose text length is overstated
        uint32_t position;
        uint32_t length;
    } cases[] = {
        {"parent folder", u"../../etc/cron.d/x", nullptr, 0, 0},
        {"dot dot", u"..", nullptr, 0, 0},
        {"empty", u"", nullptr, 0, 0},
        {"backslash", u"a\\b", nullptr, 0, 0},
        {"long name", u"a", kNameQuery, 1, CEmuleTaskImportResultRequest::kNameCapacity + 1},
        {"long link", u"a", kLinkQuery, 0, CEmuleTaskImportResultRequest::kLinkCapacity + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_control.ResetInitialised());
        // The importer is kept across the cases, so its completions are cleared here; results may
        // not gain an entry in any case and need no clearing.
        m_importer->completions.clear();
        SetText(kNameQuery, 1, c.name);
        if (c.overstated)
            m_control.te_ctl_set_reported_text_length(c.overstated, c.position, c.length);
        Run();
        EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{E_FAIL});
        EXPECT_TRUE(m_importer->results.empty());
        // Refused texts do not keep the engine's import result from being erased.
        EXPECT_EQ(Calls(kErase), 1u);
    }
}

TEST_F(EmuleTaskImportResultRequestTest, AFullNameBufferIsTakenWhole) {
    // 1024 characters fill the buffer and leave no room for a terminator, so the name has to be
    // taken by its reported length. The limit is inclusive.
    const std::u16string full(CEmuleTaskImportResultRequest::kNameCapacity, u'n');
    SetText(kNameQuery, 1, full);
    Run();
    ASSERT_EQ(m_importer->results.size(), 1u);
    EXPECT_EQ(m_importer->results[0].dataFile, u"/d/part/" + full);
}

}  // namespace
}  // namespace ZkTorvane
