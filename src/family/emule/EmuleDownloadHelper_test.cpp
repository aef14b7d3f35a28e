/*
 * Runs the helper against a controllable engine that logs its calls and can be told to refuse one.
 * The option tests compare three views after each change: the getter's value, the ids fired at a
 * fake owner and the engine's call log. The parsing tests feed links through and read back the
 * results. Credit imports need a request host as well, so they have a fixture of their own, where
 * completions are recorded after ticks.
 */
#include "family/emule/EmuleDownloadHelper.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/HelperTestSupport.h"
#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

// Each test makes its own helper through Create instead of using the process-wide one, so options
// changed in one test do not show in the next.
class EmuleDownloadHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine must be loaded first, or Create would answer kEngineNotLoaded.
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_EQ(CEmuleDownloadHelper::Create(&m_helper), S_OK);
        m_helper->SetOwner(&m_owner);
    }

    zk::testing::EngineControl m_control;
    FakeDownloadHelperOwner m_owner;
    // Declared last so that it is released first: the owner must outlive the helper that points to
    // it.
    os::ComPtr<CEmuleDownloadHelper> m_helper;
};

TEST_F(EmuleDownloadHelperTest, ReplaysChangedOptionsInFirstChangeOrderWithLastValues) {
    EXPECT_EQ(m_helper->SetNickName(u"first"), S_OK);
    EXPECT_EQ(m_helper->SetCryptMode(1), S_OK);
    EXPECT_EQ(m_helper->SetNickName(u"last"), S_OK);
    EXPECT_EQ(m_helper->SetCryptMode(2), S_OK);
    EXPECT_EQ(m_helper->ConnectServer(), S_OK);
    EXPECT_EQ(m_helper->SetKadPort(4662), S_OK);
    // Queues a refusal for the next call of this engine function, which is the EnableKad below.
    m_control.te_ctl_push_result("set_kad_enable", TE_ERROR_REFUSED);
    EXPECT_EQ(m_helper->EnableKad(1), E_FAIL);
    EXPECT_EQ(m_helper->IsKadEnabled(), S_FALSE);
    // One event per accepted call, repeats included; 305 is missing because the engine refused it.
    EXPECT_EQ(m_owner.firedIds, (std::vector<uint32_t>{309, 302, 309, 302, 310, 308}));

    // A restarted engine has forgotten every option.
    ASSERT_TRUE(m_control.ResetInitialised());
    // Cleared after the reset so that the log holds the replay's calls alone.
    m_control.te_ctl_clear_log();
    m_helper->ReplayEmuleOptions();
    const std::vector<std::string> log = EngineLog(m_control);
    // Six accepted calls but four distinct options: 309, 302, 310 and 308, in that order.
    ASSERT_EQ(log.size(), 4u);
    // rfind with position 0 is a prefix test.
    EXPECT_EQ(log[0].rfind("set_nichname_u(", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("last"), std::string::npos) << log[0];
    EXPECT_EQ(log[1], "set_emule_crypt_option(2)");
    EXPECT_EQ(log[2], "connect_emule_server(0)");
    EXPECT_EQ(log[3], "set_emule_kad_port(4662)");
    EXPECT_EQ(m_owner.firedIds.size(), 6u);  // the replay fires nothing
}

TEST_F(EmuleDownloadHelperTest, RefusedOptionKeepsItsValueAndIsNotReplayed) {
    m_control.te_ctl_push_result("set_emule_crypt_option", TE_ERROR_REFUSED);
    EXPECT_EQ(m_helper->SetCryptMode(5), E_FAIL);
    // Starts at 9 so that reading 0 proves the getter wrote the old value.
    uint32_t mode = 9;
    EXPECT_EQ(m_helper->GetCryptMode(&mode), S_OK);
    EXPECT_EQ(mode, 0u);
    m_control.te_ctl_push_result("set_nichname_u", TE_ERROR_REFUSED);
    EXPECT_EQ(m_helper->SetNickName(u"x"), E_FAIL);
    os::BSTR name = nullptr;
    EXPECT_EQ(m_helper->GetNickName(&name), S_OK);
    // Null, not an empty text: the rollback restored the unset state.
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(m_owner.firedIds.empty());
    m_control.te_ctl_clear_log();
    m_helper->ReplayEmuleOptions();
    EXPECT_EQ(m_control.te_ctl_log_size(), 0u);
}

// Covers the four switches through member pointers, then the secure ident default and the null
// nick name.
TEST_F(EmuleDownloadHelperTest, SwitchesAnswerOkForAnyNonZeroValue) {
    struct Case {
        HRESULT (CEmuleDownloadHelper::*set)(uint32_t);
        HRESULT (CEmuleDownloadHelper::*is)();
    } cases[] = {
        {&CEmuleDownloadHelper::EnableCompression, &CEmuleDownloadHelper::IsCompressionEnabled},
        {&CEmuleDownloadHelper::EnableKad, &CEmuleDownloadHelper::IsKadEnabled},
        {&CEmuleDownloadHelper::EnableEd2kServer, &CEmuleDownloadHelper::IsEd2kServerEnabled},
        {&CEmuleDownloadHelper::EnableAich, &CEmuleDownloadHelper::IsAichEnabled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((m_helper.Get()->*c.is)(), S_FALSE);
        // Uses 2 rather than 1 to show that the answer depends on non-zero, not on one value.
        EXPECT_EQ((m_helper.Get()->*c.set)(2), S_OK);
        EXPECT_EQ((m_helper.Get()->*c.is)(), S_OK);
        EXPECT_EQ((m_helper.Get()->*c.set)(0), S_OK);
        EXPECT_EQ((m_helper.Get()->*c.is)(), S_FALSE);
    }
    uint32_t flags = 0;
    EXPECT_EQ(m_helper->GetSecureIdentFlags(&flags), S_OK);
    // This option starts at 1, while the switches above start at 0.
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(m_helper->SetNickName(nullptr), E_INVALIDARG);
}

TEST_F(EmuleDownloadHelperTest, ParsesFileLinksPlainOrPrivate) {
    const char* link = "ed2k://|file|movie.avi|1234|0123456789ABCDEF0123456789ABCDEF|/";
    std::string privateLink;
    zk::win32::MakePrivateLink(&privateLink, link);
    // The same link in both forms must give the same name, size and hash.
    for (const std::u16string& url : {os::FromUtf8(link), os::FromUtf8(privateLink)}) {
        os::ComPtr<IEd2kUrlInfo> info;
        ASSERT_EQ(m_helper->ParseEd2kUrl(url.c_str(), info.Put()), S_OK);
        os::BSTR name = nullptr;
        ASSERT_EQ(info->GetFileName(&name), S_OK);
        EXPECT_EQ(std::u16string(name), u"movie.avi");
        // The getter handed out a copy, which the test has to free.
        os::SysFreeString(name);
        uint64_t size = 0;
        EXPECT_EQ(info->GetFileSize(&size), S_OK);
        EXPECT_EQ(size, 1234u);
        uint8_t hash[16] = {};
        EXPECT_EQ(info->GetFileHash(hash), S_OK);
        // The link's hex digits arrive as bytes in the same order: "01" first, "EF" last.
        EXPECT_EQ(hash[0], 0x01);
        EXPECT_EQ(hash[15], 0xEF);
    }
    os::ComPtr<IEd2kUrlInfo> info;
    // A refused parse leaves info null, so the E_INVALIDARG that follows is due to the null link
    // alone.
    EXPECT_EQ(m_helper->ParseEd2kUrl(u"ed2k://|file|broken|/", info.Put()), E_FAIL);
    EXPECT_EQ(m_helper->ParseEd2kUrl(nullptr, info.Put()), E_INVALIDARG);
}

TEST_F(EmuleDownloadHelperTest, ParsesServerLinksIntoTheCallersBuffer) {
    // The length of this string is the capacity the engine is told, here 32 characters.
    os::BSTR server = os::SysAllocString(std::u16string(32, u' '));
    uint16_t port = 0;
    EXPECT_EQ(m_helper->ParseEd2kServerUrl(u"ed2k://|server|10.0.0.1|4661|/", &server, &port),
              S_OK);
    // Converting from the pointer stops at the first NUL, so the blanks left over in the buffer do
    // not count.
    EXPECT_EQ(std::u16string(server), u"10.0.0.1");
    EXPECT_EQ(port, 4661);
    EXPECT_EQ(m_helper->ParseEd2kServerUrl(u"ed2k://|server|x|/", &server, &port), E_FAIL);
    os::SysFreeString(server);
}

TEST_F(EmuleDownloadHelperTest, ConfigurationPathEndsInOneSeparator) {
    EXPECT_EQ(m_helper->SetConfigurationFilePath(u"/data/emule//"), S_OK);
    EXPECT_EQ(m_helper->GetConfigurationPath(), u"/data/emule/");
}

// Notes each completion's result and whether its source can be queried for the helper's interface,
// with one entry in each list per call.
class CreditRecorder : public IImportUserCreditCallback {
public:
    using Interfaces = os::InterfaceMap<IImportUserCreditCallback>;
    std::vector<HRESULT> completions;
    std::vector<bool> fromHelper;  // the source answers IEmuleDownloadHelper

    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t) override {
        os::ComPtr<IEmuleDownloadHelper> helper;
        // The query takes a reference on success; the local pointer drops it on return.
        fromHelper.push_back(source && SUCCEEDED(source->QueryInterface(IEmuleDownloadHelper::kIid,
                                                                        helper.PutVoid())));
        completions.push_back(result);
        return S_OK;
    }

protected:
    virtual ~CreditRecorder() = default;
};

class EmuleCreditImportTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the helper is made, as Create needs a loaded engine.
        FamilyRequestTest::SetUp();
        ASSERT_EQ(CEmuleDownloadHelper::Create(&m_helper), S_OK);
        m_helper->SetOwner(&m_owner);
    }
    // Takes its executor from the host, which belongs to the base class and is therefore built
    // earlier and destroyed later.
    FakeDownloadHelperOwner m_owner{&m_host.executor()};
    os::ComPtr<CEmuleDownloadHelper> m_helper;
};

TEST_F(EmuleCreditImportTest, ImportsTheCreditFileAndCallsBackOnlyItsOwnCallbackKind) {
    auto recorder = os::ComObject<CreditRecorder>::Create();
    EXPECT_EQ(m_helper->ImportUserCreditAsync(nullptr, recorder.Get(), 1), E_INVALIDARG);
    ASSERT_EQ(m_helper->ImportUserCreditAsync(u"/d/clients.met", recorder.Get(), 1), S_OK);
    // A callback of another kind is never called, but the import still runs.
    auto other =
        os::ComObject<testing::CompletionRecorder<IP2spTaskImportResultCallback>>::Create();
    ASSERT_EQ(m_helper->ImportUserCreditAsync(u"/d/other.met", other.Get(), 2), S_OK);
    // The callbacks are checked only after these ticks; until then the imports are merely
    // submitted.
    Tick(2);
    EXPECT_EQ(recorder->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(recorder->fromHelper, std::vector<bool>{true});
    EXPECT_TRUE(other->completions.empty());
    // Two, not three: the null path was refused before anything reached the engine.
    EXPECT_EQ(Calls("submit_import_clients_credit_opt_u"), 2u);
}

}  // namespace
}  // namespace ZkTorvane
