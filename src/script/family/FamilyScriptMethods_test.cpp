/*
 * Runs small Lua scripts against the method tables, with counted doubles in place of the real
 * helpers, parser and downloader. SetPlain puts a double into a script global, and Run returns the
 * script's values joined by commas, or "error" when it raised one. The doubles answer fixed codes
 * and objects, so a test can tell what the binding pushed, what it left out and what it released.
 * g_live ties the tests together: it is compared at points within a test and must be back at 0
 * once the fixture is torn down.
 */
#include "script/family/FamilyScriptMethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/p2sp/P2spDownloadHelperInterfaces.h"
#include "family/url/UrlInfo.h"
#include "foundation/links/ProxyInfo.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"
#include "script/TaskScriptTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CallLog;

// Every double of this file counts itself while alive.
int g_live = 0;
// A base of every double. Copying is deleted because an implicit copy would skip the increment but
// still run the decrement, leaving the count too low.
struct CLive {
    CLive() { ++g_live; }
    CLive(const CLive&) = delete;
    CLive& operator=(const CLive&) = delete;
    ~CLive() { --g_live; }
};

class CDoubleSeedFileInfo : public IBtSeedFileInfo, CLive {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileInfo>;
    HRESULT GetInfoId(uint8_t* pId) override {
        // Twenty distinct bytes, 0xA0 to 0xB3 (0xA0 + 19), so that a wrong length, order or letter
        // case shows in the text the script gets.
        for (uint8_t i = 0; i < 20; ++i) pId[i] = static_cast<uint8_t>(0xA0 + i);
        return S_OK;
    }
    HRESULT GetTitle(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFileList(IFileInfoList**) override { return E_NOTIMPL; }
    HRESULT GetTrackerCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTrackerUrl(uint32_t, os::BSTR*) override { return E_NOTIMPL; }

protected:
    ~CDoubleSeedFileInfo() = default;
};

// A parser whose result comes back with the code `resultCode`, and whose
// parse completes at once.
class CDoubleParser : public IBtSeedFileParser, CLive {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileParser>;
    // The sink is called before this returns, so the script's handler has already run when its
    // ParseAsync call comes back. Without a callback there is nobody to tell, and the code is
    // still S_OK.
    HRESULT ParseAsync(os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<ISeedFileParseCallback> sink;
        if (callback) (void)callback->QueryInterface(ISeedFileParseCallback::kIid, sink.PutVoid());
        if (sink) (void)sink->Complete(this, S_OK, cookie);
        return S_OK;
    }
    // Hands out an information object whatever the code is. With a failing resultCode the binding
    // receives an object it must not push and must still release.
    HRESULT GetResult(IBtSeedFileInfo** ppInfo) override {
        *ppInfo = os::ComObject<CDoubleSeedFileInfo>::Create().Detach();
        return resultCode;
    }
    HRESULT resultCode = E_FAIL;

protected:
    ~CDoubleParser() = default;
};

// A downloader that logs its calls and keeps the callback of its download.
class CDoubleMagnet : public IBtMagnetDownloader, CLive {
public:
    using Interfaces = os::InterfaceMap<IBtMagnetDownloader>;
    // Reports nothing by itself; the test calls the kept callback when it wants an event. The
    // parameter hides the member of the same name, hence this->callback.
    HRESULT DownloadAsync(os::IUnknown* callback, uint32_t) override {
        (void)callback->QueryInterface(IMagnetDownloadCallback::kIid, this->callback.PutVoid());
        return S_OK;
    }
    HRESULT Cancel() override { return Log("Cancel"); }
    HRESULT GetStatus(uint32_t* pStatus) override {
        *pStatus = 1;
        return Log("GetStatus");
    }
    HRESULT GetFileName(os::BSTR*) override { return Log("GetFileName"); }
    HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) override {
        // 99 is a marker that stays in the log if the type could not be read, so it cannot pass
        // for the type 2 that the test sets.
        uint32_t type = 99;
        if (proxy) (void)proxy->GetProxyType(&type);
        return Log("SetProxy " + std::to_string(mask) +
                   (proxy ? " type " + std::to_string(type) : " none"));
    }
    HRESULT GetProxy(uint32_t, IProxyInfo**) override { return Log("GetProxy"); }

    CallLog log;
    // While this is set there is a ring: the downloader holds the sink, the sink holds the
    // script's value, and the value holds the downloader. It has to be cleared by hand for the
    // objects to go.
    os::ComPtr<IMagnetDownloadCallback> callback;

protected:
    ~CDoubleMagnet() = default;

private:
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return S_OK;
    }
};

// A BitTorrent helper whose parser of "bad.torrent" comes back with E_FAIL.
class CDoubleBtHelper : public IBtDownloadHelper, CLive {
public:
    using Interfaces = os::InterfaceMap<IBtDownloadHelper>;
    HRESULT CreateSeedFileParser(const char16_t* path, IBtSeedFileParser** ppParser) override {
        os::ComPtr<CDoubleParser> parser = os::ComObject<CDoubleParser>::Create();
        // The path picks the case: "good.torrent" succeeds throughout, "bad.torrent" fails here
        // although a parser is handed out, and another name gives a working parser whose GetResult
        // fails.
        parser->resultCode = std::u16string(path) == u"good.torrent" ? S_OK : E_FAIL;
        *ppParser = parser.Detach();
        return std::u16string(path) == u"bad.torrent" ? E_FAIL : S_OK;
    }
    HRESULT SetConfigurationFilePath(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetConfigurationFilePath(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT CreateTaskImporter(const char16_t*, const char16_t*, IBtTaskImporter**) override {
        return E_NOTIMPL;
    }
    HRESULT SetScheduledSeedingPeriod(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetScheduledSeedingPeriod(uint32_t*) override { return E_NOTIMPL; }
    // S_FALSE is 1 and counts as a success to SUCCEEDED, yet the test expects that code alone,
    // with no id after it.
    HRESULT ParseMagnetUrl(const char16_t*, uint8_t*) override { return S_FALSE; }
    HRESULT SetMagnetDownloadSavePath(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetMagnetDownloadSavePath(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT CreateMagnetDownloader(const char16_t*, const char16_t*,
                                   IBtMagnetDownloader** ppDownloader) override {
        // The helper keeps one reference for the test to reach the downloader, and the caller gets
        // a second one of its own through Detach.
        magnet = os::ComObject<CDoubleMagnet>::Create();
        *ppDownloader = os::ComPtr<IBtMagnetDownloader>(magnet.Get()).Detach();
        return S_OK;
    }

    os::ComPtr<CDoubleMagnet> magnet;

protected:
    ~CDoubleBtHelper() = default;
};

// A P2SP helper that writes a URL from the scheme and host of the information.
class CDoubleP2spHelper : public IP2spDownloadHelper, public IUrlParser, CLive {
public:
    using Interfaces = os::InterfaceMap<IP2spDownloadHelper, IUrlParser>;
    HRESULT CreateUrlInfoSetting(IUrlInfo** ppInfo) override {
        return CUrlInfo::CreateFromRecord(nullptr, ppInfo);
    }
    HRESULT ParseUrl(const char16_t*, IUrlInfo**) override { return E_NOTIMPL; }
    HRESULT MakeUrl(IUrlInfo* info, os::BSTR* pText) override {
        os::BSTR scheme = nullptr;
        os::BSTR host = nullptr;
        (void)info->GetSchema(&scheme);
        (void)info->GetHostName(&host);
        const std::u16string url =
            std::u16string(scheme ? scheme : u"") + u"://" + (host ? host : u"") + u"/";
        // The getters hand over ownership of their strings, so they are freed here once url has
        // copied them; SysFreeString accepts null.
        os::SysFreeString(scheme);
        os::SysFreeString(host);
        return os::CopyToBstrOut(url.c_str(), pText);
    }
    HRESULT IsSchemaSupported(const char16_t*) override { return E_NOTIMPL; }
    HRESULT ParseFileNameFromUrlPath(const char16_t*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT CreateTaskImporter(const char16_t*, IP2spTaskImporter**) override { return E_NOTIMPL; }
    HRESULT ParseUrl(const char16_t*, uint32_t, IUrlInfo**) override { return E_NOTIMPL; }
    HRESULT ParseFileNameFromUrlPathEx(const char16_t*, uint32_t, os::BSTR*) override {
        return E_NOTIMPL;
    }

protected:
    ~CDoubleP2spHelper() = default;
};

class FamilyScriptMethodsTest : public testing::TaskScriptFixture {
protected:
    // The base set-up comes first, since SetPlain needs the script state to put "bt" into.
    void SetUp() override {
        TaskScriptFixture::SetUp();
        btHelper = os::ComObject<CDoubleBtHelper>::Create();
        SetPlain("bt", kBtDownloadHelperScriptClassName,
                 static_cast<IBtDownloadHelper*>(btHelper.Get()));
    }
    void TearDown() override {
        // Breaks the ring through the sink, in case a test ended early with the callback still
        // set.
        if (btHelper->magnet) btHelper->magnet->callback = nullptr;
        btHelper = nullptr;
        TaskScriptFixture::TearDown();
        // Counted only after the base tear-down, because until then the script's "bt" global still
        // holds the helper.
        EXPECT_EQ(g_live, 0);
    }
    os::ComPtr<CDoubleBtHelper> btHelper;
};

// A downloader lives until DeleteSelf, which lets go of it and leaves the value
// empty: every later call, a second DeleteSelf included, answers no values.
// Its reports push the very value the script holds, so no value of it is left
// that nothing would collect.
TEST_F(FamilyScriptMethodsTest, ADeletedMagnetDownloaderAnswersNothing) {
    // The handler is a table with a Changed entry only, matched to event 1 by name. The single "0"
    // is the code of DownloadAsync.
    EXPECT_EQ(Run("_, d = bt:CreateMagnetDownloader('magnet:?xt=1', '')\n"
                  "return d:DownloadAsync({Changed = function(s, v) seen = tostring(s == d) .. v "
                  "end}, 5)"),
              "0");
    // An assertion rather than an expectation, because the next statement goes through this
    // pointer.
    ASSERT_TRUE(btHelper->magnet->callback);
    (void)btHelper->magnet->callback->StatusChanged(btHelper->magnet.Get(), 7);
    EXPECT_EQ(Run("return seen"), "true7");
    // Lets go of the sink and with it the sink's hold on the script value.
    btHelper->magnet->callback = nullptr;
    EXPECT_EQ(Run("return d:GetStatus()"), "0,1");
    Collect();
    // A collection frees neither: the helper is held by the fixture and by "bt", the downloader by
    // the helper and by d.
    EXPECT_EQ(g_live, 2) << "the helper and its downloader";

    // Drops the helper's reference, so that d holds the last one and the count shows whether
    // DeleteSelf releases it.
    btHelper->magnet = nullptr;
    EXPECT_EQ(Run("d:DeleteSelf() return 1"), "1");
    EXPECT_EQ(g_live, 1);
    // select('#', ...) counts the values of a call, so a sum of 0 means that each of the five
    // calls returned none, not even nil.
    EXPECT_EQ(Run("d:DeleteSelf() local n = select('#', d:GetStatus()) + select('#', d:Cancel()) + "
                  "select('#', d:SetProxy(1, nil)) + select('#', d:DownloadAsync(nil, 0)) + "
                  "select('#', d:GetFileName()) return n"),
              "0");
    EXPECT_TRUE(errors.empty());
}

// SetProxy takes a ProxyInfo or ProxyInfoSetting value, or anything that is not
// a userdata for none; any other userdata is refused and never read.
TEST_F(FamilyScriptMethodsTest, SetProxyTakesProxyValuesOnly) {
    CProxyInfo* proxy = nullptr;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, &proxy), S_OK);
    ASSERT_EQ(proxy->SetProxyType(2), S_OK);
    SetPlain("proxy", kProxyInfoScriptClassName, static_cast<IProxyInfo*>(proxy));
    // The same object under the second class name, so the two accepting cases differ in class
    // alone. The next statement gives up the reference the creation returned, leaving the object
    // to the script's values.
    SetPlain("setting", kProxyInfoSettingScriptClassName, static_cast<IProxyInfo*>(proxy));
    (void)os::ComPtr<CProxyInfo>::Adopt(proxy);
    ASSERT_EQ(Run("_, d = bt:CreateMagnetDownloader('magnet:?xt=1', '') return _"), "0");
    // -2147024809 is E_INVALIDARG (0x80070057) as a signed 32-bit number. The refused cases cover
    // two values of other script classes and a userdata of Lua's own io library.
    struct Case {
        const char* argument;
        const char* answer;
        const char* call;  // what the downloader heard, "" for nothing
    } cases[] = {
        {"proxy", "0", "SetProxy 3 type 2"},
        {"setting", "0", "SetProxy 3 type 2"},
        {"nil", "0", "SetProxy 3 none"},
        {"42", "0", "SetProxy 3 none"},
        {"{}", "0", "SetProxy 3 none"},
        {"bt", "-2147024809", ""},
        {"d", "-2147024809", ""},
        {"io.stdout", "-2147024809", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // The log is emptied for each case, so a refused argument must leave it empty and an
        // accepted one must leave exactly one entry.
        btHelper->magnet->log.clear();
        EXPECT_EQ(Run(std::string("return d:SetProxy(3, ") + c.argument + ")"), c.answer);
        EXPECT_EQ(btHelper->magnet->log, *c.call ? CallLog{c.call} : CallLog{});
    }
    // No collection would free the downloader, so without this call d would go on holding it.
    EXPECT_EQ(Run("d:DeleteSelf() return 1"), "1");
}

// An object handed back with a failure is not pushed, and let go of.
TEST_F(FamilyScriptMethodsTest, ObjectsHandedBackWithAFailureAreReleased) {
    // -2147467259 is E_FAIL (0x80004005). The code stands alone here, although the double did hand
    // out a parser.
    EXPECT_EQ(Run("return bt:CreateSeedFileParser('bad.torrent')"), "-2147467259");
    // Checked without a collection: the unwanted parser has to be gone as soon as the method
    // returns, since no script value holds it.
    EXPECT_EQ(g_live, 1);
    EXPECT_EQ(Run("local _, p = bt:CreateSeedFileParser('other.torrent') return p:GetResult()"),
              "-2147467259");
    // Here the parser was pushed and p still holds it as garbage, so a collection is needed before
    // the count can fall to the helper alone.
    Collect();
    EXPECT_EQ(g_live, 1);
    // A parse heard through its handler, then its result, the info hash in upper case.
    EXPECT_EQ(
        Run("local _, p = bt:CreateSeedFileParser('good.torrent')\n"
            "p:ParseAsync(function(s, code, cookie) log(tostring(s == nil), code, cookie) end, 9)\n"
            "local code, info = p:GetResult()\n"
            "return code, info:GetInfoId()"),
        "0,0,A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3");
    // The source was not nil, the code was 0 and the cookie 9 came back unchanged.
    EXPECT_EQ(lines, std::vector<std::string>{"false 0 9"});
    EXPECT_EQ(Run("return bt:ParseMagnetUrl('http://not/a/magnet')"), "1");
}

// UrlInfo's methods serve UrlInfoSetting values and nothing else; MakeUrl
// takes exactly a UrlInfo, which a setting gives through GetBasedObject.
TEST_F(FamilyScriptMethodsTest, UrlInformationAndItsWritableForm) {
    os::ComPtr<CDoubleP2spHelper> helper = os::ComObject<CDoubleP2spHelper>::Create();
    SetPlain("p2sp", kP2spDownloadHelperScriptClassName,
             static_cast<IP2spDownloadHelper*>(helper.Get()));
    // Lua evaluates the list from left to right, so the setters run before the getters, and it
    // cuts every call but the last to one value. The three setters give 0,0,0, select(2, ...)
    // gives the scheme without its code, and GetPort at the end gives both its code and 8080.
    EXPECT_EQ(Run("_, s = p2sp:CreateUrlInfoSetting()\n"
                  "return s:SetSchema('http'), s:SetHostName('127.0.0.1'), s:SetPort(8080), "
                  "select(2, s:GetSchema()), s:GetPort()"),
              "0,0,0,http,0,8080");
    EXPECT_EQ(Run("return p2sp:MakeUrl(s:GetBasedObject())"), "0,http://127.0.0.1/");
    EXPECT_EQ(Run("return p2sp:MakeUrl(s)"), "error");
    // One above the largest port, 65535. It raises an argument error and so returns no code.
    EXPECT_EQ(Run("return s:SetPort(65536)"), "error");
    // A UrlInfo method given another value answers nothing.
    EXPECT_EQ(Run("return select('#', s.GetSchema(p2sp)), s.GetSchema(s)"), "0,0,http");
    // Both are globals and stay reachable, so the collection below can take their values only once
    // the names are set to nil.
    lua_pushnil(L);
    lua_setglobal(L, "s");
    lua_pushnil(L);
    lua_setglobal(L, "p2sp");
    Collect();
}

}  // namespace
}  // namespace ZkTorvane
