/*
 * Runs the import request against a controlled engine and checks what the importer and the
 * callback are told. Answer sets the state and processed size that the following polls read, Start
 * submits the request, and a Tick lets it poll. The tests follow an import to its end, through
 * abandonment, failure and cancel, and through a refused start, and check the limits of the
 * percentage.
 */
#include "family/emule/EmuleTaskImportRequest.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

// Plays both the importer and the callback and records the calls in lists. Comparing whole lists
// also catches a call that is missing or made twice, not just a wrong value.
class Importer : public IEmuleImportOwner, public IEmuleTaskImportCallback {
public:
    using Interfaces = os::InterfaceMap<IEmuleImportOwner, IEmuleTaskImportCallback>;
    bool cancelled = false;
    uint64_t fileSize = 200;
    std::vector<std::pair<uint64_t, uint32_t>> progress;  // processed, percent
    std::vector<bool> completed;
    std::vector<uint32_t> progressCookies;
    std::vector<HRESULT> completions;

    // IUnknown is a base of both interfaces, so a plain conversion would be ambiguous; the cast
    // picks the callback's.
    os::IUnknown* AsCallback() { return static_cast<IEmuleTaskImportCallback*>(this); }
    bool IsImportCancelled() override { return cancelled; }
    std::u16string GetConfigurationPath() override { return u"/d/config"; }
    uint64_t GetFileSize() override { return fileSize; }
    void SetImportProgress(uint64_t processed, uint32_t percent) override {
        progress.emplace_back(processed, percent);
    }
    void SetImportCompleted(bool done) override { completed.push_back(done); }
    HRESULT Progress(os::IUnknown*, uint32_t cookie) override {
        progressCookies.push_back(cookie);
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    ~Importer() = default;
};

constexpr char kQuery[] = "query_emule_tempfile_reimport_result";
constexpr char kErase[] = "erase_emule_tempfile_reimport_result_u";

class EmuleTaskImportRequestTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        // Without pending polls a state is ready at the first poll, so one Tick stands for one
        // state.
        m_control.te_ctl_set_pending_polls("submit_get_emule_tempfile_reimport_result_opt_u", 0);
    }
    void Start() {
        ASSERT_EQ(
            SubmitImport(new CEmuleTaskImportRequest, m_importer.Get(), u"/d/7.part", u"/d/out/"),
            S_OK);
    }
    void Answer(uint64_t state, uint64_t processed) {
        // The order is that of the query's out parameters: state first, then processed size.
        const uint64_t values[] = {state, processed};
        m_control.te_ctl_set_answer_values(kQuery, values, 2);
    }
    os::ComPtr<Importer> m_importer = os::ComObject<Importer>::Create();
};

TEST_F(EmuleTaskImportRequestTest, ReportsProgressUntilDoneAndCompletesThroughComplete) {
    Answer(0, 50);
    Start();
    Tick();
    Tick();  // the same processed size is not handed on again
    // 7 is the request's cookie, passed on once for each of the two polls.
    EXPECT_EQ(m_importer->progressCookies, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(m_importer->progress, (std::vector<std::pair<uint64_t, uint32_t>>{{50, 25}}));
    EXPECT_TRUE(m_importer->completions.empty());
    Answer(1, 200);
    Tick();
    EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_importer->completed, std::vector<bool>{true});
    EXPECT_EQ(m_importer->progressCookies.size(), 3u);
    // Success leaves the engine's result in place, because CEmuleTaskImportResultRequest still has
    // to read it and erases it afterwards.
    EXPECT_EQ(Calls(kErase), 0u);
}

TEST_F(EmuleTaskImportRequestTest, AnEmptyFileMakesNoProgressRatherThanDividingByZero) {
    m_importer->fileSize = 0;
    Answer(0, 10);
    Start();
    Tick();
    // The processed size is handed on even where no percentage can be made from it.
    EXPECT_EQ(m_importer->progress, (std::vector<std::pair<uint64_t, uint32_t>>{{10, 0}}));
    // A processed size beyond the file's is capped: 300 of 200 gives 100, not 150.
    EXPECT_EQ(ImportPercent(300, 200), 100u);
    // A 64-bit product would wrap here; rounding down keeps the last missing byte from showing as
    // 100.
    EXPECT_EQ(ImportPercent(UINT64_MAX - 1, UINT64_MAX), 99u);
}

// Each case ends at its first poll with one erase. State 9 makes a progress call that carries 9,
// while state 5 is unlisted and makes none; both mark the importer not completed. The cancelled
// case ends with S_OK before its state 0 is read, so neither list gets an entry.
TEST_F(EmuleTaskImportRequestTest, EndsOnAbandonFailureAndCancel) {
    struct Case {
        const char* what;
        uint64_t state;
        bool cancel;
        HRESULT expected;
        std::vector<uint32_t> progressCookies;
        std::vector<bool> completed;
    } cases[] = {
        {"abandoned", 9, false, E_FAIL, {9}, {false}},
        {"failed", 5, false, E_FAIL, {}, {false}},
        {"cancelled", 0, true, S_OK, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A reset engine and a new importer for each case keep call counts and recorded lists from
        // adding up across cases. The pending-poll setting from SetUp is made again after the
        // reset.
        ASSERT_TRUE(m_control.ResetInitialised());
        m_control.te_ctl_set_pending_polls("submit_get_emule_tempfile_reimport_result_opt_u", 0);
        m_importer = os::ComObject<Importer>::Create();
        m_importer->cancelled = c.cancel;
        Answer(c.state, 0);
        Start();
        Tick();
        EXPECT_EQ(m_importer->completions, std::vector<HRESULT>{c.expected});
        EXPECT_EQ(m_importer->progressCookies, c.progressCookies);
        EXPECT_EQ(m_importer->completed, c.completed);
        EXPECT_EQ(Calls(kErase), 1u);
        // However the request ends, it must not leave an engine handle behind.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
}

TEST_F(EmuleTaskImportRequestTest, ARefusedStartCallsNobody) {
    // The start itself is refused, so Submit stops before it asks for a state. The caller learns
    // of it from the returned E_FAIL and the callback's Complete stays silent.
    m_control.te_ctl_push_result("emule_tempfile_reimport_u", -1);
    EXPECT_EQ(SubmitImport(new CEmuleTaskImportRequest, m_importer.Get(), u"/d/7.part", u"/d/out/"),
              E_FAIL);
    EXPECT_EQ(Calls("submit_get_emule_tempfile_reimport_result_opt_u"), 0u);
    EXPECT_TRUE(m_importer->completions.empty());
}

}  // namespace
}  // namespace ZkTorvane
