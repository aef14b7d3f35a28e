/*
 * Checks the proxy classes from Lua: that base and child values share one proxy, that ports are
 * range checked, which values pass as proxy arguments, and how many results ReadIeProxy gives.
 * Create and get calls return the code first, so scripts drop it into _ and keep the object as a
 * global for later Run calls.
 */
#include "script/files/ProxyScriptMethods.h"

#include <gtest/gtest.h>

#include "script/torvane/TorvaneScriptTestSupport.h"

namespace ZkTorvane {
namespace {

class ProxyScriptMethodsTest : public testing::TorvaneScriptFixture {};

TEST_F(ProxyScriptMethodsTest, ASettingAndItsBaseWrapOneProxy) {
    ASSERT_EQ(Run("_, setting = torvane:CreateProxyInfoSetting() "
                  "base = setting:GetBasedObject() "
                  "return setting:SetProxyType(2), setting:SetServer('proxy.lan'), "
                  "setting:SetPort(65535), setting:SetUser('me'), setting:SetPassword('pw')"),
              "0,0,0,0,0");
    EXPECT_EQ(Run("return base:GetProxyType()"), "0,2");
    EXPECT_EQ(Run("return base:GetServer()"), "0,proxy.lan");
    EXPECT_EQ(Run("return setting:GetPort()"), "0,65535");
    // Lua cuts a call that is not last in the list to one value, so GetUser shows only its code
    // and GetPassword shows both.
    EXPECT_EQ(Run("return base:GetUser(), base:GetPassword()"), "0,0,pw");
    // The setters live on the child only; the cast back gives the same proxy.
    EXPECT_EQ(Run("return base.SetServer"), "nil");
    // A write through the derived value must show up in setting, which proves that no copy was
    // made.
    EXPECT_EQ(Run("derived = base:GetDerivedObject() derived:SetServer('other') "
                  "return setting:GetServer()"),
              "0,other");
}

TEST_F(ProxyScriptMethodsTest, APortOutside16BitsIsRefusedAndKeepsTheStoredOne) {
    ASSERT_EQ(Run("_, setting = torvane:CreateProxyInfoSetting() return setting:SetPort(8080)"),
              "0");
    // Cut to 16 bits these would pass as 0, 65535 and 80. The last one would also pass as 80 after
    // a cut to 32 bits, so the range must be checked on the full number.
    for (const char* port : {"65536", "-1", "2^32 + 80"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Run(std::string("return setting:SetPort(") + port + ")"),
                  std::to_string(int32_t(E_INVALIDARG)));
        EXPECT_EQ(Run("return setting:GetPort()"), "0,8080");
    }
    // 0.9 is truncated to 0, which is accepted as a port: the setter's code, the getter's code,
    // then port 0.
    EXPECT_EQ(Run("return setting:SetPort(0.9), setting:GetPort()"), "0,0,0");
    EXPECT_EQ(Run("return setting:SetPort('x')"), "error");
}

TEST_F(ProxyScriptMethodsTest, ProxyArgumentsTakeTheClassOrItsChildOnly) {
    ASSERT_EQ(Run("_, setting = torvane:CreateProxyInfoSetting() setting:SetServer('hub') "
                  "return torvane:SetHubProxy(setting)"),
              "0");
    EXPECT_EQ(Run("_, hub = torvane:GetHubProxy() return hub:GetServer()"), "0,hub");
    EXPECT_EQ(Run("return torvane:CreateProxyVerifier(hub)"), "0");
    // An explicit nil and a missing argument both clear the hub proxy, unlike CreateProxyVerifier,
    // which refuses a missing one below.
    EXPECT_EQ(Run("return torvane:SetHubProxy(nil), torvane:SetHubProxy()"), "0,0");
    // Taking the log also empties it, so the check after the loop sees only what the refused calls
    // added.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"CreateProxyInfoSetting", "SetHubProxy proxy",
                                                   "GetHubProxy", "CreateProxyVerifier hub",
                                                   "SetHubProxy null", "SetHubProxy null"}));
    for (const char* call : {"torvane:SetHubProxy(torvane)", "torvane:SetHubProxy('hub')",
                             "torvane:CreateProxyVerifier()", "torvane:CreateProxyVerifier({})"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Run(std::string("return ") + call), "error");
    }
    EXPECT_TRUE(TakeLog().empty());
    // A getter on another value answers nothing; a setter raises.
    EXPECT_EQ(Run("return hub.GetServer(torvane)"), "");
    // The function comes from the child class but hub is a base class value, which the setter's
    // check does not accept.
    EXPECT_EQ(Run("return setting.SetServer(hub, 'x')"), "error");
}

TEST_F(ProxyScriptMethodsTest, ReadIeProxyPushesOnlyTheProxiesThatAreSet) {
    // With one proxy set it moves up to the first place, so a is the https one and b is nil.
    EXPECT_EQ(Run("local hr, a, b = torvane:ReadIeProxy() return hr, b, select(2, a:GetServer())"),
              "0,nil,https.proxy");
    doubleKernel->ieBoth = true;
    // With both set there are three values: the code, the http proxy, then the https one on port
    // 443.
    EXPECT_EQ(Run("local hr, a, b = torvane:ReadIeProxy() "
                  "return select('#', torvane:ReadIeProxy()), select(2, a:GetServer()), "
                  "b:GetPort()"),
              "3,http.proxy,0,443");
}

}  // namespace
}  // namespace ZkTorvane
