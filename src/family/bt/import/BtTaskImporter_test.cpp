/*
 * Tests the importer end to end: a real helper creates it, its real jobs run on the test host's
 * executor, and only the engine's answers and the helper's owner are faked. Tests act through
 * IBtTaskImporter and judge by return values, recorded callbacks and counted engine calls. Where
 * the single-job tests look at one request, these cover what joins them: the result fetched at
 * 100, the cancel count and requests that share one answer.
 */
#include "family/bt/import/BtTaskImporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtDownloadHelper.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/HelperTestSupport.h"
#include "task/RequestTestSupport.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using ImportCallback = ProgressRecorder<IBtTaskImportCallback>;
using ResultCallback = testing::CompletionRecorder<IBtTaskImportResultCallback>;

constexpr char kProgress[] = "query_bt_reimport_progress";
constexpr char kRootQuery[] = "query_get_bt_reimport_root_path_result_u";
constexpr char kTorrentQuery[] = "query_get_torrent_file_path_result_u";

class BtTaskImporterTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        ASSERT_EQ(CBtDownloadHelper::Create(&m_helper), S_OK);
        // The importer reaches both its executor and its configuration path through this owner, so
        // it must be set before an import starts.
        m_helper->SetOwner(&m_owner);
        m_owner.btFolder = m_dir.File(u"bt/");
        // Both paths are scripted up front because the import asks for its result by itself when
        // it reaches 100.
        SetText(kRootQuery, 0, u"/d/data/");
        SetText(kTorrentQuery, 0, u"/d/a.torrent");
        m_importer = NewImporter();
    }
    os::ComPtr<IBtTaskImporter> NewImporter() {
        os::ComPtr<IBtTaskImporter> importer;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(m_helper->CreateTaskImporter(u"/d/a.torrent", u"/d/data/", importer.Put()), S_OK);
        return importer;
    }
    void Progress(uint64_t percent) { m_control.te_ctl_set_answer_values(kProgress, &percent, 1); }
    uint32_t ProgressOf(IBtTaskImporter* importer) {
        uint32_t percent = 0;
        EXPECT_EQ(importer->GetProgress(&percent), S_OK);
        return percent;
    }

    zk::testing::TempDir m_dir;
    // Declared before the helper and the importer, so it is destroyed after both.
    FakeDownloadHelperOwner m_owner{&m_host.executor()};
    os::ComPtr<CBtDownloadHelper> m_helper;
    os::ComPtr<IBtTaskImporter> m_importer;
    os::ComPtr<ImportCallback> m_callback = os::ComObject<ImportCallback>::Create();
};

TEST_F(BtTaskImporterTest, ImportsAndFetchesItsResultAtAHundred) {
    EXPECT_EQ(ProgressOf(m_importer.Get()), 0xFFFFFFFFu) << "no progress yet";
    os::ComPtr<IBtTaskImporterResult> result;
    // A failed GetResult leaves the pointer null, so the same variable can take the result further
    // down.
    EXPECT_EQ(m_importer->GetResult(result.Put()), E_FAIL);

    Progress(40);
    ASSERT_EQ(m_importer->ImportAsync(m_callback.Get(), 3), S_OK);
    Tick(3);
    EXPECT_EQ(ProgressOf(m_importer.Get()), 40u);
    // Going from 0xFFFFFFFF to 40 is one change; the later polls that read 40 add none.
    EXPECT_EQ(m_callback->progressCalls, 1u);
    EXPECT_NE(LastCall("submit_start_bt_reimport_task_opt_u").find("/d/a.torrent"),
              std::string::npos);
    Progress(100);
    // Enough ticks for the import's last poll and for the result job it starts. That job has no
    // callback, so the recorder hears one completion, the import's.
    Tick(6);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});

    ASSERT_EQ(m_importer->GetResult(result.Put()), S_OK);
    // The getters refuse a pointer that is not null, so both start out null; the caller frees what
    // it gets.
    os::BSTR seed = nullptr;
    os::BSTR root = nullptr;
    ASSERT_EQ(result->GetSeedFileName(&seed), S_OK);
    ASSERT_EQ(result->GetRootPath(&root), S_OK);
    EXPECT_EQ(std::u16string(seed), u"/d/a.torrent");
    EXPECT_EQ(std::u16string(root), u"/d/data/");
    os::SysFreeString(seed);
    os::SysFreeString(root);

    // With the result held both operations call back at once.
    auto later = os::ComObject<ResultCallback>::Create();
    // No Tick follows: the completions checked below were delivered inside these two calls.
    EXPECT_EQ(m_importer->RequestResultAsync(later.Get(), 4), S_FALSE);
    EXPECT_EQ(m_importer->ImportAsync(m_callback.Get(), 3), S_FALSE);
    EXPECT_EQ(later->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_callback->completions, (std::vector<HRESULT>{S_OK, S_OK}));
    // The single engine request is the one the import made itself at 100.
    EXPECT_EQ(Calls("submit_get_torrent_file_path_opt"), 1u);
}

TEST_F(BtTaskImporterTest, TwoResultRequestsMakeOneEngineRequestAndTwoCallbacks) {
    auto first = os::ComObject<ResultCallback>::Create();
    auto second = os::ComObject<ResultCallback>::Create();
    ASSERT_EQ(m_importer->RequestResultAsync(first.Get(), 1), S_OK);
    // E_PENDING is no failure here. The first job owns the second and passes on its result,
    // although the callbacks and cookies differ.
    EXPECT_EQ(m_importer->RequestResultAsync(second.Get(), 2), E_PENDING) << "taken over";
    Tick(4);
    EXPECT_EQ(first->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(second->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Calls("submit_get_torrent_file_path_opt"), 1u);
}

TEST_F(BtTaskImporterTest, CancelWaitsOnlyForThisImportersOwnImport) {
    const os::ComPtr<IBtTaskImporter> idle = NewImporter();
    Progress(10);
    ASSERT_EQ(m_importer->ImportAsync(m_callback.Get(), 3), S_OK);
    Tick(2);
    // Both importers share a helper and an executor, but each counts its own jobs, and this one's
    // count is 0.
    EXPECT_EQ(idle->Cancel(), S_OK) << "another importer's import is not this one's";
    EXPECT_EQ(m_importer->Cancel(), E_PENDING);
    // This poll sees the flag, ends the import and lets the job be deleted, which brings the count
    // back to 0.
    Tick();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{kImportCancelled});
    EXPECT_EQ(m_importer->Cancel(), S_OK) << "its job is gone";

    // A new import starts afresh.
    ASSERT_EQ(m_importer->ImportAsync(m_callback.Get(), 3), S_OK);
    Tick(3);
    // Still one completion. Had ImportAsync left the cancel flag set, the new job would have added
    // a second kImportCancelled.
    EXPECT_EQ(m_callback->completions.size(), 1u);
}

TEST_F(BtTaskImporterTest, BothTextsAreRequired) {
    os::ComPtr<IBtTaskImporter> importer;
    // The helper has to catch null texts itself, because the importer's Create takes strings by
    // value and can't see a null.
    EXPECT_EQ(m_helper->CreateTaskImporter(nullptr, u"/d/", importer.Put()), E_INVALIDARG);
    EXPECT_EQ(m_helper->CreateTaskImporter(u"/d/a.torrent", nullptr, importer.Put()), E_INVALIDARG);
    EXPECT_EQ(importer, nullptr);
}

}  // namespace
}  // namespace ZkTorvane
