/*
 * Tests the magnet downloader and its job together against a controllable engine, a fake clock and
 * a command executor. A test creates a downloader through the BitTorrent helper, starts it, sets
 * the engine task's state by hand and calls Poll to let the job see it. A recording callback
 * collects the statuses and results that the assertions compare. Engine state is reset before a
 * test and checked for leaks after it, so the fixture's order of set-up and tear-down matters.
 */
#include "family/bt/magnet/BtMagnetDownloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtDownloadHelper.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/HelperTestSupport.h"
#include "foundation/PathUtil.h"
#include "foundation/links/ProxyInfo.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"
#include "testing/CommandHost.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// The info hash starts with the bytes 01 and AB.
constexpr char16_t kMagnet[] = u"magnet:?xt=urn:btih:01ab456789abcdef0123456789abcdef01234567";
// The digits are upper case although the link writes them in lower case, because the name is built
// from the hash bytes and not from the link's text.
constexpr char16_t kHashName[] = u"01AB456789ABCDEF0123456789ABCDEF01234567.torrent";
// A minimal bencoded torrent: an info dictionary with length 1 and name "x". Each string carries
// its length in front, so an edit to a name must change its number too.
constexpr char kTorrent[] = "d4:infod6:lengthi1e4:name1:xee";

// Keeps what the job reports, in order, so that a test can compare whole sequences and notice a
// missing or an extra call.
class RecordingCallback : public IMagnetDownloadCallback {
public:
    using Interfaces = os::InterfaceMap<IMagnetDownloadCallback>;
    std::vector<uint32_t> statuses;  // the downloader's status at each StatusChanged
    std::vector<HRESULT> completions;

    // Asks the downloader itself for the status, which shows that the job stores the new value
    // before it calls back. If the interface is not found, 0 is recorded.
    HRESULT StatusChanged(os::IUnknown* downloader, uint32_t) override {
        uint32_t status = 0;
        os::ComPtr<IBtMagnetDownloader> typed;
        if (SUCCEEDED(downloader->QueryInterface(IBtMagnetDownloader::kIid, typed.PutVoid())))
            (void)typed->GetStatus(&status);
        statuses.push_back(status);
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    virtual ~RecordingCallback() = default;
};

// Holds one helper, one downloader and one callback per test; the helper's save folder is a
// temporary directory.
class BtMagnetDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        ASSERT_EQ(CBtDownloadHelper::Create(&m_helper), S_OK);
        m_helper->SetOwner(&m_owner);
        ASSERT_EQ(m_helper->SetMagnetDownloadSavePath(m_dir.path().c_str()), S_OK);
        // The minus 1 leaves out the literal's terminating null, which would otherwise become part
        // of the torrent file.
        m_control.te_ctl_set_answer_bytes("create_magnet_task_u", kTorrent, sizeof kTorrent - 1);
    }
    // The order counts: the fixture's downloader reference goes first, then Shutdown ends the
    // executor, and only then are the engine's live objects counted.
    void TearDown() override {
        m_downloader = nullptr;
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u) << "an engine handle or record leaked";
    }

    void Create(const char16_t* fileName = nullptr) {
        ASSERT_EQ(m_helper->CreateMagnetDownloader(kMagnet, fileName, m_downloader.Put()), S_OK);
    }
    HRESULT Download() { return m_downloader->DownloadAsync(m_callback.Get(), 5); }
    // Advances the clock by exactly one job interval of 500 ms and runs what is due, so one call
    // stands for one Query of a running job.
    void Poll() {
        m_clock.Advance(CMagnetDownloadJob::kInterval);
        zk::testing::PumpReady();
    }
    uint32_t Status() {
        uint32_t status = 0;
        EXPECT_EQ(m_downloader->GetStatus(&status), S_OK);
        return status;
    }
    // The id of the latest task, so a test that starts a second download must save the first id
    // beforehand.
    int32_t EngineTask() { return m_control.te_ctl_last_task_id(); }
    std::string LastCallOf(const char* function) {
        char buffer[2048] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }

    zk::testing::FakeClock m_clock{1000};
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    zk::testing::TempDir m_dir;
    FakeDownloadHelperOwner m_owner{&m_host.executor()};
    os::ComPtr<CBtDownloadHelper> m_helper;
    os::ComPtr<IBtMagnetDownloader> m_downloader;
    os::ComPtr<RecordingCallback> m_callback = os::ComObject<RecordingCallback>::Create();
};

// Follows one download from waiting through downloading to downloaded, and checks the file's name,
// place and content.
TEST_F(BtMagnetDownloaderTest, DownloadsTheTorrentIntoTheSaveFolderThroughEachStatus) {
    Create();
    os::BSTR name = nullptr;
    ASSERT_EQ(m_downloader->GetFileName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"") << "named when the download starts";
    os::SysFreeString(name);
    name = nullptr;

    ASSERT_EQ(Download(), S_OK);
    ASSERT_EQ(m_downloader->GetFileName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), kHashName);
    os::SysFreeString(name);
    // Still waiting, because the job has not polled yet.
    EXPECT_EQ(Status(), kMagnetWaiting);
    Poll();
    EXPECT_EQ(Status(), kMagnetDownloading);
    // This poll finds the same status again, so the callback list must stay at one entry.
    Poll();
    EXPECT_EQ(m_callback->statuses, std::vector<uint32_t>{kMagnetDownloading})
        << "no change, no call";
    m_control.te_ctl_set_task_state(EngineTask(), TE_TASK_STATE_COMPLETE);
    Poll();

    EXPECT_EQ(m_callback->statuses,
              (std::vector<uint32_t>{kMagnetDownloading, kMagnetTorrentDownloaded}));
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(os::ReadRegularFile(m_dir.File(kHashName), 1 << 16), kTorrent);
}

// The cancelled job must end with S_FALSE and remove its engine task, and the same downloader must
// then be able to fetch the torrent.
TEST_F(BtMagnetDownloaderTest, ACancelBeforeTheFirstPollStopsAndALaterDownloadDownloads) {
    Create(u"named.torrent");
    ASSERT_EQ(Download(), S_OK);
    const int32_t first = EngineTask();
    EXPECT_EQ(m_downloader->Cancel(), S_OK);
    Poll();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_FALSE});
    // The status goes straight from waiting to stopped: the cancel is looked at before the engine
    // is asked.
    EXPECT_EQ(m_callback->statuses, std::vector<uint32_t>{kMagnetStopped});
    EXPECT_FALSE(m_control.te_ctl_task_exists(first)) << "stopped and deleted";

    // The cancel belonged to the first download only.
    ASSERT_EQ(Download(), S_OK);
    Poll();
    EXPECT_EQ(Status(), kMagnetDownloading);
    m_control.te_ctl_set_task_state(EngineTask(), TE_TASK_STATE_COMPLETE);
    Poll();
    EXPECT_EQ(m_callback->completions, (std::vector<HRESULT>{S_FALSE, S_OK}));
    EXPECT_TRUE(os::FileExists(m_dir.File(u"named.torrent")));
}

// The busy state must hold from the start until the job reports an end, here a failure.
TEST_F(BtMagnetDownloaderTest, ASecondDownloadWhileOneRunsIsRefused) {
    Create();
    ASSERT_EQ(Download(), S_OK);
    Poll();
    EXPECT_EQ(Download(), kMagnetDownloadRunning);
    EXPECT_EQ(m_control.te_ctl_task_count(), 1u) << "no second engine task";
    m_control.te_ctl_set_task_state(EngineTask(), TE_TASK_STATE_FAILED);
    Poll();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(Status(), kMagnetFailed);
    EXPECT_EQ(Download(), S_OK) << "free again once the job is gone";
}

// The job keeps its downloader by a reference of its own: a caller that takes its
// callback back (clearing the callback's source with it) leaves the download running.
TEST_F(BtMagnetDownloaderTest, ACallbackTakenBackLeavesTheDownloadRunning) {
    Create();
    ASSERT_EQ(Download(), S_OK);
    // One command is found by its callback. It loses the callback but goes on polling, as the
    // statuses below show.
    EXPECT_EQ(m_host.executor().CancelCommands(m_callback.Get()), 1);
    Poll();
    m_control.te_ctl_set_task_state(EngineTask(), TE_TASK_STATE_COMPLETE);
    Poll();
    EXPECT_EQ(Status(), kMagnetTorrentDownloaded);
    EXPECT_TRUE(os::FileExists(m_dir.File(kHashName)));
    // The status moved twice and the download ended, yet nothing reached the callback that was
    // taken back.
    EXPECT_TRUE(m_callback->statuses.empty());
    EXPECT_TRUE(m_callback->completions.empty());
}

// A script that retries from Complete: the ended job no longer holds the
// downloader busy, and the new download is followed to its own end.
class RetryingCallback : public RecordingCallback {
public:
    std::vector<HRESULT> retries;  // DownloadAsync's answer in each Complete

    HRESULT Complete(os::IUnknown* downloader, HRESULT result, uint32_t cookie) override {
        (void)RecordingCallback::Complete(downloader, result, cookie);
        // Retries after a failure only; a retry after success or a stop would start downloads
        // without end.
        if (result == E_FAIL) {
            os::ComPtr<IBtMagnetDownloader> typed;
            if (SUCCEEDED(downloader->QueryInterface(IBtMagnetDownloader::kIid, typed.PutVoid())))
                retries.push_back(typed->DownloadAsync(this, cookie));
        }
        return S_OK;
    }

protected:
    ~RetryingCallback() override = default;
};

// DownloadAsync runs here inside Complete, while the failed job still exists. It succeeds because
// OnCompleted lets the downloader go before it calls back.
TEST_F(BtMagnetDownloaderTest, ADownloadStartedFromCompleteIsFollowed) {
    auto callback = os::ComObject<RetryingCallback>::Create();
    Create();
    ASSERT_EQ(m_downloader->DownloadAsync(callback.Get(), 5), S_OK);
    const int32_t first = EngineTask();
    m_control.te_ctl_set_task_state(first, TE_TASK_STATE_FAILED);
    Poll();
    EXPECT_EQ(callback->retries, std::vector<HRESULT>{S_OK});
    // A new id proves that the retry made a task of its own, which the next state change must
    // address.
    ASSERT_NE(EngineTask(), first);
    // The old job's deletion must not clear the busy mark that the retry's job has set.
    EXPECT_EQ(Download(), kMagnetDownloadRunning) << "the retry keeps the downloader busy";
    m_control.te_ctl_set_task_state(EngineTask(), TE_TASK_STATE_COMPLETE);
    Poll();
    EXPECT_EQ(callback->completions, (std::vector<HRESULT>{E_FAIL, S_OK}));
    EXPECT_EQ(Status(), kMagnetTorrentDownloaded);
    EXPECT_EQ(Download(), S_OK) << "free once the retry ended";
    // Ends the last download through the job, which stops and deletes its engine task.
    m_downloader->Cancel();
    Poll();
}

// A refused create leaves no task behind; a refused start comes after the create, so that task has
// to be discarded again.
TEST_F(BtMagnetDownloaderTest, EngineRefusalsFailAtOnceAndLeaveNoEngineTask) {
    Create();
    for (const char* refused : {"create_magnet_task_u", "start_task"}) {
        SCOPED_TRACE(refused);
        m_control.te_ctl_push_result(refused, TE_ERROR_REFUSED);
        EXPECT_EQ(Download(), E_FAIL);
        EXPECT_EQ(m_control.te_ctl_task_count(), 0u);
    }
    // A job left over from either attempt would poll now and reach the callback.
    Poll();
    EXPECT_TRUE(m_callback->statuses.empty());
    EXPECT_TRUE(m_callback->completions.empty());
}

// Uses a helper of its own, since the fixture's already has a save folder. The first download
// makes the default folder and stores it in that helper.
TEST_F(BtMagnetDownloaderTest, WithoutASaveFolderTheTorrentsGoToASubfolderOfTheModuleFolder) {
    os::ComPtr<CBtDownloadHelper> helper;
    ASSERT_EQ(CBtDownloadHelper::Create(&helper), S_OK);
    helper->SetOwner(&m_owner);
    ASSERT_EQ(helper->CreateMagnetDownloader(kMagnet, nullptr, m_downloader.Put()), S_OK);
    ASSERT_EQ(Download(), S_OK);

    std::u16string moduleFolder;
    zk::win32::GetModuleFolder(&moduleFolder);
    const std::u16string expected =
        moduleFolder + CBtMagnetDownloader::kDefaultSaveFolderName + u"/";
    os::BSTR folder = nullptr;
    ASSERT_EQ(helper->GetMagnetDownloadSavePath(&folder), S_OK);
    EXPECT_EQ(std::u16string(folder), expected) << "never the folder libraries load from";
    os::SysFreeString(folder);
    EXPECT_TRUE(os::DirectoryExists(expected));
    EXPECT_NE(LastCallOf("create_magnet_task_u").find(os::ToUtf8(expected)), std::string::npos);
    // Cancelled rather than completed, so no torrent is written and the folder can be removed
    // below.
    m_downloader->Cancel();
    Poll();
    EXPECT_TRUE(os::RemoveDirectory(expected));
}

// A given name makes the link's hash unnecessary, while a null or empty name needs it. Names with
// a path separator are refused, so a torrent cannot land outside the save folder or in a
// subfolder.
TEST_F(BtMagnetDownloaderTest, CreationNamesTheFileOrNeedsALinkTheEngineParses) {
    struct Case {
        const char16_t* url;
        const char16_t* fileName;
        HRESULT expected;
    } cases[] = {
        {u"magnet:?dn=no-hash", u"given.torrent", S_OK},
        {u"magnet:?dn=no-hash", nullptr, E_FAIL},
        {u"magnet:?dn=no-hash", u"", E_FAIL},
        {kMagnet, u"../outside.torrent", E_INVALIDARG},
        {kMagnet, u"sub/inside.torrent", E_INVALIDARG},
        {nullptr, u"given.torrent", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName ? os::ToUtf8(c.fileName) : std::string("null"));
        os::ComPtr<IBtMagnetDownloader> downloader;
        EXPECT_EQ(m_helper->CreateMagnetDownloader(c.url, c.fileName, downloader.Put()),
                  c.expected);
        // The out pointer must stay null on failure, not just the result be an error.
        EXPECT_EQ(downloader != nullptr, c.expected == S_OK);
    }
}

// Mask 0b101 covers the kinds of bits 0 and 2, so masks 1 and 4 find a proxy and mask 2 finds
// none.
TEST_F(BtMagnetDownloaderTest, ProxiesAreKeptPerKindAndGivenToTheEngineTask) {
    Create();
    os::ComPtr<IProxyInfo> none;
    EXPECT_EQ(m_downloader->GetProxy(1, none.Put()), E_FAIL);
    EXPECT_EQ(none, nullptr);

    os::ComPtr<CProxyInfo> proxy;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, proxy.Put()), S_OK);
    ASSERT_EQ(proxy->SetProxyType(2), S_OK);
    ASSERT_EQ(proxy->SetServer(u"proxy.local"), S_OK);
    EXPECT_EQ(m_downloader->SetProxy(0b101, proxy.Get()), S_OK);
    for (uint32_t mask : {1u, 4u}) {
        os::ComPtr<IProxyInfo> kept;
        ASSERT_EQ(m_downloader->GetProxy(mask, kept.Put()), S_OK);
        EXPECT_NE(kept.Get(), static_cast<IProxyInfo*>(proxy.Get())) << "a copy per kind";
        uint32_t type = 0;
        EXPECT_EQ(kept->GetProxyType(&type), S_OK);
        EXPECT_EQ(type, 2u);
    }
    EXPECT_EQ(m_downloader->GetProxy(2, none.Put()), E_FAIL);

    // The proxies reach the engine at this point, between the creation of the task and its start.
    ASSERT_EQ(Download(), S_OK);
    te_proxy_record record{};
    EXPECT_EQ(
        m_control.te_ctl_task_record("set_proxy_info_u", EngineTask(), 2, &record, sizeof record),
        sizeof record);
    // The unary plus passes a plain value, so the macro binds no reference to the record's field.
    EXPECT_EQ(+record.type, 2u);
}

}  // namespace
}  // namespace ZkTorvane
