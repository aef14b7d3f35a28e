/*
 * Runs the import job against a scripted engine, with one test double standing in for both the
 * importer and the callback. A test sets the engine's answers and the double's state, submits the
 * job through Start, moves the polls on with Tick, then checks what the double recorded and how
 * often the engine's close was called. The close count matters because an import that reached 100
 * must stay open for its result, while one that failed or was cancelled must not.
 */
#include "family/bt/import/BtTaskImportJob.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "platform/file/File.h"
#include "task/RequestTestSupport.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Progress records the stored figure, not an argument, so an entry in progressCalls also proves
// that the job called SetProgress before it told the callback.
class Importer : public IBtImportOwner, public IBtTaskImportCallback {
public:
    using Interfaces = os::InterfaceMap<IBtImportOwner, IBtTaskImportCallback>;
    std::u16string configuration;
    bool cancelled = false;
    uint32_t progress = 0;
    int resultRequests = 0;
    std::vector<uint32_t> progressCalls;  // the progress at each call
    std::vector<HRESULT> completions;

    // Both bases derive from os::IUnknown, so the conversion has to name one of them; without the
    // cast it would be ambiguous.
    os::IUnknown* AsCallback() { return static_cast<IBtTaskImportCallback*>(this); }
    // A held result would complete the job inside SetImporter, and nothing would be submitted.
    bool HasImportResult() override { return false; }
    bool IsImportCancelled() override { return cancelled; }
    std::u16string GetFilePath() override { return u"/d/a.bt.vd"; }
    std::u16string GetSecondText() override { return u""; }
    std::u16string GetConfigurationPath() override { return configuration; }
    uint32_t GetProgress() override { return progress; }
    void SetProgress(uint32_t percent) override { progress = percent; }
    void RequestResult() override { ++resultRequests; }
    void SetImportJobAttached(bool) override {}
    HRESULT Progress(os::IUnknown*, uint32_t) override {
        progressCalls.push_back(progress);
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    ~Importer() = default;
};

constexpr char kStartQuery[] = "query_start_bt_reimport_task_result";
constexpr char kProgress[] = "query_bt_reimport_progress";
constexpr char kClose[] = "close_bt_reimport_task";

class BtTaskImportJobTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        // Nothing creates this folder here, so a test can see that the job did.
        m_importer->configuration = m_dir.File(u"bt/config");
    }
    // A failed ASSERT leaves only this helper; the test body goes on.
    void Start() { ASSERT_EQ(SubmitImport(new CBtTaskImportJob, m_importer.Get()), S_OK); }
    void Progress(uint64_t percent) { m_control.te_ctl_set_answer_values(kProgress, &percent, 1); }
    zk::testing::TempDir m_dir;
    os::ComPtr<Importer> m_importer = os::ComObject<Importer>::Create();
};

TEST_F(BtTaskImportJobTest, ReportsEachProgressChangeAndEndsAtAHundred) {
    Progress(40);
    Start();
    EXPECT_TRUE(os::DirectoryExists(m_importer->configuration)) << "made before the submit";
    // The double starts at 0, so the first 40 is a change and is reported; further polls that read
    // 40 are not.
    Tick(3);
    EXPECT_EQ(m_importer->progressCalls, std::vector<uint32_t>{40}) << "only on a change";
    EXPECT_TRUE(m_importer->completions.empty());
    Progress(100);
    Tick();
    EXPECT_EQ(m_importer->progressCalls, (std::vector<uint32_t>{40, 100}));
    EXPECT_EQ(m_importer->resultRequests, 1);
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
    // The engine's import stays open at 100 because the result job still has to read the paths
    // from it, and closes it afterwards.
    EXPECT_EQ(Calls(kClose), 0u);
}

TEST_F(BtTaskImportJobTest, AStartStateOtherThanZeroClosesTheImport) {
    const uint64_t state = 3;
    m_control.te_ctl_set_answer_values(kStartQuery, &state, 1);
    Start();
    Tick(2);
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{kBtImportState3});
    EXPECT_EQ(Calls(kClose), 1u);
    // State 6 has a code of its own, while 5 has none and falls back to E_FAIL.
    EXPECT_EQ(CBtTaskImportJob::MapStartState(6), kBtImportState6);
    EXPECT_EQ(CBtTaskImportJob::MapStartState(5), E_FAIL);
}

TEST_F(BtTaskImportJobTest, ACancelledImporterEndsAtTheNextPoll) {
    Progress(10);
    Start();
    Tick(2);
    // Setting the flag does nothing by itself: the job reads it when it polls, hence the Tick
    // before the checks.
    m_importer->cancelled = true;
    Tick();
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{kImportCancelled});
    EXPECT_EQ(Calls(kClose), 1u);
}

TEST_F(BtTaskImportJobTest, NoConfigurationPathIsRefused) {
    m_importer->configuration.clear();
    EXPECT_EQ(SubmitImport(new CBtTaskImportJob, m_importer.Get()), E_FAIL);
    EXPECT_EQ(Calls("submit_start_bt_reimport_task_opt_u"), 0u);
    // A refused submission is told by the return value alone; the callback hears nothing.
    EXPECT_TRUE(m_importer->completions.empty());
}

}  // namespace
}  // namespace ZkTorvane
