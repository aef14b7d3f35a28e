/*
 * Runs the importer against a fake engine whose answers each test sets, with Tick driving the
 * polls. Importers come from a real CEmuleDownloadHelper and read a real 1000-byte temporary file,
 * so percentages follow from the processed count a test gives. An import must complete before the
 * link and data file can be requested, and the tests follow that order or break it on purpose.
 * Recorders count the callbacks, which lets a test show that one came exactly once or not at all.
 */
#include "family/emule/EmuleTaskImporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/emule/EmuleDownloadHelper.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/HelperTestSupport.h"
#include "platform/file/File.h"
#include "task/RequestTestSupport.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using ImportCallback = ProgressRecorder<IEmuleTaskImportCallback>;
using ResultCallback = testing::CompletionRecorder<IEmuleTaskImportResultCallback>;

constexpr char kImportQuery[] = "query_emule_tempfile_reimport_result";

class EmuleTaskImporterTest : public testing::FamilyRequestTest {
protected:
    // The base fixture comes first because the fake engine and the host it sets up are used by the
    // lines below.
    void SetUp() override {
        FamilyRequestTest::SetUp();
        m_control.te_ctl_set_pending_polls("submit_get_emule_tempfile_reimport_result_opt_u", 0);
        ASSERT_EQ(CEmuleDownloadHelper::Create(&m_helper), S_OK);
        m_helper->SetOwner(&m_owner);
        m_partFile = m_dir.File(u"7.part");
        // The size is the divisor of the progress: with 1000 bytes, 250 processed must read as 25
        // percent.
        ASSERT_TRUE(os::WriteFile(m_partFile, std::string(1000, 'p')));
    }
    os::ComPtr<IEmuleTaskImporter> NewImporter(const std::u16string& path,
                                               const char16_t* destination = nullptr) {
        // EXPECT is used rather than ASSERT because gtest's fatal assertions return without a
        // value and so do not compile in a function that returns one.
        os::ComPtr<IEmuleTaskImporter> importer;
        EXPECT_EQ(m_helper->CreateTaskImporter(path.c_str(), destination, importer.Put()), S_OK);
        return importer;
    }
    // Stays in force until the next call, so a test can let several polls see the same answer. The
    // tests use state 0 for a running import and 1 for a completed one.
    void ImportAnswer(uint64_t state, uint64_t processed) {
        const uint64_t values[] = {state, processed};
        m_control.te_ctl_set_answer_values(kImportQuery, values, 2);
    }
    static std::pair<HRESULT, uint32_t> Progress(IEmuleTaskImporter* importer) {
        // No case expects 77, so a GetProgress that leaves its output unwritten fails the
        // comparison instead of passing by luck.
        uint32_t percent = 77;
        const HRESULT hr = importer->GetProgress(&percent);
        return {hr, percent};
    }
    // Takes the getter as a member pointer so that both texts share one path. Each call asks for
    // the result object afresh, which also checks that it is available before, during and after
    // the import.
    static std::u16string Text(IEmuleTaskImporter* importer,
                               HRESULT (IEmuleTaskImporterResult::*getter)(os::BSTR*)) {
        os::ComPtr<IEmuleTaskImporterResult> result;
        EXPECT_EQ(importer->GetResult(result.Put()), S_OK);
        // Must start as null: the getters answer E_INVALIDARG for a pointer that already holds a
        // text.
        os::BSTR text = nullptr;
        EXPECT_EQ((result.Get()->*getter)(&text), S_OK);
        std::u16string value(text);
        os::SysFreeString(text);
        return value;
    }

    zk::testing::TempDir m_dir;
    FakeDownloadHelperOwner m_owner{&m_host.executor()};
    os::ComPtr<CEmuleDownloadHelper> m_helper;
    std::u16string m_partFile;
    os::ComPtr<ImportCallback> m_callback = os::ComObject<ImportCallback>::Create();
};

TEST_F(EmuleTaskImporterTest, ImportsThenFetchesTheLinkAndTheDataFileBesideTheTemporaryFile) {
    const auto importer = NewImporter(m_partFile);
    EXPECT_EQ(Text(importer.Get(), &IEmuleTaskImporterResult::GetDataFile), m_partFile);
    EXPECT_EQ(Text(importer.Get(), &IEmuleTaskImporterResult::GetE2kUrl), u"");
    auto result = os::ComObject<ResultCallback>::Create();
    EXPECT_EQ(importer->RequestResultAsync(result.Get(), 1), E_FAIL) << "not imported yet";
    // The refused request must not have reached the executor, so E_FAIL is the whole answer.
    EXPECT_EQ(m_host.submitted(), 0);

    ImportAnswer(0, 250);
    ASSERT_EQ(importer->ImportAsync(m_callback.Get(), 2), S_OK);
    Tick();
    // 250 of 1000 bytes gives 25.
    EXPECT_EQ(Progress(importer.Get()), std::make_pair(S_OK, 25u));
    ImportAnswer(1, 1000);
    Tick();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Progress(importer.Get()), std::make_pair(S_OK, 100u));

    SetText("query_get_reimport_file_name_result_u", 1, u"Show.avi");
    SetText("query_get_reimport_ed2k_link_result_u", 0, u"ed2k://|file|Show.avi|1000|00|/");
    ASSERT_EQ(importer->RequestResultAsync(result.Get(), 1), S_OK);
    Tick(4);
    EXPECT_EQ(result->completions, std::vector<HRESULT>{S_OK});
    // The engine names only the file; the expected path shows that the importer put that name in
    // the temporary file's own folder.
    EXPECT_EQ(Text(importer.Get(), &IEmuleTaskImporterResult::GetDataFile),
              m_dir.File(u"Show.avi"));
    EXPECT_EQ(Text(importer.Get(), &IEmuleTaskImporterResult::GetE2kUrl),
              u"ed2k://|file|Show.avi|1000|00|/");
}

TEST_F(EmuleTaskImporterTest, ProgressWithoutAnImport) {
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"empty.part"), ""));
    // S_FALSE marks a share that cannot be computed, while S_OK with 0 is a real zero. An empty
    // destination counts as none: the last case reports 0, where "/d/out/" reports 100.
    struct Case {
        const char* what;
        std::u16string path;
        const char16_t* destination;
        HRESULT hr;
        uint32_t percent;
    } cases[] = {
        {"a destination", m_partFile, u"/d/out/", S_OK, 100},
        {"an empty file", m_dir.File(u"empty.part"), nullptr, S_FALSE, 0},
        {"no such file", m_dir.File(u"gone.part"), nullptr, S_FALSE, 0},
        {"nothing processed", m_partFile, u"", S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary importer lives to the end of the full expression, so the raw pointer stays
        // valid while Progress runs.
        EXPECT_EQ(Progress(NewImporter(c.path, c.destination).Get()),
                  std::make_pair(c.hr, c.percent));
    }
}

TEST_F(EmuleTaskImporterTest, ACancelEndsOnlyTheImportItWasMeantFor) {
    const auto importer = NewImporter(m_partFile);
    ImportAnswer(0, 250);
    ASSERT_EQ(importer->ImportAsync(m_callback.Get(), 2), S_OK);
    ASSERT_EQ(importer->Cancel(), S_OK);
    Tick(2);
    // Only the number of callbacks is checked here, not the code the cancelled import ends with.
    ASSERT_EQ(m_callback->completions.size(), 1u);

    // A second recorder keeps the two imports' completions apart on the same importer.
    auto next = os::ComObject<ImportCallback>::Create();
    ASSERT_EQ(importer->ImportAsync(next.Get(), 3), S_OK);
    // The engine still answers state 0, so only a cancel left over from the first import could end
    // this one within the two ticks.
    Tick(2);
    EXPECT_TRUE(next->completions.empty()) << "the new import is still running";
    EXPECT_EQ(Progress(importer.Get()), std::make_pair(S_OK, 25u));
    ImportAnswer(1, 1000);
    Tick(2);
    EXPECT_EQ(next->completions, std::vector<HRESULT>{S_OK});
}

// A refused submission is the caller's only news: nothing will call back.
TEST_F(EmuleTaskImporterTest, ARefusedSubmissionIsAnswered) {
    const auto importer = NewImporter(m_partFile);
    EXPECT_EQ(importer->ImportAsync(nullptr, 0), E_INVALIDARG);
    ImportAnswer(1, 1000);
    ASSERT_EQ(importer->ImportAsync(m_callback.Get(), 2), S_OK);
    Tick(2);
    ASSERT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});

    // Refuses the link submission only; the import has completed by now, so the E_FAIL below comes
    // from this refusal and not from the check that an import is done.
    m_control.te_ctl_push_result("submit_get_reimport_ed2k_link_opt_u", TE_ERROR_REFUSED);
    auto result = os::ComObject<ResultCallback>::Create();
    EXPECT_EQ(importer->RequestResultAsync(result.Get(), 1), E_FAIL);
    // These ticks give a wrongly queued request time to call back before the recorder is checked.
    Tick(4);
    EXPECT_TRUE(result->completions.empty());
}

}  // namespace
}  // namespace ZkTorvane
