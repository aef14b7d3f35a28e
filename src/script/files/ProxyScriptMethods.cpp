/*
 * Exposes proxy data and proxy verification to Lua. Getters sit in the ProxyInfo table and setters
 * in the table of its child class, and both work on one underlying object, so a value set through
 * the child is read back through the base. Getters look argument 1 up without raising, while
 * setters and the verifier calls raise for a value of the wrong class. In every case a userdata
 * without an object gives no values.
 */
#include "script/files/ProxyScriptMethods.h"

#include <array>
#include <string>

#include "foundation/links/ProxyInfoInterfaces.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/files/FileCallSinks.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptMethodSupport.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;

// The proxy of argument 1 when it is a ProxyInfo or a ProxyInfoSetting value;
// null for any other value and once the value was collected.
IProxyInfo* ToProxy(lua_State* L) {
    // The cast does not query, so the userdata must already hold the IProxyInfo face.
    return static_cast<IProxyInfo*>(PlainObjectOf(ToScriptObject(L, 1, kProxyInfoScriptClassName)));
}

// ProxyInfo: the getters push (code, value); nothing for another value.

int GetProxyType(lua_State* L) {
    IProxyInfo* proxy = ToProxy(L);
    if (!proxy) return 0;
    // Starts at 0 because the value is pushed whatever the code says, and a failing getter may
    // leave it unwritten.
    uint32_t type = 0;
    PushResultCode(L, proxy->GetProxyType(&type));
    // The script sees the type as signed: 0xFFFFFFFF would arrive as -1.
    lua_pushinteger(L, static_cast<int32_t>(type));
    return 2;
}

int GetPort(lua_State* L) {
    IProxyInfo* proxy = ToProxy(L);
    if (!proxy) return 0;
    uint16_t port = 0;
    PushResultCode(L, proxy->GetPort(&port));
    lua_pushinteger(L, port);
    return 2;
}

template <auto Getter>
int GetProxyText(lua_State* L) {
    IProxyInfo* proxy = ToProxy(L);
    if (!proxy) return 0;
    os::BSTR text = nullptr;
    PushResultCode(L, (proxy->*Getter)(&text));
    PushScriptBstr(L, text);
    // The string belongs to this function once the getter hands it out, and it is freed only after
    // the push has read it. A null text is fine here, since SysFreeString ignores it.
    os::SysFreeString(text);
    return 2;
}

// The interface and the class name must name the same child, because the setters under that class
// query for this very interface.
constexpr std::array kProxyInfoDerived{
    DerivedScriptClass{&IProxyInfoSetting::kIid, kProxyInfoSettingScriptClassName}};

// ProxyInfoSetting: each setter reads its argument, then queries the setting
// face (no values without it) and pushes the code.

IProxyInfoSetting* QuerySetting(lua_State* L, os::ComPtr<IProxyInfoSetting>* pSetting) {
    void* value = CheckScriptUserdata(L, 1, kProxyInfoSettingScriptClassName);
    os::IUnknown* object = PlainObjectOf(*static_cast<void**>(value));
    // The code is dropped because callers test only the pointer, which stays null when the query
    // fails. The caller's ComPtr owns the reference gained here and keeps the setting alive during
    // the setter call.
    if (object) (void)object->QueryInterface(IProxyInfoSetting::kIid, pSetting->PutVoid());
    return pSetting->Get();
}

int SetProxyType(lua_State* L) {
    const uint32_t type = CheckScriptInt32(L, 2);
    os::ComPtr<IProxyInfoSetting> setting;
    if (!QuerySetting(L, &setting)) return 0;
    PushResultCode(L, setting->SetProxyType(type));
    return 1;
}

int SetPort(lua_State* L) {
    uint16_t port = 0;
    // A number outside 16 bits only clears fits, while a value such as 'x' raises.
    const bool fits = CheckScriptPort(L, 2, &port);
    os::ComPtr<IProxyInfoSetting> setting;
    if (!QuerySetting(L, &setting)) return 0;
    // An unfit port never reaches the setter, so the stored one is kept. Plain narrowing would
    // have turned 65536 into 0 and stored that.
    PushResultCode(L, fits ? setting->SetPort(port) : E_INVALIDARG);
    return 1;
}

template <auto Setter>
int SetProxyText(lua_State* L) {
    const std::u16string text = CheckScriptString(L, 2);
    os::ComPtr<IProxyInfoSetting> setting;
    if (!QuerySetting(L, &setting)) return 0;
    // The setter receives a bare pointer without a length, and text keeps it valid until the call
    // returns.
    PushResultCode(L, (setting.Get()->*Setter)(text.c_str()));
    return 1;
}

// ProxyVerifier.

IProxyVerifier* CheckVerifier(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kProxyVerifierScriptClassName);
    return static_cast<IProxyVerifier*>(PlainObjectOf(*static_cast<void**>(value)));
}

int VerifyAsync(lua_State* L) {
    IProxyVerifier* verifier = CheckVerifier(L);
    if (!verifier) return 0;
    // Argument 1 is the verifier, so the callback arguments start at 2. The lambda refers to a
    // local and is good only during this call.
    return CallScriptAsync<CProxyVerifyCallSink>(L, 2,
                                                 [&](os::IUnknown* callback, uint32_t cookie) {
                                                     return verifier->VerifyAsync(callback, cookie);
                                                 });
}

int CancelVerification(lua_State* L) {
    IProxyVerifier* verifier = CheckVerifier(L);
    if (!verifier) return 0;
    PushResultCode(L, verifier->Cancel());
    return 1;
}

}  // namespace

const ZKLRT_Method kProxyInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kProxyInfoScriptClassName, kPlain, kProxyInfoDerived>, 0},
    {"GetProxyType", GetProxyType, 0},
    {"GetServer", GetProxyText<&IProxyInfo::GetServer>, 0},
    {"GetPort", GetPort, 0},
    {"GetUser", GetProxyText<&IProxyInfo::GetUser>, 0},
    {"GetPassword", GetProxyText<&IProxyInfo::GetPassword>, 0},
    {nullptr, nullptr, 0},
};

// The getters are not repeated here: a setting reaches them through its base class, as in
// setting:GetPort().
const ZKLRT_Method kProxyInfoSettingScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kProxyInfoSettingScriptClassName, kProxyInfoScriptClassName, kPlain>, 0},
    {"SetProxyType", SetProxyType, 0},
    {"SetServer", SetProxyText<&IProxyInfoSetting::SetServer>, 0},
    {"SetPort", SetPort, 0},
    {"SetUser", SetProxyText<&IProxyInfoSetting::SetUser>, 0},
    {"SetPassword", SetProxyText<&IProxyInfoSetting::SetPassword>, 0},
    {nullptr, nullptr, 0},
};

const ZKLRT_Method kProxyVerifierScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"VerifyAsync", VerifyAsync, 0},
    {"Cancel", CancelVerification, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
