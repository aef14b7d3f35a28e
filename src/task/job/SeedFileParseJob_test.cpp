/*
 * Runs the parse job with real files in a temporary directory and a parser double that records
 * what it receives. The fixture's Run submits one job and pumps until a completion arrives, so
 * completions must be empty beforehand. Tests write the file first, then compare the recorded
 * records and results. TearDown also checks that no engine record is left unreleased.
 */
#include "task/job/SeedFileParseJob.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/File.h"
#include "task/request/FamilyRequestCallbacks.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Plays both roles the job needs, the owner it reads from and the callback it reports to.
class Parser : public ISeedFileParseOwner, public ISeedFileParseCallback {
public:
    using Interfaces = os::InterfaceMap<ISeedFileParseOwner, ISeedFileParseCallback>;
    std::u16string path;
    bool hasResult = false;
    bool builds = true;
    std::vector<std::vector<uint8_t>> records;
    std::vector<HRESULT> completions;

    // Both bases derive from IUnknown, so the cast picks one and avoids an ambiguous conversion.
    os::IUnknown* AsCallback() { return static_cast<ISeedFileParseCallback*>(this); }
    bool HasParseResult() override { return hasResult; }
    std::u16string GetSeedFilePath() override { return path; }
    bool BuildSeedFileInfo(const std::vector<uint8_t>& record) override {
        records.push_back(record);
        return builds;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    ~Parser() = default;
};

class SeedFileParseJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        // Only names the file; each test that parses writes its content.
        m_parser->path = m_dir.File(u"a.torrent");
    }
    void TearDown() override {
        // Shut down first, so that no job can still hold a record when the live ones are counted.
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_SEED_FILE_INFO), 0u);
    }
    void Run() {
        // Not deleted here: the executor owns the job once it is submitted.
        auto* job = new CSeedFileParseJob;
        ASSERT_EQ(job->SetCallback(m_parser->AsCallback(), m_parser->AsCallback(), 7), S_OK);
        ASSERT_EQ(job->SetParser(m_parser.Get()), 0);
        ASSERT_EQ(m_host.executor().Submit(job), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return !m_parser->completions.empty(); }));
    }
    zk::testing::TempDir m_dir;
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    os::ComPtr<Parser> m_parser = os::ComObject<Parser>::Create();
};

TEST_F(SeedFileParseJobTest, TheParserBuildsFromACopyOfTheEnginesRecord) {
    // A minimal torrent: one file of 5 bytes, which fits one piece of 16384 and so needs a single
    // 20-byte hash.
    ASSERT_TRUE(os::WriteFile(m_parser->path,
                              "d4:infod6:lengthi5e4:name3:abc12:piece lengthi16384e"
                              "6:pieces20:aaaaaaaaaaaaaaaaaaaaee"));
    Run();
    ASSERT_EQ(m_parser->completions, std::vector<HRESULT>{S_OK});
    ASSERT_EQ(m_parser->records.size(), 1u);
    const std::vector<uint8_t>& record = m_parser->records[0];
    ASSERT_GE(record.size(), sizeof(te_seed_file_info));
    // Measuring the copy gives its own size again, so the offsets count from the start of the
    // block and still hold after the copy.
    EXPECT_EQ(CSeedFileParseJob::RecordExtent(record.data()), record.size());
    te_seed_file_info info;
    std::memcpy(&info, record.data(), sizeof info);
    EXPECT_EQ(std::u16string(info.title, info.title_length), u"abc");
}

TEST_F(SeedFileParseJobTest, ARefusedFileOrAFailedBuildFails) {
    ASSERT_TRUE(os::WriteFile(m_parser->path, "not a torrent"));
    Run();
    EXPECT_EQ(m_parser->completions, std::vector<HRESULT>{E_FAIL});
    // The failure came from the job thread, so the parser was never asked to build.
    EXPECT_TRUE(m_parser->records.empty());

    ASSERT_TRUE(os::WriteFile(m_parser->path,
                              "d4:infod6:lengthi5e4:name3:abc12:piece lengthi16384e"
                              "6:pieces20:aaaaaaaaaaaaaaaaaaaaee"));
    // This time the engine accepts the file, and it is OnCompleted that turns S_OK into E_FAIL.
    m_parser->builds = false;
    // The old entry would end the pump in Run before the second job had completed.
    m_parser->completions.clear();
    Run();
    EXPECT_EQ(m_parser->completions, std::vector<HRESULT>{E_FAIL});
}

TEST_F(SeedFileParseJobTest, AParserWithItsResultCompletesAtOnce) {
    m_parser->hasResult = true;
    // On the stack because it is never submitted, so no executor will delete it.
    CSeedFileParseJob job;
    ASSERT_EQ(job.SetCallback(m_parser->AsCallback(), m_parser->AsCallback(), 7), S_OK);
    EXPECT_EQ(job.SetParser(m_parser.Get()), 1);
    // No pumping is needed, as the callback is told from within SetParser.
    EXPECT_EQ(m_parser->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_control.te_ctl_call_count("parse_seed_file_u"), 0u);
}

}  // namespace
}  // namespace ZkTorvane
