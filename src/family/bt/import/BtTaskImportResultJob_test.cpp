/*
 * Checks the result job with scripted path answers and an importer double that records the results
 * it is given and the completions it hears. Jobs go through the same submission as in use, so
 * absorption by an outstanding job is covered as well. Only the last test calls SetImporter
 * directly, on jobs that are never submitted.
 */
#include "family/bt/import/BtTaskImportResultJob.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

using Importer =
    testing::ImporterDouble<IBtImportResultOwner, IBtTaskImportResultCallback, BtImportResult>;

constexpr char kRootQuery[] = "query_get_bt_reimport_root_path_result_u";
constexpr char kTorrentQuery[] = "query_get_torrent_file_path_result_u";
constexpr char kClose[] = "close_bt_reimport_task";

class BtTaskImportResultJobTest : public testing::FamilyRequestTest {
protected:
    // Makes a new job per call and returns the submission's answer, which is how a test sees that
    // a job was absorbed.
    HRESULT Start(Importer* importer) { return SubmitImport(new CBtTaskImportResultJob, importer); }
    os::ComPtr<Importer> m_importer = os::ComObject<Importer>::Create();
};

TEST_F(BtTaskImportResultJobTest, HandsBothPathsToTheImporterAndClosesTheImport) {
    SetText(kRootQuery, 0, u"/d/root/");
    SetText(kTorrentQuery, 0, u"/d/a.torrent");
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    Tick(4);
    ASSERT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
    ASSERT_EQ(m_importer->results.size(), 1u);
    EXPECT_EQ(m_importer->results[0].seedFileName, u"/d/a.torrent");
    EXPECT_EQ(m_importer->results[0].rootPath, u"/d/root/");
    EXPECT_EQ(Calls(kClose), 1u);
}

TEST_F(BtTaskImportResultJobTest, ALaterJobOfTheSameImporterIsAbsorbedAndSharesTheResult) {
    auto other = os::ComObject<Importer>::Create();
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    ASSERT_EQ(Start(other.Get()), S_OK);
    EXPECT_EQ(Start(m_importer.Get()), E_PENDING) << "absorbed";
    // Three jobs make two engine requests: the other importer's job runs by itself, and the third
    // joins the first.
    EXPECT_EQ(Calls("submit_get_torrent_file_path_opt"), 2u);
    Tick(4);
    EXPECT_EQ(m_importer->completions, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_EQ(other->completions, std::vector<HRESULT>{S_OK});
    // More ticks would show an absorbed job being run or completed a second time.
    Tick(4);
    EXPECT_EQ(m_importer->completions.size(), 2u) << "each completes once";
}

TEST_F(BtTaskImportResultJobTest, ALengthAboveTheBufferFailsAndAFullBufferIsTaken) {
    // Exactly 1025 characters fill the buffer and leave no room for a terminator, so the text must
    // be taken by its reported length.
    const std::u16string full(CBtTaskImportResultJob::kPathCapacity, u'r');
    SetText(kRootQuery, 0, full);
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    Tick(4);
    ASSERT_EQ(m_importer->results.size(), 1u);
    EXPECT_EQ(m_importer->results[0].rootPath, full);

    // Only the torrent path is too long, at 1026; the root path is still good. The importer must
    // get neither, so results stays at one.
    m_control.te_ctl_set_reported_text_length(kTorrentQuery, 0,
                                              CBtTaskImportResultJob::kPathCapacity + 1);
    ASSERT_EQ(Start(m_importer.Get()), S_OK);
    Tick(4);
    EXPECT_EQ(m_importer->completions, (std::vector<HRESULT>{S_OK, E_FAIL}));
    EXPECT_EQ(m_importer->results.size(), 1u);
    // The refused answer closes the re-import just as the accepted one did.
    EXPECT_EQ(Calls(kClose), 2u);
}

TEST_F(BtTaskImportResultJobTest, SetterAnswersForNoImporterAndAHeldResult) {
    CBtTaskImportResultJob unset;
    EXPECT_EQ(unset.SetImporter(nullptr), E_INVALIDARG);
    m_importer->hasResult = true;
    CBtTaskImportResultJob job;
    // The callback has to be set first, because SetImporter completes this job before it returns.
    ASSERT_EQ(job.SetCallback(m_importer->AsCallback(), m_importer->AsCallback(), 7), S_OK);
    EXPECT_EQ(job.SetImporter(m_importer.Get()), 1);
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
}

}  // namespace
}  // namespace ZkTorvane
