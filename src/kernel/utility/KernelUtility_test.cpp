/*
 * Drives CKernelUtility against a scriptable engine, a command host with a real message window and
 * a scriptable peer identity library. The fixture loads and initialises the engine and the command
 * host before each test and resets the engine afterwards. Most tests walk a table of inputs and
 * expected answers, then try the null and already set pointers that must be refused. Out values
 * start at something no case expects, such as 7, 9 or '#', which shows whether a call wrote them
 * or left them alone. Where the engine is involved, its record of calls is compared as text.
 */
#include "kernel/utility/KernelUtility.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/PathUtil.h"
#include "foundation/crypto/PeerIdReader.h"
#include "foundation/links/PrivateLink.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "peer_ident.h"
#include "platform/ModuleHandle.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/StorageTransaction.h"
#include "storage/schema/TableVersionRegistry.h"
#include "task/file/FileExistenceCheckerInterfaces.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// The kernel's resources: the test's statement set and window.
class FakeResources : public ITorvaneResources {
public:
    // The host is borrowed and must outlive this object; the fixture ensures that by declaring
    // m_commandHost before m_resources.
    explicit FakeResources(zk::testing::CommandHost* host) : m_host(host) {}
    CMessageWindow* GetMessageWindow() override { return &m_host->window(); }
    CTableVersionRegistry* GetTableVersionRegistry() override { return &m_registry; }

private:
    zk::testing::CommandHost* m_host;
    // Owned here, so a storage transaction made over it must be gone before the fixture is.
    CTableVersionRegistry m_registry;
};

// Records the last result and the number of completions, so a test can pump messages until calls
// rises above 0 and then look at result.
class CheckCallback : public IFileExistenceCheckCallback {
public:
    using Interfaces = os::InterfaceMap<IFileExistenceCheckCallback>;
    HRESULT Complete(IFileExistenceChecker*, HRESULT result, uint32_t) override {
        // The parameter hides the member of the same name, so without this-> the line would assign
        // the parameter to itself.
        this->result = result;
        ++calls;
        return S_OK;
    }
    // Starts as a failure, so a completion that never came cannot pass for S_OK.
    HRESULT result = E_FAIL;
    int calls = 0;

protected:
    // Protected, so that holders let go through their references instead of deleting the object
    // directly.
    virtual ~CheckCallback() = default;
};

std::u16string Utf16(const std::string& text) { return os::FromUtf8(text); }

// The private link of a URL's UTF-8 bytes, as MakeValdrunPrivateUrl makes it.
std::u16string LinkOf(const std::u16string& url) {
    std::string link;
    // Uses the narrow link maker, whereas MakeValdrunPrivateUrl uses the wide one.
    zk::win32::MakePrivateLink(&link, os::ToUtf8(url).c_str());
    return Utf16(link);
}

// Member order matters: m_resources and m_utility take addresses inside m_commandHost, so it must
// be declared before them and is destroyed after them. m_utility is built before SetUp runs, with
// the executor's address taken ahead of Init. Its kernel is null, so transactions made here hold
// nothing and must be released before the fixture goes.
class KernelUtilityTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test meets an engine or a
    // command host that did not start.
    void SetUp() override {
        ASSERT_TRUE(m_engine.Load());
        ASSERT_TRUE(m_engine.ResetInitialised());
        ASSERT_TRUE(m_commandHost.Init());
    }
    // The answer is not checked, since EngineProcessIdOnlyWhenTheEngineHasOne resets the engine
    // itself and this is then a second reset.
    void TearDown() override { (void)m_engine.te_ctl_reset(); }

    std::string LastCall(const char* function) {
        // Zeroed, so that a function with no record gives an empty string. The record has to fit
        // in 512 bytes.
        char buffer[512] = {};
        m_engine.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    // The URL a link decodes to, with the answer; nullopt unless S_OK.
    std::optional<std::u16string> Parse(const std::u16string& link, int32_t* pCodePage) {
        os::BSTR url = nullptr;
        // The code page goes straight to the caller's variable, so it can be checked even when
        // nullopt is returned.
        const HRESULT hr = m_utility.ParseValdrunPrivateUrlEx(link.c_str(), &url, pCodePage);
        if (hr != S_OK) {
            EXPECT_EQ(url, nullptr);
            return std::nullopt;
        }
        // Copied before the BSTR is freed, since the caller receives the text by value.
        std::u16string text = os::BstrToString(url);
        os::SysFreeString(url);
        return text;
    }

    zk::testing::EngineControl m_engine;
    zk::testing::CommandHost m_commandHost;
    FakeResources m_resources{&m_commandHost};
    CKernelUtility m_utility{nullptr, &m_resources, &m_commandHost.executor()};
};

// In this table HTTP and FTP URLs are type 1, magnet links 2 and ed2k links 3. A private link
// takes the type of the URL inside it, so the same magnet link gives 2 both plain and wrapped.
TEST_F(KernelUtilityTest, TellsTheTaskTypeOfUrls) {
    const std::u16string http = u"http://host/file.bin";
    struct Case {
        std::u16string url;
        HRESULT result;
        uint32_t type;
    } cases[] = {
        {http, S_OK, 1},
        {u"FTP://host/a", S_OK, 1},
        {u"ed2k://|file|a.bin|10|0123456789ABCDEF0123456789ABCDEF|/", S_OK, 3},
        {u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", S_OK, 2},
        {LinkOf(http), S_OK, 1},
        {LinkOf(u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"), S_OK, 2},
        // Parsed, but a scheme the engine does not download.
        {u"gopher://host/a", E_FAIL, 0},
        {u"host/file.bin", E_FAIL, 0},
        {u"", E_FAIL, 0},
        {u"valdrun://", E_FAIL, 0},
        {u"valdrun://!!!", E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.url));
        // Starts at 7, so the zeros expected in the failing cases prove that the type is written
        // on failure too.
        uint32_t type = 7;
        EXPECT_EQ(m_utility.GetTaskTypeFromUrl(c.url.c_str(), &type), c.result);
        EXPECT_EQ(type, c.type);
    }
    uint32_t type = 0;
    EXPECT_EQ(m_utility.GetTaskTypeFromUrl(nullptr, &type), E_INVALIDARG);
    EXPECT_EQ(m_utility.GetTaskTypeFromUrl(http.c_str(), nullptr), E_INVALIDARG);
}

// The last extension decides, in any case. For ".vd" the one before it counts: "a.bt.vd" is 2,
// "a.EMULE.VD" is 3 and "a.mp4.vd" is 1. A ".cfg" is accepted only after ".vd", so "a.vd.cfg" is 1
// and "a.bt.cfg" fails. Only the file name is looked at: "/d.vd/a" fails because its ".vd" belongs
// to a folder, and "/d/vd" fails because it has no dot.
TEST_F(KernelUtilityTest, TellsTheTaskTypeOfImportingFiles) {
    struct Case {
        const char16_t* path;
        HRESULT result;
        uint32_t type;
    } cases[] = {
        {u"/d/a.bt.vd", S_OK, 2},    {u"/d/a.EMULE.VD", S_OK, 3}, {u"/d/a.mp4.vd", S_OK, 1},
        {u"a.vd", S_OK, 1},          {u"/d/a.vd.cfg", S_OK, 1},   {u"/d/a.CFG", E_FAIL, 0},
        {u"/d/a.bt.cfg", E_FAIL, 0}, {u"/d/a.bc!", S_OK, 2},      {u"/d/a.BC!", S_OK, 2},
        {u"/d/a.part", S_OK, 3},     {u"/d/a.Part", S_OK, 3},     {u"/d/a.txt", E_FAIL, 0},
        {u"/d/vd", E_FAIL, 0},       {u"/d.vd/a", E_FAIL, 0},     {u"", E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.path));
        uint32_t type = 7;
        EXPECT_EQ(m_utility.GetTaskTypeFromImportingFile(c.path, &type), c.result);
        EXPECT_EQ(type, c.type);
    }
    uint32_t type = 0;
    EXPECT_EQ(m_utility.GetTaskTypeFromImportingFile(nullptr, &type), E_INVALIDARG);
    EXPECT_EQ(m_utility.GetTaskTypeFromImportingFile(u"a.vd", nullptr), E_INVALIDARG);
}

TEST_F(KernelUtilityTest, PrivateLinkNeedsABodyAfterItsPrefix) {
    struct Case {
        const char16_t* text;
        HRESULT result;
    } cases[] = {
        {u"valdrun://", S_FALSE}, {u"VALDRUN://x", S_OK},           {u"valdrun:/x", S_FALSE},
        {u"", S_FALSE},           {u"http://valdrun://x", S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.text));
        EXPECT_EQ(m_utility.IsValdrunPrivateUrl(c.text), c.result);
    }
    EXPECT_EQ(m_utility.IsValdrunPrivateUrl(nullptr), E_INVALIDARG);
}

// A link keeps decoding to its URL however its padding or its end was written:
// unpadded, padded once, padded escaped, with trailing separators.
TEST_F(KernelUtilityTest, LinkDecodesWhateverItsPaddingAndEnd) {
    // 12 characters: the payload's last group is one byte, padded "==".
    const std::u16string url = u"http://h/abc";
    const std::u16string link = LinkOf(url);
    // The forms below are cut from this link, so they would be wrong if it did not end in exactly
    // these two characters.
    ASSERT_TRUE(link.ends_with(u"=="));
    const std::u16string bare = link.substr(0, link.size() - 2);
    const std::u16string body = bare.substr(10);
    const std::u16string forms[] = {
        link,        bare,         bare + u"=",  bare + u"%3D%3D", bare + u"%3d%3D",
        link + u"/", bare + u"//", bare + u"\\", bare + u"/\\/",   u"VALDRUN://" + body + u"==",
    };
    for (const std::u16string& form : forms) {
        SCOPED_TRACE(os::ToUtf8(form));
        int32_t codePage = 0;
        // Parse gives nullopt for any answer but S_OK, and nullopt never equals a URL, so this
        // line checks the result code as well.
        EXPECT_EQ(Parse(form, &codePage), url);
        EXPECT_EQ(codePage, 936);
        uint32_t type = 0;
        EXPECT_EQ(m_utility.GetTaskTypeFromUrl(form.c_str(), &type), S_OK);
        EXPECT_EQ(type, 1u);
    }
    // Text that decodes to nothing is S_FALSE and not an error, whether the body is missing, is
    // only padding, cannot be decoded, or the prefix is not there at all.
    for (const char16_t* nothing :
         {u"valdrun://", u"valdrun://==", u"valdrun://!!", u"http://h/a"}) {
        SCOPED_TRACE(os::ToUtf8(nothing));
        // Starts at 0, so the -1 expected below must have been written by the call.
        int32_t codePage = 0;
        os::BSTR out = nullptr;
        EXPECT_EQ(m_utility.ParseValdrunPrivateUrlEx(nothing, &out, &codePage), S_FALSE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(codePage, -1);
    }
    // Stays null through the four calls, so each is refused for its own null argument and not for
    // a string already set.
    os::BSTR out = nullptr;
    int32_t codePage = 0;
    EXPECT_EQ(m_utility.ParseValdrunPrivateUrlEx(nullptr, &out, &codePage), E_INVALIDARG);
    EXPECT_EQ(m_utility.ParseValdrunPrivateUrlEx(link.c_str(), nullptr, &codePage), E_INVALIDARG);
    EXPECT_EQ(m_utility.ParseValdrunPrivateUrlEx(link.c_str(), &out, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_utility.ParseValdrunPrivateUrl(nullptr, &out), E_INVALIDARG);
}

TEST_F(KernelUtilityTest, MadeLinksParseBackToTheirUrl) {
    // The code page depends on the URL's characters: the two plain ASCII URLs give 936, the one
    // with Chinese and accented characters gives 65001, which is UTF-8.
    struct Case {
        std::u16string url;
        int32_t codePage;
    } cases[] = {
        {u"http://host/a b.bin?x=1&y=ZZ", 936},
        {u"http://host/\u6587\u4EF6/\u00E9t\u00E9.zip", 65001},
        {u"ftp://h/ZZ", 936},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.url));
        // Must be null on entry, or MakeValdrunPrivateUrl refuses it. A fresh variable in each
        // round sees to that.
        os::BSTR link = nullptr;
        ASSERT_EQ(m_utility.MakeValdrunPrivateUrl(c.url.c_str(), &link), S_OK);
        EXPECT_EQ(m_utility.IsValdrunPrivateUrl(link), S_OK);
        os::BSTR back = nullptr;
        int32_t codePage = 0;
        EXPECT_EQ(m_utility.ParseValdrunPrivateUrlEx(link, &back, &codePage), S_OK);
        EXPECT_EQ(os::BstrToString(back), c.url);
        EXPECT_EQ(codePage, c.codePage);
        os::SysFreeString(back);
        // SysFreeString does not clear the pointer, and ParseValdrunPrivateUrl refuses one that is
        // set, so the second parse would fail without this.
        back = nullptr;
        EXPECT_EQ(m_utility.ParseValdrunPrivateUrl(link, &back), S_OK);
        EXPECT_EQ(os::BstrToString(back), c.url);
        os::SysFreeString(back);
        os::SysFreeString(link);
    }
    os::BSTR link = nullptr;
    EXPECT_EQ(m_utility.MakeValdrunPrivateUrl(u"", &link), S_FALSE);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(m_utility.MakeValdrunPrivateUrl(nullptr, &link), E_INVALIDARG);
    EXPECT_EQ(m_utility.MakeValdrunPrivateUrl(u"http://h/a", nullptr), E_INVALIDARG);
}

// The extension must be exactly ".zv" or ".zvod" in any case, with something before it, so ".zv"
// alone is false and ".zvodx" is too. A query is cut off first: "a.ZV?x=1" is true. Trailing
// spaces are ignored at the end of the URL but not before a query, so "a.ZVOD ?x" is false. A
// private link is judged by the URL inside it.
TEST_F(KernelUtilityTest, UrlFeatureTellsVideoOnDemandUrls) {
    struct Case {
        std::u16string url;
        bool vod;
    } cases[] = {
        {u"http://h/a.zvod", true},
        {u"http://h/a.ZV?x=1", true},
        {u"http://h/a.zvodx", false},
        {u"http://h/a.zvod?x=1", true},
        {u"http://h/a.zv   ", true},
        {u"http://h/a.ZVOD ?x", false},
        {u".zv", false},
        {u".zv?x", false},
        {u".zvod?x", false},
        {u"http://h/a.mp4", false},
        {LinkOf(u"http://h/b.zv"), true},
        {LinkOf(u"http://h/b.rm"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.url));
        os::VARIANT value;
        os::VariantInit(&value);
        ASSERT_EQ(m_utility.GetUrlFeature(c.url.c_str(), 0, &value), S_OK);
        EXPECT_EQ(value.vt, os::VT_BOOL);
        EXPECT_EQ(value.boolVal, c.vod ? os::VARIANT_TRUE : os::VARIANT_FALSE);
    }
    os::VARIANT value;
    os::VariantInit(&value);
    EXPECT_EQ(m_utility.GetUrlFeature(u"http://h/a.zv", 1, &value), E_INVALIDARG);
    // Still empty, so the refused feature number did not touch the caller's value.
    EXPECT_EQ(value.vt, os::VT_EMPTY);
    EXPECT_EQ(m_utility.GetUrlFeature(nullptr, 0, &value), E_INVALIDARG);
    EXPECT_EQ(m_utility.GetUrlFeature(u"http://h/a.zv", 0, nullptr), E_INVALIDARG);
}

TEST_F(KernelUtilityTest, ProxiesTakeTheSocksProxyWhereTheyNameNone) {
    // In the table type 0 is no proxy, 1 the SOCKS proxy and 2 a proxy named for the protocol. The
    // bare "h:8080" serves all three protocols, so the SOCKS entry beside it is not used; with an
    // empty list even the stand-by is none.
    struct Expected {
        uint32_t type;
        std::u16string server;
        uint16_t port;
    };
    struct Case {
        const char* list;
        std::array<Expected, 3> proxies;  // HTTP, FTP, HTTPS
    } cases[] = {
        {"http=h:80 socks=s:1080", {{{2, u"h", 80}, {1, u"s", 1080}, {1, u"s", 1080}}}},
        {"h:8080 socks=s:1080", {{{2, u"h", 8080}, {2, u"h", 8080}, {2, u"h", 8080}}}},
        {"", {{{0, u"", 0}, {0, u"", 0}, {0, u"", 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The callback supplies the list in place of the process's environment. It refers to c, so
        // the settings must not be used beyond this round of the loop.
        const zk::win32::ie_proxy_setting settings(
            [&]() -> std::optional<std::string> { return c.list; });
        std::array<os::ComPtr<IProxyInfo>, 3> proxies;
        ASSERT_EQ(
            m_utility.ReadIeProxy(settings, proxies[0].Put(), proxies[1].Put(), proxies[2].Put()),
            S_OK);
        for (size_t i = 0; i < proxies.size(); ++i) {
            // 9 is no expected type or port, so a getter that answered S_OK without writing would
            // show.
            uint32_t type = 9;
            uint16_t port = 9;
            os::BSTR server = nullptr;
            ASSERT_EQ(proxies[i]->GetProxyType(&type), S_OK);
            ASSERT_EQ(proxies[i]->GetPort(&port), S_OK);
            ASSERT_EQ(proxies[i]->GetServer(&server), S_OK);
            EXPECT_EQ(type, c.proxies[i].type) << i;
            EXPECT_EQ(port, c.proxies[i].port) << i;
            EXPECT_EQ(os::BstrToString(server), c.proxies[i].server) << i;
            os::SysFreeString(server);
        }
    }
    os::ComPtr<IProxyInfo> a, b;
    EXPECT_EQ(m_utility.ReadIeProxy(a.Put(), b.Put(), nullptr), E_INVALIDARG);
    // The third pointer is the null one, so this shows that the arguments are tested before any
    // proxy is handed out.
    EXPECT_EQ(a, nullptr);
}

TEST_F(KernelUtilityTest, PeerIdFillsAsManyBytesAsTheLibraryGives) {
    std::u16string folder;
    zk::win32::GetModuleFolder(&folder);
    // Held, so that the scripted answer outlives the reader's own load and free.
    os::ModuleHandle library(os::LoadLibrary(folder + zk::win32::kPeerIdentLibraryName));
    ASSERT_TRUE(library);
    // The control functions are looked up by name in the loaded library, so the script reaches the
    // same copy the reader calls. A missing one gives null and stops the test at the assertion
    // below.
    auto script =
        reinterpret_cast<peer_ident_ctl_script_fn>(library.GetProcAddress("peer_ident_ctl_script"));
    auto reset =
        reinterpret_cast<peer_ident_ctl_reset_fn>(library.GetProcAddress("peer_ident_ctl_reset"));
    ASSERT_TRUE(script && reset);
    // A 10-character id leaves the last six bytes as they were. An 18-character id is cut to 16,
    // and its 16th character, F, comes back as Q.
    struct Case {
        std::string id;
        std::string bytes;
    } cases[] = {
        {"0123456789", "0123456789######"},
        // The 16th character names the product value 0x800000.
        {"0123456789ABCDEFGH", "0123456789ABCDEQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        script(0, c.id.data(), uint32_t(c.id.size()), uint32_t(c.id.size()));
        std::string out(16, '#');
        EXPECT_EQ(m_utility.GetPeerId(reinterpret_cast<uint8_t*>(out.data())), S_OK);
        EXPECT_EQ(out, c.bytes);
    }
    // The script lives in the library and not in the engine, so TearDown would not clear it.
    reset();
    EXPECT_EQ(m_utility.GetPeerId(nullptr), E_INVALIDARG);
}

TEST_F(KernelUtilityTest, EngineProcessIdOnlyWhenTheEngineHasOne) {
    uint32_t id = 7;
    // A refused call leaves id at 7, unlike the task type methods, which write 0 on failure.
    EXPECT_EQ(m_utility.GetEpProcessId(&id), E_FAIL);  // none: -1
    EXPECT_EQ(id, 7u);
    const uint64_t value = 4242;
    // Scripts the engine's answer, so that 4242 must come back unchanged.
    m_engine.te_ctl_set_answer_values("get_ep_process_id", &value, 1);
    EXPECT_EQ(m_utility.GetEpProcessId(&id), S_OK);
    EXPECT_EQ(id, 4242u);
    // An engine not started refuses the call: its refusal is no process id.
    ASSERT_EQ(m_engine.te_ctl_reset(), 1);
    id = 7;
    EXPECT_EQ(m_utility.GetEpProcessId(&id), E_FAIL);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(m_utility.GetEpProcessId(nullptr), E_INVALIDARG);
}

// The recorded text shows a pointer as ptr or null followed by its length, while the path and its
// length appear as one quoted string. The last number of a delete is therefore the selector: 0
// with only the CID set, 1 with only the GCID, 2 with only the path.
TEST_F(KernelUtilityTest, ContentIdStoreCallsTheEngineWithOneKey) {
    uint8_t cid[20], gcid[20];
    std::fill(std::begin(cid), std::end(cid), 0xC1);
    std::fill(std::begin(gcid), std::end(gcid), 0x61);
    EXPECT_EQ(m_utility.SaveFileInfoToCidStore(u"/d/a.bin", 1234, cid, gcid, 5), S_OK);
    EXPECT_EQ(LastCall("write_to_cid_store_u"),
              "write_to_cid_store_u(ptr,20,ptr,20,1234,\"/d/a.bin\",5)");
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByCid(cid), S_OK);
    EXPECT_EQ(LastCall("delete_from_cid_store_u"), "delete_from_cid_store_u(ptr,20,null,0,null,0)");
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByGcid(gcid), S_OK);
    EXPECT_EQ(LastCall("delete_from_cid_store_u"), "delete_from_cid_store_u(null,0,ptr,20,null,1)");
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByPath(u"/d/a.bin"), S_OK);
    EXPECT_EQ(LastCall("delete_from_cid_store_u"),
              "delete_from_cid_store_u(null,0,null,0,\"/d/a.bin\",2)");

    // Makes the engine answer -1 to the next write, which must come back as E_FAIL.
    m_engine.te_ctl_push_result("write_to_cid_store_u", -1);
    EXPECT_EQ(m_utility.SaveFileInfoToCidStore(u"/d/a.bin", 1, cid, gcid, 0), E_FAIL);
    m_engine.te_ctl_push_result("delete_from_cid_store_u", -1);
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByPath(u"/d/a.bin"), E_FAIL);

    // Taken before the null arguments are tried. The same sum afterwards proves that none of those
    // calls reached the engine.
    const uint32_t calls = m_engine.te_ctl_call_count("write_to_cid_store_u") +
                           m_engine.te_ctl_call_count("delete_from_cid_store_u");
    EXPECT_EQ(m_utility.SaveFileInfoToCidStore(nullptr, 1, cid, gcid, 0), E_INVALIDARG);
    EXPECT_EQ(m_utility.SaveFileInfoToCidStore(u"/d/a", 1, nullptr, gcid, 0), E_INVALIDARG);
    EXPECT_EQ(m_utility.SaveFileInfoToCidStore(u"/d/a", 1, cid, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByCid(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByGcid(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_utility.DeleteFileInfoFromCidStoreByPath(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_engine.te_ctl_call_count("write_to_cid_store_u") +
                  m_engine.te_ctl_call_count("delete_from_cid_store_u"),
              calls);
}

TEST_F(KernelUtilityTest, FactoriesRefuseBadPointersAndMakeIdleObjects) {
    os::ComPtr<IStorageTransaction> transaction;
    ASSERT_EQ(m_utility.CreateStorageTransaction(transaction.Put()), S_OK);
    // S_FALSE means not begun: the new transaction is idle until its user starts it.
    EXPECT_EQ(transaction->IsBegun(), S_FALSE);
    EXPECT_EQ(m_utility.CreateStorageTransaction(transaction.Put()), S_OK);  // Put releases first
    // Borrowed from transaction without a reference of its own. The refusal must leave it alone,
    // since overwriting it would lose track of the object.
    IStorageTransaction* set = transaction.Get();
    EXPECT_EQ(m_utility.CreateStorageTransaction(&set), E_INVALIDARG);
    EXPECT_EQ(m_utility.CreateStorageTransaction(nullptr), E_INVALIDARG);

    const char16_t* paths[] = {u"/d/a"};
    os::ComPtr<IFileExistenceChecker> checker;
    EXPECT_EQ(m_utility.CreateFileExistenceChecker(nullptr, 1, nullptr, checker.Put()),
              E_INVALIDARG);
    EXPECT_EQ(m_utility.CreateFileExistenceChecker(paths, 0, nullptr, checker.Put()), E_INVALIDARG);
    // Paths are resolved against the folder, so a folder that is itself relative is refused when
    // the checker is made and not when it runs.
    EXPECT_EQ(m_utility.CreateFileExistenceChecker(paths, 1, u"relative", checker.Put()),
              E_INVALIDARG);
    EXPECT_EQ(m_utility.CreateFileExistenceChecker(paths, 1, nullptr, nullptr), E_INVALIDARG);
    // None of the refused calls handed out a checker.
    EXPECT_EQ(checker, nullptr);
}

// The checker runs on the kernel's executor, and one a caller keeps after the
// kernel's services went finds no executor rather than a dangling one.
TEST_F(KernelUtilityTest, FileExistenceCheckerRunsOnTheKernelsExecutorWhileItLives) {
    zk::testing::TempDir dir;
    ASSERT_TRUE(os::WriteFile(dir.File(u"here.bin"), "abc"));
    const char16_t* paths[] = {u"here.bin", u"gone.bin"};
    // Ends in a separator, so that the relative names in paths can follow it.
    const std::u16string folder = dir.path() + u"/";
    os::ComPtr<IFileExistenceChecker> checker;
    // A separate object instead of m_utility, so that it can be destroyed in mid-test while the
    // executor lives on.
    auto utility =
        std::make_unique<CKernelUtility>(nullptr, &m_resources, &m_commandHost.executor());
    ASSERT_EQ(utility->CreateFileExistenceChecker(paths, 2, folder.c_str(), checker.Put()), S_OK);
    os::ComPtr<CheckCallback> callback = os::ComObject<CheckCallback>::Create();
    ASSERT_EQ(checker->CheckAsync(callback.Get(), 1), S_OK);
    // The check finishes through the message loop, so the test has to pump until the callback is
    // called; the list is read only after that.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return callback->calls > 0; }));
    EXPECT_EQ(callback->result, S_OK);
    os::ComPtr<IFileInfoList> list;
    ASSERT_EQ(checker->GetExistingFileList(list.Put()), S_OK);
    uint32_t count = 0;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    // Two paths were asked for and only "here.bin" was written to the folder, so one is listed.
    EXPECT_EQ(count, 1u);

    // The destructor cuts the host that the checker still holds. The executor itself is alive, so
    // E_UNEXPECTED below comes from the cut tie alone.
    utility.reset();
    EXPECT_EQ(checker->CheckAsync(callback.Get(), 2), E_UNEXPECTED);
}

}  // namespace
}  // namespace ZkTorvane
