/*
 * Tests the parser from ParseAsync to the callback, with a real job, a command host and the engine
 * control. The fixture creates the parser through the helper for a path where no file exists yet,
 * so each test decides whether the parse can succeed by writing the torrent first. Completions
 * arrive only while the test pumps, which lets a test place calls before or after the end of a
 * job.
 */
#include "family/bt/torrent/BtSeedFileParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtDownloadHelper.h"
#include "family/helper/HelperTestSupport.h"
#include "platform/file/File.h"
#include "platform/sync/Sync.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// A bencoded string is its length, a colon and the text: "a.bin" becomes "5:a.bin".
std::string S(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

// A two-file torrent with one tracker.
std::string Torrent() {
    // The files of 10 and 20 bytes fit into one piece of 16384, so pieces holds a single 20-byte
    // hash. The name, Root, is what the parse yields as title.
    return "d" + S("announce") + S("http://tracker/announce") + S("info") + "d" + S("files") +
           "ld" + S("length") + "i10e" + S("path") + "l" + S("a.bin") + "eed" + S("length") +
           "i20e" + S("path") + "l" + S("b.bin") + "ee" + "e" + S("name") + S("Root") +
           S("piece length") + "i16384e" + S("pieces") + S(std::string(20, 'h')) + "ee";
}

class RecordingCallback : public ISeedFileParseCallback {
public:
    using Interfaces = os::InterfaceMap<ISeedFileParseCallback>;

    HRESULT Complete(IBtSeedFileParser* parser, HRESULT result, uint32_t cookie) override {
        // The thread is stored with each call so that a test can check where the callback ran.
        calls.push_back({parser, result, cookie, os::CurrentThreadId()});
        return S_OK;
    }

    struct Call {
        IBtSeedFileParser* parser;
        HRESULT result;
        uint32_t cookie;
        uint64_t thread;
    };
    std::vector<Call> calls;

protected:
    virtual ~RecordingCallback() = default;
};

class BtSeedFileParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        ASSERT_EQ(CBtDownloadHelper::Create(&m_helper), S_OK);
        m_helper->SetOwner(&m_owner);
        m_path = m_dir.File(u"seed.torrent");
        ASSERT_EQ(m_helper->CreateSeedFileParser(m_path.c_str(), m_parser.Put()), S_OK);
        m_callback = os::ComObject<RecordingCallback>::Create();
    }
    void TearDown() override {
        m_parser = nullptr;
        m_host.executor().Shutdown();
        // Read last, after the parser is dropped and the executor shut down, because a job can
        // hold an engine record until it ends.
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u);
    }

    bool PumpCalls(size_t count) {
        return zk::testing::PumpUntil([&] { return m_callback->calls.size() >= count; });
    }

    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    zk::testing::TempDir m_dir;
    // Declared after m_host, whose executor its initializer uses.
    FakeDownloadHelperOwner m_owner{&m_host.executor()};
    os::ComPtr<CBtDownloadHelper> m_helper;
    std::u16string m_path;
    os::ComPtr<IBtSeedFileParser> m_parser;
    os::ComPtr<RecordingCallback> m_callback;
};

TEST_F(BtSeedFileParserTest, ParsesOnAJobAndCallsBackOnTheInterfaceThread) {
    ASSERT_TRUE(os::WriteFile(m_path, Torrent()));
    ASSERT_EQ(m_parser->ParseAsync(m_callback.Get(), 7), S_OK);
    ASSERT_TRUE(PumpCalls(1));
    EXPECT_EQ(m_callback->calls[0].result, S_OK);
    EXPECT_EQ(m_callback->calls[0].cookie, 7u);
    EXPECT_EQ(m_callback->calls[0].parser, m_parser.Get());
    EXPECT_EQ(m_callback->calls[0].thread, os::CurrentThreadId());
    os::ComPtr<IBtSeedFileInfo> info;
    ASSERT_EQ(m_parser->GetResult(info.Put()), S_OK);
    os::BSTR title = nullptr;
    ASSERT_EQ(info->GetTitle(&title), S_OK);
    EXPECT_EQ(std::u16string(title), u"Root");
    os::SysFreeString(title);
    uint32_t trackers = 0;
    EXPECT_EQ(info->GetTrackerCount(&trackers), S_OK);
    EXPECT_EQ(trackers, 1u);
    // The engine's record is already released while info is still in use, so the result does not
    // depend on it.
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_SEED_FILE_INFO), 0u);

    // A parser with a result answers at once, before ParseAsync returns.
    EXPECT_EQ(m_parser->ParseAsync(m_callback.Get(), 8), S_FALSE);
    // Nothing was pumped since the call, so the second completion came from within ParseAsync.
    ASSERT_EQ(m_callback->calls.size(), 2u);
    EXPECT_EQ(m_callback->calls[1].result, S_OK);
    EXPECT_EQ(m_callback->calls[1].cookie, 8u);
    EXPECT_EQ(m_control.te_ctl_call_count("parse_seed_file_u"), 1u);
}

TEST_F(BtSeedFileParserTest, FailedParseLeavesNoResultAndMayBeRetried) {
    // The file has not been written yet, so the engine refuses it.
    ASSERT_EQ(m_parser->ParseAsync(m_callback.Get(), 1), S_OK);
    ASSERT_TRUE(PumpCalls(1));
    EXPECT_EQ(m_callback->calls[0].result, E_FAIL);
    os::ComPtr<IBtSeedFileInfo> info;
    EXPECT_EQ(m_parser->GetResult(info.Put()), E_FAIL);

    ASSERT_TRUE(os::WriteFile(m_path, Torrent()));
    ASSERT_EQ(m_parser->ParseAsync(m_callback.Get(), 2), S_OK);
    ASSERT_TRUE(PumpCalls(2));
    EXPECT_EQ(m_callback->calls[1].result, S_OK);
    // The failed GetResult above left info null, so the same pointer can be filled here.
    EXPECT_EQ(m_parser->GetResult(info.Put()), S_OK);
}

TEST_F(BtSeedFileParserTest, ASecondParseWhileOneRunsJoinsIt) {
    ASSERT_TRUE(os::WriteFile(m_path, Torrent()));
    ASSERT_EQ(m_parser->ParseAsync(m_callback.Get(), 1), S_OK);
    // No pump runs between the two calls, so the first job's completion cannot have been delivered
    // and the second call still finds it running.
    ASSERT_EQ(m_parser->ParseAsync(m_callback.Get(), 2), S_OK);
    ASSERT_TRUE(PumpCalls(2));
    // Waiters are called in the order they joined, the submitter first.
    EXPECT_EQ(m_callback->calls[0].cookie, 1u);
    EXPECT_EQ(m_callback->calls[1].cookie, 2u);
    EXPECT_EQ(m_callback->calls[1].result, S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("parse_seed_file_u"), 1u);
}

TEST_F(BtSeedFileParserTest, RefusesWithoutAnExecutorAndRunsWithoutACallback) {
    FakeDownloadHelperOwner none;
    m_helper->SetOwner(&none);
    // The parser was made while m_owner was set; it fails now because it asks the helper for the
    // owner on each new parse.
    EXPECT_EQ(m_parser->ParseAsync(m_callback.Get(), 1), E_FAIL);
    m_helper->SetOwner(&m_owner);
    ASSERT_TRUE(os::WriteFile(m_path, Torrent()));
    // Without a callback the parse still runs and keeps its result.
    ASSERT_EQ(m_parser->ParseAsync(nullptr, 1), S_OK);
    // With no callback to wait for, the result itself is polled. Each try uses a new pointer, as
    // GetResult accepts only one that is null.
    ASSERT_TRUE(zk::testing::PumpUntil([&] {
        os::ComPtr<IBtSeedFileInfo> info;
        return m_parser->GetResult(info.Put()) == S_OK;
    }));
    EXPECT_TRUE(m_callback->calls.empty());
}

}  // namespace
}  // namespace ZkTorvane
