// The method tables of the proxy classes: "Mabrin.Torvane.ProxyInfo" (the
// getters, taking a value of the class or of its child), its child
// "Mabrin.Torvane.ProxyInfoSetting" (the setters) and
// "Mabrin.Torvane.ProxyVerifier". All three hold one interface reference
// (plain form); a ProxyInfo and a ProxyInfoSetting value of one proxy wrap the
// same object. Interface thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kProxyInfoScriptMethods[];
extern const ZKLRT_Method kProxyInfoSettingScriptMethods[];
extern const ZKLRT_Method kProxyVerifierScriptMethods[];

}  // namespace ZkTorvane
