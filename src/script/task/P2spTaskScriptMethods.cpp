/*
 * Lets scripts drive a P2spTask value: its pre-download steps, URLs, ids and file name. The
 * methods defined here first query the interface they need from the holder in argument 1, then
 * convert the remaining arguments, make the call and push its result code as the first value. The
 * ComPtr from that query keeps the interface referenced until the method returns.
 */
#include <string>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/crypto/HashId20.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/TaskScriptMethods.h"

namespace ZkTorvane {

namespace {

// The family interface I of argument 1, which must be a P2spTask value; null
// (no results) when the task does not answer it.
template <class I>
os::ComPtr<I> CheckP2sp(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kP2spTaskScriptClassName);
    os::ComPtr<I> p2sp;
    // An empty holder and a refused query both leave p2sp null, so callers need a single test and
    // the HRESULT can be dropped.
    if (os::IUnknown* held = HolderObjectOf(*static_cast<void**>(value)))
        (void)held->QueryInterface(I::kIid, p2sp.PutVoid());
    return p2sp;
}

template <auto Method>
int P2spCode(lua_State* L) {
    os::ComPtr<IP2spTask> task = CheckP2sp<IP2spTask>(L);
    if (!task) return 0;
    // The HRESULT is the whole answer: IsPreDownload and IsFileNameFixed have no out value, so the
    // script must read their reply from the code.
    PushResultCode(L, (task.Get()->*Method)());
    return 1;
}

// ConfirmPreDownload(folder, name, description, proceed).
int P2spConfirmPreDownload(lua_State* L) {
    os::ComPtr<IP2spTask> task = CheckP2sp<IP2spTask>(L);
    if (!task) return 0;
    // These locals own the converted text and must outlive the call below, which gets only their
    // c_str() pointers.
    const std::u16string folder = CheckScriptString(L, 2);
    const std::u16string name = CheckScriptString(L, 3);
    const std::u16string description = CheckScriptString(L, 4);
    // Lua counts only nil and false as false, so an omitted argument 5 means false while the
    // number 0 means true.
    PushResultCode(L, task->ConfirmPreDownload(folder.c_str(), name.c_str(), description.c_str(),
                                               lua_toboolean(L, 5) != 0));
    return 1;
}

// The code, then the URL and its code page only when the URL is not empty.
template <auto Method>
int P2spGetUrl(lua_State* L) {
    os::ComPtr<IP2spTaskUrl> urls = CheckP2sp<IP2spTaskUrl>(L);
    if (!urls) return 0;
    os::BSTR url = nullptr;
    // Reaches the script as -1 when the getter gives a URL but leaves the code page unset.
    uint32_t codePage = 0xFFFFFFFFu;
    PushResultCode(L, (urls.Get()->*Method)(&url, &codePage));
    // The length of a null BSTR is 0, so a null and an empty URL take the same path. The test
    // looks at the text, not at the result code.
    const bool give = os::SysStringLen(url) > 0;
    if (give) {
        PushScriptBstr(L, url);
        lua_pushinteger(L, static_cast<int32_t>(codePage));
    }
    // Must follow the push, which copies the characters into a Lua string. It also runs when
    // nothing was pushed, because an empty string can still be allocated and a null one is
    // accepted.
    os::SysFreeString(url);
    return give ? 3 : 1;
}

// ChangeUrl(url, referenceUrl [, urlCodePage [, referenceCodePage]]): absent
// code pages are -1.
int P2spChangeUrl(lua_State* L) {
    os::ComPtr<IP2spTaskUrl> urls = CheckP2sp<IP2spTaskUrl>(L);
    if (!urls) return 0;
    const std::u16string url = CheckScriptString(L, 2);
    const std::u16string reference = CheckScriptString(L, 3);
    // 0xFFFFFFFF holds the bits of -1, so passing -1 equals leaving the argument out. A nil here
    // still lets argument 5 be given.
    const uint32_t urlCodePage = OptScriptInt32(L, 4, 0xFFFFFFFFu);
    const uint32_t referenceCodePage = OptScriptInt32(L, 5, 0xFFFFFFFFu);
    PushResultCode(L,
                   urls->ChangeUrl(url.c_str(), reference.c_str(), urlCodePage, referenceCodePage));
    return 1;
}

// The code and the id in upper-case hexadecimal; "" when the call failed.
template <auto Method>
int P2spGetId(lua_State* L) {
    os::ComPtr<IP2spTask> task = CheckP2sp<IP2spTask>(L);
    if (!task) return 0;
    // Method receives only a pointer and cannot see the length, so the buffer takes its size from
    // the id class.
    uint8_t bytes[CHashId20::kSize] = {};
    const HRESULT hr = (task.Get()->*Method)(bytes);
    std::string hex;
    if (SUCCEEDED(hr)) CHashId20(bytes, sizeof bytes).ToHexString(&hex);
    PushResultCode(L, hr);
    lua_pushstring(L, hex.c_str());
    return 2;
}

int P2spSetFileNameFixed(lua_State* L) {
    os::ComPtr<IP2spTask> task = CheckP2sp<IP2spTask>(L);
    if (!task) return 0;
    PushResultCode(L, task->SetFileNameFixed(lua_toboolean(L, 2) != 0));
    return 1;
}

// SetFileName(name, complete, force).
int P2spSetFileName(lua_State* L) {
    os::ComPtr<IP2spTask> task = CheckP2sp<IP2spTask>(L);
    if (!task) return 0;
    const std::u16string name = CheckScriptString(L, 2);
    // Omitted flags read as false, so a call with just a name passes false for both.
    PushResultCode(
        L, task->SetFileName(name.c_str(), lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0));
    return 1;
}

}  // namespace

// Each template queries a fixed interface: P2spGetUrl takes members of IP2spTaskUrl, while
// P2spCode and P2spGetId take members of IP2spTask. A new row has to pair them the same way.
const ZKLRT_Method kP2spTaskScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kP2spTaskScriptClassName, kTaskScriptClassName, ScriptForm::Holder>, 0},
    {"IsPreDownload", P2spCode<&IP2spTask::IsPreDownload>, 0},
    {"StartPreDownload", P2spCode<&IP2spTask::StartPreDownload>, 0},
    {"ConfirmPreDownload", P2spConfirmPreDownload, 0},
    {"GetUrl", P2spGetUrl<&IP2spTaskUrl::GetUrl>, 0},
    {"GetReferenceUrl", P2spGetUrl<&IP2spTaskUrl::GetReferenceUrl>, 0},
    {"ChangeUrl", P2spChangeUrl, 0},
    {"GetCid", P2spGetId<&IP2spTask::GetCid>, 0},
    {"GetGcid", P2spGetId<&IP2spTask::GetGcid>, 0},
    {"SetFileNameFixed", P2spSetFileNameFixed, 0},
    {"IsFileNameFixed", P2spCode<&IP2spTask::IsFileNameFixed>, 0},
    {"SetFileName", P2spSetFileName, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
