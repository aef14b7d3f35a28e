#include "foundation/links/ProxyInfoInterfaces.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/torvane/TorvaneMethodShapes.h"
#include "script/torvane/TorvaneOwnMethods.h"

namespace ZkTorvane::torvane_methods {

namespace {

constexpr auto kPlain = ScriptForm::Plain;

// The proxy of argument arg: a ProxyInfo value or its child's (the argument
// error for another value).
IProxyInfo* CheckProxy(lua_State* L, int arg) {
    return static_cast<IProxyInfo*>(CheckScriptObject(L, arg, kProxyInfoScriptClassName, kPlain));
}

}  // namespace

// SetHubProxy([proxy]): absent or nil clears the hub proxy.
int SetHubProxy(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    IProxyInfo* proxy = lua_type(L, 2) <= LUA_TNIL ? nullptr : CheckProxy(L, 2);
    PushResultCode(L, holder->Kernel()->SetHubProxy(proxy));
    return 1;
}

// ReadIeProxy(): the code, then each of the three proxies that is set, in
// order, so a later one moves forward when an earlier one is missing.
int ReadIeProxy(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<IProxyInfo> http;
    os::ComPtr<IProxyInfo> ftp;
    os::ComPtr<IProxyInfo> https;
    PushResultCode(L, holder->Kernel()->ReadIeProxy(http.Put(), ftp.Put(), https.Put()));
    int count = 1;
    for (IProxyInfo* proxy : {http.Get(), ftp.Get(), https.Get()})
        count += PushObjectIfAny<kPlain>(L, proxy, kProxyInfoScriptClassName);
    return count;
}

// CreateProxyVerifier(proxy): the code, then the verifier when one was made.
int CreateProxyVerifier(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    IProxyInfo* proxy = CheckProxy(L, 2);
    os::ComPtr<IProxyVerifier> verifier;
    const HRESULT hr = holder->Kernel()->CreateProxyVerifier(proxy, verifier.Put());
    return PushCodeAndObject<kPlain>(L, hr, verifier.Get(), kProxyVerifierScriptClassName);
}

}  // namespace ZkTorvane::torvane_methods
