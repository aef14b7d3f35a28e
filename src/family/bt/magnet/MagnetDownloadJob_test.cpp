/*
 * Runs CMagnetDownloadJob against an engine control whose answers the tests set. A test stores the
 * status the engine is to report, submits the job through Start, and then moves the test clock one
 * interval per Poll. The Downloader fake is both owner and callback, so what the job did is read
 * from its fields and recorded calls. An engine answer has to be set before the Poll that should
 * see it.
 */
#include "family/bt/magnet/MagnetDownloadJob.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

class Downloader : public IMagnetDownloadOwner, public IMagnetDownloadCallback {
public:
    using Interfaces = os::InterfaceMap<IMagnetDownloadOwner, IMagnetDownloadCallback>;
    int32_t engineTask = NoEngineTask;
    bool cancelled = false;
    uint32_t status = kMagnetWaiting;
    bool attached = false;
    std::vector<uint32_t> changes;  // the status at each StatusChanged
    std::vector<HRESULT> completions;

    os::IUnknown* AsCallback() { return static_cast<IMagnetDownloadCallback*>(this); }
    bool IsDownloadCancelled() override { return cancelled; }
    int32_t GetEngineTaskId() override { return engineTask; }
    uint32_t GetStatus() override { return status; }
    void SetStatus(uint32_t value) override { status = value; }
    void SetDownloadJobAttached(bool value) override { attached = value; }
    HRESULT StatusChanged(os::IUnknown*, uint32_t) override {
        // Records the field, not an argument, so a recorded value shows that SetStatus had already
        // run when the call came.
        changes.push_back(status);
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    ~Downloader() = default;
};

constexpr char kStatus[] = "get_magnet_task_status";

class MagnetDownloadJobTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        m_downloader->engineTask = NewEngineTask();
    }
    void Start() {
        auto* job = new CMagnetDownloadJob;
        EXPECT_EQ(job->SetDownloader(m_downloader.Get()), 0);
        // A fatal failure here leaves only Start; the calling test goes on.
        ASSERT_EQ(Submit(job, m_downloader.Get()), S_OK);
    }
    void EngineStatus(int64_t status) {
        // The control takes unsigned words, so -1 travels as 0xFFFFFFFFFFFFFFFF.
        const uint64_t value = static_cast<uint64_t>(status);
        m_control.te_ctl_set_answer_values(kStatus, &value, 1);
    }
    void Poll() {
        m_clock.Advance(CMagnetDownloadJob::kInterval);
        zk::testing::PumpReady();
    }
    os::ComPtr<Downloader> m_downloader = os::ComObject<Downloader>::Create();
};

TEST_F(MagnetDownloadJobTest, DownloadingThenDownloadedCompletesThroughComplete) {
    // Starts at the state that engine status 1 stands for, so the first poll finds nothing to
    // report.
    m_downloader->status = kMagnetDownloading;
    EngineStatus(1);
    Start();
    Poll();
    EXPECT_TRUE(m_downloader->changes.empty()) << "no change, no call";
    EngineStatus(2);
    Poll();
    EXPECT_EQ(m_downloader->changes, std::vector<uint32_t>{kMagnetTorrentDownloaded});
    EXPECT_EQ(m_downloader->completions, std::vector<HRESULT>{S_OK});
}

TEST_F(MagnetDownloadJobTest, EndsOnFailureStopAndUnknownStatus) {
    struct Case {
        int64_t engineStatus;
        HRESULT expected;
    } cases[] = {{3, E_FAIL}, {0, S_FALSE}, {7, E_INVALIDARG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engineStatus);
        // A new fake for each round keeps its completions to that round's single entry.
        m_downloader = os::ComObject<Downloader>::Create();
        m_downloader->engineTask = NewEngineTask();
        EngineStatus(c.engineStatus);
        Start();
        Poll();
        EXPECT_EQ(m_downloader->completions, std::vector<HRESULT>{c.expected});
    }
}

TEST_F(MagnetDownloadJobTest, ACancelledDownloaderStopsAndDeletesTheEngineTask) {
    ASSERT_EQ(CDownloadInterface::Functions().start_task(m_downloader->engineTask), 0);
    // Status -1 neither ends the job nor changes the downloader, which leaves it running for the
    // cancellation.
    EngineStatus(-1);
    Start();
    Poll();
    EXPECT_TRUE(m_downloader->completions.empty()) << "still waiting";
    m_downloader->cancelled = true;
    Poll();
    EXPECT_EQ(m_downloader->completions, std::vector<HRESULT>{S_FALSE});
    EXPECT_EQ(m_downloader->changes, std::vector<uint32_t>{kMagnetStopped});
    // The task must be gone from the engine, not merely stopped.
    EXPECT_FALSE(m_control.te_ctl_task_exists(m_downloader->engineTask));
}

}  // namespace
}  // namespace ZkTorvane
