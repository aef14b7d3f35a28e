/*
 * Drives the static CDownloadInterface through its load results and its cross-thread calls. The
 * load tests point the loader at different folders, call Load, and compare its 1 or 0 with
 * CheckLoaded, the stored error code and the error text. The last test posts call objects to a
 * message window and follows who deletes them. Because the loader's state is static and outlives a
 * test, the fixture resets it on both sides of each one.
 */
#include "engine/DownloadInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/PathUtil.h"
#include "platform/DebugOutput.h"
#include "platform/MessageLoop.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/sync/Sync.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Collects debug output while a test runs, so a test can assert that a failure was reported as
// well as returned.
class DownloadInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDownloadInterface::ResetForTesting();
        m_previousSink = os::SetDebugSink([this](std::u16string_view text) {
            // The sink and DebugContains take the same mutex, so a line may arrive from another
            // thread while a test searches the list.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_debug.emplace_back(text);
        });
    }
    void TearDown() override {
        // The installed sink captures this, so the previous one has to be back before the fixture
        // and its m_debug are destroyed.
        os::SetDebugSink(m_previousSink);
        CDownloadInterface::SetEngineFolderForTesting(u"");
        CDownloadInterface::ResetForTesting();
    }

    static std::u16string BinFolder() {
        std::u16string folder;
        zk::win32::GetModuleFolder(&folder);
        return folder;
    }

    static const void* Entry(size_t index) { return CDownloadInterface::GetEntry(index); }

    bool DebugContains(const std::u16string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_debug) {
            if (line.find(text) != std::u16string::npos) return true;
        }
        return false;
    }

    os::DebugSink m_previousSink;
    std::mutex m_mutex;
    std::vector<std::u16string> m_debug;
};

TEST_F(DownloadInterfaceTest, LoadsFromTheModuleFolderAndResolvesAllFunctions) {
    EXPECT_EQ(CDownloadInterface::CheckLoaded(), kEngineNotLoaded);
    EXPECT_EQ(CDownloadInterface::GetEnginePath(), BinFolder() + u"libtransfer_engine.so");
    ASSERT_EQ(CDownloadInterface::Load(), 1) << std::string(CDownloadInterface::GetLoadErrorText());
    EXPECT_EQ(CDownloadInterface::CheckLoaded(), S_OK);
    EXPECT_EQ(CDownloadInterface::GetLoadError(), kLoadErrorNone);

    // Every one of the 250 names is exported and sits in its own table entry.
    const char* const* names = CDownloadInterface::FunctionNames();
    for (size_t i = 0; i < TE_FUNCTION_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        // Checked before the comparison below, because two null pointers would compare equal and
        // hide a name that was not resolved.
        ASSERT_NE(Entry(i), nullptr);
        EXPECT_EQ(Entry(i), os::GetProcAddress(CDownloadInterface::GetModule(), names[i]));
    }
    // Pinning both ends of the name list catches a shifted or truncated table, which the loop
    // would accept since it compares the table only with its own names.
    EXPECT_STREQ(names[0], "init_u");
    EXPECT_STREQ(names[TE_FUNCTION_COUNT - 1], "query_get_local_peer_property_result");

    // A call through the table reaches the engine.
    const std::string text = "\xE4\xB8\xAD";
    // The three bytes E4 B8 AD are one Chinese character (U+4E2D) in UTF-8, so the detected code
    // page has to be 65001, the Windows number for UTF-8.
    uint32_t codePage = 0;
    ASSERT_EQ(CDownloadInterface::Functions().detect_codepage(text.data(), uint32_t(text.size()),
                                                              &codePage),
              TE_OK);
    EXPECT_EQ(codePage, 65001u);
}

TEST_F(DownloadInterfaceTest, RepeatedLoadAnswersAtOnceWithoutTheFileSystem) {
    ASSERT_EQ(CDownloadInterface::Load(), 1);
    zk::testing::TempDir empty;
    // The folder now holds no library, so a second real load would fail; the 1 below can only come
    // from the state the first Load left.
    CDownloadInterface::SetEngineFolderForTesting(empty.path() + u"/");
    EXPECT_EQ(CDownloadInterface::Load(), 1);
    EXPECT_EQ(CDownloadInterface::CheckLoaded(), S_OK);
}

TEST_F(DownloadInterfaceTest, MissingLibraryIsErrorMinusTwo) {
    zk::testing::TempDir empty;
    CDownloadInterface::SetEngineFolderForTesting(empty.path() + u"/");
    EXPECT_EQ(CDownloadInterface::Load(), 0);
    EXPECT_EQ(CDownloadInterface::GetLoadError(), kLoadErrorFileMissing);
    EXPECT_EQ(CDownloadInterface::CheckLoaded(), kEngineNotLoaded);
    const std::string& text = CDownloadInterface::GetLoadErrorText();
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // folder in the middle of the text differs from run to run.
    EXPECT_EQ(text.rfind("Load library(", 0), 0u) << text;
    EXPECT_NE(text.find("libtransfer_engine.so) failed for the library lost."), std::string::npos)
        << text;
    EXPECT_TRUE(DebugContains(u"for the library lost.")) << "the failure is reported";
}

TEST_F(DownloadInterfaceTest, PresentButNotLoadableGivesTheSystemError) {
    zk::testing::TempDir dir;
    // The file has to exist to get past the missing-file result (kLoadErrorFileMissing); its
    // content then makes the system loader refuse it with error 193, which is kept as the load
    // error.
    ASSERT_TRUE(os::WriteFile(dir.File(u"libtransfer_engine.so"), "not a library"));
    CDownloadInterface::SetEngineFolderForTesting(dir.path() + u"/");
    EXPECT_EQ(CDownloadInterface::Load(), 0);
    EXPECT_EQ(CDownloadInterface::GetLoadError(), int32_t(os::kErrorBadExeFormat));
    EXPECT_NE(CDownloadInterface::GetLoadErrorText().find(" failed for error(193) occured."),
              std::string::npos)
        << CDownloadInterface::GetLoadErrorText();
    EXPECT_EQ(CDownloadInterface::CheckLoaded(), kEngineNotLoaded);
}

TEST_F(DownloadInterfaceTest, LibraryLackingTheLastFunctionIsErrorMinusThree) {
    CDownloadInterface::SetEngineFolderForTesting(BinFolder() + u"engine_lacking_last/");
    EXPECT_EQ(CDownloadInterface::Load(), 0);
    EXPECT_EQ(CDownloadInterface::GetLoadError(), kLoadErrorFunctionMissing);
    EXPECT_EQ(CDownloadInterface::CheckLoaded(), kEngineNotLoaded);
    EXPECT_EQ(CDownloadInterface::GetModule(), nullptr);
    // Entries resolved before the failure stay filled although the module is null, so a non-null
    // entry does not prove that the engine is loaded; CheckLoaded does. The bound i + 1 stops one
    // short of the end, leaving the last entry for the check below.
    for (size_t i = 0; i + 1 < TE_FUNCTION_COUNT; ++i) EXPECT_NE(Entry(i), nullptr) << i;
    EXPECT_EQ(Entry(TE_FUNCTION_COUNT - 1), nullptr);
    const std::string expected = "Function(query_get_local_peer_property_result) in module(";
    EXPECT_EQ(CDownloadInterface::GetLoadErrorText().rfind(expected, 0), 0u);
    EXPECT_NE(CDownloadInterface::GetLoadErrorText().find(") not found."), std::string::npos);

    // A later Load starts again and succeeds once the library is whole.
    CDownloadInterface::SetEngineFolderForTesting(u"");
    // No reset comes in between, so this also shows that a failed Load leaves nothing behind that
    // blocks the next one.
    EXPECT_EQ(CDownloadInterface::Load(), 1);
    EXPECT_NE(Entry(TE_FUNCTION_COUNT - 1), nullptr);
}

// A call object that records where it ran and when it was deleted.
class RecordingCall final : public CInterfaceCall {
public:
    RecordingCall(std::atomic<bool>* deleted, uint64_t* ranOn, bool keep)
        : m_deleted(deleted), m_ranOn(ranOn), m_keep(keep) {}
    // The flag lives outside the object, so the test can still read it after the deletion; it must
    // outlive the call.
    ~RecordingCall() override { *m_deleted = true; }
    os::LRESULT Run(int* handled) override {
        *m_ranOn = os::CurrentThreadId();
        // The window procedure passes handled in as 1, and leaving it so lets the runner delete
        // the call. Setting 0 keeps the object alive, and whoever holds the pointer must delete
        // it.
        if (m_keep) *handled = 0;
        return 42;
    }

private:
    std::atomic<bool>* m_deleted;
    uint64_t* m_ranOn;
    bool m_keep;
};

TEST_F(DownloadInterfaceTest, PostedCallRunsOnTheInterfaceThreadAndIsDeletedThere) {
    const uint32_t message = CDownloadInterface::GetInterfaceCalledMessage();
    // Registering the same string again gives the same message id, so the two can be compared
    // directly.
    EXPECT_EQ(message, os::RegisterWindowMessage(u"Torvane.InterfaceCalled.Message"));
    EXPECT_GE(message, os::kFirstRegisteredMessage);

    std::vector<os::LRESULT> results;
    os::HWND window =
        os::CreateMessageWindow([&](os::HWND, uint32_t msg, os::WPARAM w, os::LPARAM l) {
            if (msg != message) return os::LRESULT(0);
            int handled = 1;
            // Runs on this thread while it pumps, so results needs no lock.
            results.push_back(CDownloadInterface::OnInterfaceCalled(msg, w, l, &handled));
            return results.back();
        });
    ASSERT_NE(window, nullptr);

    std::atomic<bool> deleted{false};
    uint64_t ranOn = 0;
    os::Thread worker;
    std::atomic<int> posted{0};
    ASSERT_TRUE(worker.Start([&] {
        posted = CDownloadInterface::PostCall(new RecordingCall(&deleted, &ranOn, false), window,
                                              message);
        return 0u;
    }));
    // The worker ends before this thread pumps any message, which shows that PostCall returns
    // without waiting for Run.
    ASSERT_TRUE(worker.Join(10000));
    ASSERT_EQ(posted.load(), 1);
    // Deletion follows Run, so once the flag is set ranOn has been written and can be compared
    // with this thread's id.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return deleted.load(); }));
    EXPECT_EQ(ranOn, os::CurrentThreadId());
    EXPECT_EQ(results, std::vector<os::LRESULT>{42});

    // A call that clears handled stays with its runner.
    std::atomic<bool> keptDeleted{false};
    auto* kept = new RecordingCall(&keptDeleted, &ranOn, true);
    ASSERT_EQ(CDownloadInterface::PostCall(kept, window, message), 1);
    // The deleted flag never turns true for a kept call, so the wait watches for the second result
    // instead.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(keptDeleted.load());
    delete kept;

    // A post that fails leaves the call with the caller.
    os::DestroyWindow(window);
    std::atomic<bool> refusedDeleted{false};
    auto* refused = new RecordingCall(&refusedDeleted, &ranOn, false);
    EXPECT_EQ(CDownloadInterface::PostCall(refused, window, message), 0);
    EXPECT_FALSE(refusedDeleted.load());
    delete refused;
}

}  // namespace
}  // namespace ZkTorvane
