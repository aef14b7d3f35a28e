#include "script/runtime/ScriptObjectCasts.h"

#include <gtest/gtest.h>

#include "foundation/links/ProxyInfo.h"
#include "script/TaskScriptTestSupport.h"
#include "task/vip/VipPeerInfo.h"

namespace ZkTorvane {
namespace {

class ScriptObjectCastsTest : public testing::TaskScriptFixture {};

// A plain-form parent and child cast to each other over the same object, and
// every value's reference goes with it.
TEST_F(ScriptObjectCastsTest, APlainParentAndItsChildCastToEachOther) {
    CProxyInfo* raw = nullptr;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, &raw), S_OK);
    os::ComPtr<IProxyInfo> proxy = os::ComPtr<IProxyInfo>::Adopt(raw);
    SetPlain("proxy", kProxyInfoScriptClassName, proxy.Get());
    EXPECT_EQ(Run("setting = proxy:GetDerivedObject()"
                  " return tostring(setting), tostring(setting:GetBasedObject())"),
              "Mabrin.Torvane.ProxyInfoSetting.Class,Mabrin.Torvane.ProxyInfo.Class");
    EXPECT_EQ(Run("proxy, setting = nil, nil"), "");
    Collect();
    EXPECT_EQ(RefCount(proxy.Get()), 1u);
}

// The VIP peer's cast takes only a value of its own class.
TEST_F(ScriptObjectCastsTest, TheVipPeerCastTakesOnlyItsOwnClass) {
    os::ComPtr<CVipPeerInfo> peer = CVipPeerInfo::Create();
    ASSERT_TRUE(peer);
    SetHolder("peer", kVipPeerInfoScriptClassName, static_cast<IVipPeerInfoSetting*>(peer.Get()));
    EXPECT_EQ(Run("setting = peer:GetDerivedObject() return tostring(setting)"),
              "Mabrin.Torvane.VipPeerInfoSetting.Class");
    EXPECT_EQ(Run("return peer.GetDerivedObject(setting)"), "error");
    EXPECT_EQ(Run("return tostring(setting:GetBasedObject())"), "Mabrin.Torvane.VipPeerInfo.Class");
}

}  // namespace
}  // namespace ZkTorvane
