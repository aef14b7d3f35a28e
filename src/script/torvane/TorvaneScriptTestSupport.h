// Test fixtures of the global object's methods: a kernel double that logs
// every operation with its arguments as one line ("Name a b c") and answers
// `answer`, handing out fixed out values and real proxy objects, and a script
// fixture over it with the classes its objects are pushed under. Interface
// thread.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "foundation/links/ProxyInfo.h"
#include "kernel/batch/BatchCallbackTracker.h"
#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"
#include "script/ScriptTestSupport.h"
#include "script/files/BatchScriptMethods.h"
#include "script/files/FileScriptMethods.h"
#include "script/files/ProxyScriptMethods.h"
#include "script/runtime/HexKeyText.h"
#include "script/runtime/ScriptClassNames.h"

namespace ZkTorvane::testing {

// Gives null when the object cannot be created; callers that go on to Detach then hand out a null
// pointer.
inline os::ComPtr<IProxyInfo> MakeProxy(uint32_t type, const char16_t* server, uint16_t port) {
    CProxyInfo* made = nullptr;
    if (FAILED(CProxyInfo::CreateFromProxyRecord(nullptr, &made))) return nullptr;
    auto proxy = os::ComPtr<IProxyInfo>::Adopt(made);
    (void)made->SetProxyType(type);
    (void)made->SetServer(server);
    (void)made->SetPort(port);
    return proxy;
}

// Only a null pointer is logged as "null". Empty text adds nothing, so an empty argument in the
// middle of an entry shows as two spaces in a row.
inline std::string Text(const char16_t* text) { return text ? os::ToUtf8(text) : "null"; }
// Reads 20 bytes from id whatever the caller has, so a non-null id must point to at least that
// many.
inline std::string Hex(const uint8_t* id) { return id ? EncodeHexKey(id, 20) : "null"; }
// Two texts a and b give "[a,b]". A count of 0 gives "[]" without reading texts, which may then be
// null.
inline std::string List(const char16_t* const* texts, uint32_t count) {
    std::string line = "[";
    for (uint32_t i = 0; i < count; ++i) line += (i ? "," : "") + Text(texts[i]);
    return line + "]";
}

// Setters go through Log, simple getters through Give and requests through Keep; all three end in
// `answer`. The fixed out values are written whatever `answer` is, so a test can set a failure and
// see whether the script method still pushes them.
class CKernelDouble : public CRecordingKernel {
public:
    // The settings and the queries.
    HRESULT SetProductVersion(const char16_t* text) override {
        // Text is joined into the entry here because the extra values of Log go through
        // std::to_string, which takes numbers only.
        return Log("SetProductVersion " + Text(text));
    }
    HRESULT GetProductVersion(os::BSTR* p) override { return Give(p, "GetProductVersion", u"9.1"); }
    HRESULT SetProductFlag(uint32_t v) override { return Log("SetProductFlag", v); }
    // The u suffix is needed: Give deduces T from both the pointer and the value, and a plain 7
    // would be an int against uint32_t.
    HRESULT GetProductFlag(uint32_t* p) override { return Give(p, "GetProductFlag", 7u); }
    HRESULT SetListenPort(uint16_t first, uint16_t second) override {
        return Log("SetListenPort", first, second);
    }
    HRESULT GetListenPort(uint16_t* pFirst, uint16_t* pSecond) override {
        *pFirst = 65535;
        *pSecond = 0;
        // The out ports are the two ends of the uint16_t range, 65535 and 0. Only inputs are
        // logged, so the entry is the bare name.
        return Log("GetListenPort");
    }
    HRESULT GetDefaultListenPort(uint16_t* pFirst, uint16_t* pSecond) override {
        *pFirst = 1;
        *pSecond = 2;
        return Log("GetDefaultListenPort");
    }
    // std::to_string has no overload for bool, so the flag is promoted to int and logged as 1 or
    // 0.
    HRESULT EnableDht(bool on) override { return Log("EnableDht", on); }
    HRESULT IsDhtEnabled() override { return Log("IsDhtEnabled"); }
    // The largest uint32_t: a method that pushed it as a signed 32-bit number would show -1 and
    // not 4294967295.
    HRESULT GetDhtStatus(uint32_t* p) override { return Give(p, "GetDhtStatus", 0xFFFFFFFFu); }
    HRESULT GetDownloadSpeedLimit(uint32_t* p) override {
        return Give(p, "GetDownloadSpeedLimit", 1024u);
    }
    // Returns what the last SetUserInfo stored, so a test can send values through one script
    // method and read them back through the other. Both are empty until then.
    HRESULT GetUserInfo(os::BSTR* pName, os::BSTR* pId) override {
        (void)os::CopyToBstrOut(user, pName);
        (void)os::CopyToBstrOut(userId, pId);
        return Log("GetUserInfo");
    }
    HRESULT SetUserInfo(const char16_t* name, const char16_t* id,
                        const char16_t* password) override {
        // Stored before `answer` is looked at, so a call told to fail changes the values as well.
        // Name and id are copied into strings and must not be null; the password is only logged.
        user = name;
        userId = id;
        return Log("SetUserInfo " + Text(name) + " " + Text(id) + " " + Text(password));
    }
    HRESULT GetPeerId(uint8_t* p) override {
        // Copies exactly 16 characters without a terminating zero, so p must have room for 16
        // bytes and the reader must know the length.
        std::memcpy(p, "0123456789ABCDEF", 16);
        return Log("GetPeerId");
    }
    HRESULT GetGlobalDownloadSpeed(int32_t group, uint32_t* p) override {
        *p = 5;
        return Log("GetGlobalDownloadSpeed", group);
    }
    HRESULT SetStartedTaskLimitEx(uint32_t limit, uint32_t queue) override {
        return Log("SetStartedTaskLimitEx", limit, queue);
    }
    HRESULT GetStartedTaskLimitEx(uint32_t* p, uint32_t queue) override {
        *p = 3;
        // The limit of 3 goes out through p, and only the queue is logged, which shows that it
        // arrived as the second argument.
        return Log("GetStartedTaskLimitEx", queue);
    }
    HRESULT GetTotalDataFlowRate(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d) override {
        *a = 1;
        *b = 1ull << 63;
        *c = UINT64_MAX;
        *d = 0;
        // Four different values reveal a swapped order. 2^63 is too large for int64_t but exact as
        // a double, while UINT64_MAX, 2^64 - 1, rounds up to 2^64 when converted to a double.
        return Log("GetTotalDataFlowRate");
    }
    HRESULT GetEpProcessId(uint32_t* p) override { return Give(p, "GetEpProcessId", 0xFFFFFFFEu); }
    HRESULT ForbidPipe(uint32_t kind, uint32_t sub, bool forbid) override {
        return Log("ForbidPipe", kind, sub, forbid);
    }
    HRESULT SetApplicationSpeedLimit(uint32_t kind, uint32_t down, uint32_t up, bool critical,
                                     uint32_t seconds, uint32_t* pCookie) override {
        *pCookie = 77;
        return Log("SetApplicationSpeedLimit", kind, down, up, critical, seconds);
    }
    HRESULT GetCurrentApplicationSpeedLimit(uint32_t* a, uint32_t* b, uint32_t* c, bool* d,
                                            uint32_t* e) override {
        *a = 1, *b = 2, *c = 3, *d = true, *e = 5;
        // Each number is its own position, 1, 2, 3 and 5, with the bool in fourth place, so two
        // results pushed in the wrong order are noticed.
        return Log("GetCurrentApplicationSpeedLimit");
    }
    HRESULT GetFlowRateForTime(uint32_t kind, uint32_t offset, uint32_t mode, uint64_t* pBytes,
                               uint32_t* pTick) override {
        *pBytes = 9;
        *pTick = 10;
        return Log("GetFlowRateForTime", kind, offset, mode);
    }
    // The feature number chooses the type of the answer: 1 gives a string, 2 a boolean, and any
    // other number the integer 4. One method thus exercises three kinds of VARIANT.
    HRESULT GetUrlFeature(const char16_t* url, uint32_t feature, os::VARIANT* pValue) override {
        if (feature == 1) {
            pValue->vt = os::VT_BSTR;
            // The string is allocated here and belongs to the VARIANT, so the caller has to clear
            // it.
            pValue->bstrVal = os::SysAllocString(u"text");
        } else if (feature == 2) {
            pValue->vt = os::VT_BOOL;
            // VARIANT_TRUE is -1, not 1, so a method that pushed boolVal as a number would be
            // noticed.
            pValue->boolVal = os::VARIANT_TRUE;
        } else {
            pValue->vt = os::VT_I4;
            pValue->lVal = 4;
        }
        return Log("GetUrlFeature " + Text(url), feature);
    }
    HRESULT IsAccelerateForInvalidOriginDisabled() override {
        return Log("IsAccelerateForInvalidOriginDisabled");
    }
    HRESULT EnableProcessProtect(uint32_t kind, bool on) override {
        return Log("EnableProcessProtect", kind, on);
    }
    HRESULT EnableDcdn(uint32_t on) override { return Log("EnableDcdn", on); }
    HRESULT IsValdrunPrivateUrl(const char16_t* url) override {
        return Log("IsValdrunPrivateUrl " + Text(url));
    }
    HRESULT GetProtectedProcessStatus(uint32_t index, os::BSTR* pName, uint32_t* pValue) override {
        // Only index 0 has a name. For other indexes *pName is left as the caller set it, so the
        // caller must have made it null beforehand. The first character lies outside ASCII and
        // takes three bytes in UTF-8.
        if (index == 0) (void)os::CopyToBstrOut(u"\u4E2D.exe", pName);
        *pValue = 3;
        return Log("GetProtectedProcessStatus", index);
    }
    HRESULT GetLocalPeerInfo(uint8_t* pPeerId, os::BSTR* pAddress, uint16_t* p3, uint16_t* p4,
                             uint32_t* p5, uint32_t* p6, uint32_t* p7) override {
        // Writes 16 bytes with no terminator. The numbers that follow equal their parameter's
        // position, 3 to 7, which shows up any mix-up among the five.
        std::memcpy(pPeerId, "PEERPEERPEERPEER", 16);
        (void)os::CopyToBstrOut(u"\u4E2D", pAddress);
        *p3 = 3, *p4 = 4, *p5 = 5, *p6 = 6, *p7 = 7;
        return Log("GetLocalPeerInfo");
    }
    // Ids and lists.
    HRESULT SaveFileInfoToCidStore(const char16_t* path, uint64_t size, const uint8_t* cid,
                                   const uint8_t* gcid, uint32_t flag) override {
        return Log("SaveFileInfoToCidStore " + Text(path) + " " + std::to_string(size) + " " +
                   Hex(cid) + " " + Hex(gcid) + " " + std::to_string(flag));
    }
    HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t* cid) override {
        return Log("DeleteFileInfoFromCidStoreByCid " + Hex(cid));
    }
    HRESULT DeleteDcdnTask(const uint8_t* id) override { return Log("DeleteDcdnTask " + Hex(id)); }
    HRESULT AddDcdnTask(const uint8_t* cid, const uint8_t* gcid, uint64_t size, uint32_t flag,
                        const char16_t* const* first, uint32_t firstCount,
                        const char16_t* const* second, uint32_t secondCount) override {
        // Built by hand because lists follow the numbers, while Log can add numbers only at the
        // end. Example of the tail with size 5, flag 1, one text a and an empty second list: "5 1
        // [a] []".
        return Log("AddDcdnTask " + Hex(cid) + " " + Hex(gcid) + " " + std::to_string(size) + " " +
                   std::to_string(flag) + " " + List(first, firstCount) + " " +
                   List(second, secondCount));
    }
    HRESULT CreateFileExistenceChecker(const char16_t* const* paths, uint32_t count,
                                       const char16_t* folder, IFileExistenceChecker**) override {
        // The out pointer is not written, so even a successful answer comes without a checker
        // object.
        return Log("CreateFileExistenceChecker " + List(paths, count) + " " + Text(folder));
    }
    // Requests: the callback is kept for the test to complete.
    HRESULT RequestDefaultListenPortAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Keep("RequestDefaultListenPortAsync", callback, cookie);
    }
    HRESULT RequestUploadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                        uint32_t cookie) override {
        // std::to_string prints the uint8_t as a number, so 65 is logged as 65 and not as the
        // letter A.
        return Keep("RequestUploadDataBytesAsync " + std::to_string(flag), callback, cookie);
    }
    HRESULT SetDcdnQuotaAsync(const char16_t* text, uint64_t quota, uint32_t value,
                              os::IUnknown* callback, uint32_t cookie) override {
        // The callback and cookie come last in the entry, because Keep appends them after
        // everything joined here.
        return Keep("SetDcdnQuotaAsync " + Text(text) + " " + std::to_string(quota) + " " +
                        std::to_string(value),
                    callback, cookie);
    }
    HRESULT RequestLocalPeerInfoAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Keep("RequestLocalPeerInfoAsync", callback, cookie);
    }
    // A real batch callback tracker, and the batch operator tests give.
    HRESULT CreateBatchCallbackTracker(IBatchCallbackTracker** pp) override {
        CBatchCallbackTracker* made = nullptr;
        const HRESULT hr = CBatchCallbackTracker::Create(nullptr, &made);
        *pp = made;
        // If the tracker itself cannot be made, that error goes back and nothing is logged.
        // Otherwise `answer` decides, and a failing `answer` still leaves the tracker in *pp.
        return FAILED(hr) ? hr : Log("CreateBatchCallbackTracker");
    }
    HRESULT CreateBatchFileAsyncOperator(uint32_t kind, IBatchFileAsyncOperator** pp) override {
        // The temporary takes a reference of its own and Detach passes that one to the caller, so
        // the member stays valid for further calls. With no operator set, *pp is not written.
        if (batchOperator) *pp = os::ComPtr<IBatchFileAsyncOperator>(batchOperator).Detach();
        return Log("CreateBatchFileAsyncOperator", kind);
    }
    // Proxies: real proxy objects.
    HRESULT CreateProxyInfoSetting(IProxyInfo** pp) override {
        *pp = MakeProxy(0, u"", 0).Detach();
        return Log("CreateProxyInfoSetting");
    }
    HRESULT SetHubProxy(IProxyInfo* proxy) override {
        // A null proxy is accepted and clears the stored one, after which GetHubProxy hands out
        // nothing.
        hub = os::ComPtr<IProxyInfo>(proxy);
        return Log(proxy ? "SetHubProxy proxy" : "SetHubProxy null");
    }
    HRESULT GetHubProxy(IProxyInfo** pp) override {
        // Without a stored proxy *pp is not written and `answer` is still returned, so success
        // with no object is a case the script method meets here.
        if (hub) *pp = os::ComPtr<IProxyInfo>(hub).Detach();
        return Log("GetHubProxy");
    }
    // The middle out pointer is never written. The https proxy is given on each call and the http
    // one only with ieBoth set, so by default the caller sees a gap before the last result.
    HRESULT ReadIeProxy(IProxyInfo** ppHttp, IProxyInfo**, IProxyInfo** ppHttps) override {
        *ppHttps = MakeProxy(2, u"https.proxy", 443).Detach();
        if (ieBoth) *ppHttp = MakeProxy(2, u"http.proxy", 80).Detach();
        return Log("ReadIeProxy");
    }
    HRESULT CreateProxyVerifier(IProxyInfo* proxy, IProxyVerifier**) override {
        os::BSTR server = nullptr;
        (void)proxy->GetServer(&server);
        // The line is made before the string is freed, since Text reads from it. The proxy is used
        // without a check, so it must not be null.
        const std::string line = "CreateProxyVerifier " + Text(server);
        os::SysFreeString(server);
        return Log(line);
    }

    os::ComPtr<IProxyInfo> hub;
    os::ComPtr<IBatchFileAsyncOperator> batchOperator;
    bool ieBoth = false;
    std::u16string user = u"";
    std::u16string userId = u"";
    // The callback of the latest request, replaced by each new one and null when the request had
    // none. A test completes it to play the kernel's reply.
    os::ComPtr<os::IUnknown> callback;

protected:
    // Protected, so the double cannot be deleted directly or made as a local variable; the fixture
    // creates it through os::ComObject and holds it by reference.
    ~CKernelDouble() = default;

private:
    // Each value is appended after a space: Log("ForbidPipe", 1u, 2u, true) records "ForbidPipe 1
    // 2 1". The name `answer` is read at the time of the call, so a test can change it between
    // calls.
    template <class... Values>
    HRESULT Log(std::string entry, Values... values) {
        ((entry += " " + std::to_string(values)), ...);
        log.push_back(std::move(entry));
        return answer;
    }
    template <class T>
    HRESULT Give(T* p, const char* name, T value) {
        *p = value;
        return Log(name);
    }
    // A BSTR needs an allocated copy that the caller later frees; the plain assignment in the
    // template above would not make one.
    HRESULT Give(os::BSTR* p, const char* name, const char16_t* text) {
        (void)os::CopyToBstrOut(text, p);
        return Log(name);
    }
    // The entry tells only whether there was a callback, not which: "RequestUploadDataBytesAsync 1
    // sink #7" with one, "... null #0" without one and with cookie 0.
    HRESULT Keep(std::string entry, os::IUnknown* sink, uint32_t cookie) {
        callback = os::ComPtr<os::IUnknown>(sink);
        return Log(entry + (sink ? " sink #" : " null #") + std::to_string(cookie));
    }
};

// ScriptFixture over a kernel double, with the classes of the files and
// proxies registered.
class TorvaneScriptFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Without the macro, a fatal failure inside RegisterClasses would end only that function,
        // and the set-up would go on with classes missing.
        ASSERT_NO_FATAL_FAILURE(RegisterClasses({
            {kProxyInfoScriptClassName, kProxyInfoScriptMethods},
            {kProxyInfoSettingScriptClassName, kProxyInfoSettingScriptMethods,
             kProxyInfoScriptClassName},
            {kProxyVerifierScriptClassName, kProxyVerifierScriptMethods},
            {kBatchCallbackTrackerScriptClassName, kBatchCallbackTrackerScriptMethods},
            {kBatchFileAsyncOperatorScriptClassName, kBatchFileAsyncOperatorScriptMethods},
            {kFileExistenceCheckerScriptClassName, kFileExistenceCheckerScriptMethods},
            {kStorageTransactionScriptClassName, kStorageTransactionScriptMethods},
        }));
        doubleKernel = os::ComObject<CKernelDouble>::Create();
        // Replaces any holder the base fixture made, so the global has to be pushed again below;
        // otherwise scripts would still refer to the old one.
        holder = std::make_unique<CTorvaneScriptHolder>();
        (void)static_cast<ITorvane*>(doubleKernel.Get())
            ->QueryInterface(ITorvane::kIid, holder->KernelOut());
        PushHolder(holder.get());
    }
    void TearDown() override {
        // What the double keeps is dropped first. A kept callback or operator may refer to the Lua
        // state, so it has to go while that state still exists.
        doubleKernel->callback = nullptr;
        doubleKernel->hub = nullptr;
        doubleKernel->batchOperator = nullptr;
        holder.reset();
        // A full collection runs the finalizers of script objects that are no longer reachable
        // now, before the base fixture's TearDown and while the double is still alive.
        lua_gc(L, LUA_GCCOLLECT, 0);
        ScriptFixture::TearDown();
        // Released last, so that objects let go during the steps above can still call the kernel.
        doubleKernel = nullptr;
    }
    // The double's log since the last call, cleared.
    std::vector<std::string> TakeLog() { return std::exchange(doubleKernel->log, {}); }

    // Kept under its concrete type so that tests can reach hub, ieBoth, batchOperator and
    // callback, which the holder's ITorvane pointer does not offer.
    os::ComPtr<CKernelDouble> doubleKernel;
};

}  // namespace ZkTorvane::testing
