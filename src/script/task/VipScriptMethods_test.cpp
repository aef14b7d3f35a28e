#include <gtest/gtest.h>

#include <string>

#include "foundation/KernelResults.h"
#include "script/task/TaskPartScriptTestSupport.h"
#include "script/task/TaskScriptMethods.h"

namespace ZkTorvane {
namespace {

using testing::CScriptChannelInfo;

constexpr char kEInvalidArg[] = "-2147024809";

// The VIP records are the task core's own; the channel information a double.
class VipChannelScriptTest : public testing::TaskScriptFixture {
protected:
    void SetUp() override {
        TaskScriptFixture::SetUp();
        SetHolder("server", kVipServerInfoSettingScriptClassName,
                  static_cast<IVipServerInfoSetting*>(CVipServerInfo::Create().Get()));
        SetHolder("peer", kVipPeerInfoSettingScriptClassName,
                  static_cast<IVipPeerInfoSetting*>(CVipPeerInfo::Create().Get()));
        SetPlain("channel", kTaskChannelInfoScriptClassName,
                 static_cast<ITaskChannelInfo*>(channel.Get()));
    }
    os::ComPtr<CScriptChannelInfo> channel = os::ComObject<CScriptChannelInfo>::Create();
};

// The setting and its record wrap one object; the record's getters take the
// setting too; a cookie with CR or LF is refused and the one kept stays.
TEST_F(VipChannelScriptTest, AServerSettingAndItsRecordShareOneObject) {
    ASSERT_EQ(Run("return server:SetReferenceUrl('http://ref/'), server:SetCookie('a=1')"), "0,0");
    EXPECT_EQ(Run("record = server:GetBasedObject() return tostring(record), record:GetCookie()"),
              "Mabrin.Torvane.VipServerInfo.Class,0,a=1");
    EXPECT_EQ(Run("return server:SetCookie('b=2')"), "0");
    EXPECT_EQ(Run("return record:GetCookie()"), "0,b=2");
    EXPECT_EQ(Run("return server:GetReferenceUrl()"), "0,http://ref/");
    for (const char* bad : {"'b=3\\r\\nHost: x'", "'b=3\\n'", "'\\r'"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Run(std::string("return server:SetCookie(") + bad + ")"), kEInvalidArg);
    }
    EXPECT_EQ(Run("return record:GetCookie()"), "0,b=2");
    EXPECT_EQ(Run("return tostring(record:GetDerivedObject())"),
              "Mabrin.Torvane.VipServerInfoSetting.Class");
    EXPECT_EQ(Run("return server.SetUrl(record, 'x')"), "error");
    EXPECT_EQ(Run("return server:GetUrl()"), "0,");
    EXPECT_EQ(Run("return server:GetResourceType()"), "0,0");
}

// Peer ids of 0, 10, 15, 16 and 20 characters: the first 16, else the default.
TEST_F(VipChannelScriptTest, PeerIdsPortsAndTheRemoteTaskId) {
    struct Case {
        const char* id;
        const char* stored;
    } cases[] = {
        {"", "0000000000000000"},
        {"ABCDEFGHIJ", "0000000000000000"},
        {"ABCDEFGHIJKLMNO", "0000000000000000"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Run(std::string("return peer:SetPeerId('") + c.id + "'), peer:GetPeerId()"),
                  std::string("0,0,") + c.stored);
    }
    EXPECT_EQ(Run("return peer:SetTcpPort(65535), peer:GetTcpPort()"), "0,0,65535");
    EXPECT_EQ(Run("return peer:SetTcpPort(65536), peer:SetTcpPort(-1), peer:SetUdpPort(0)"),
              std::string(kEInvalidArg) + "," + kEInvalidArg + ",0");
    EXPECT_EQ(Run("return peer:GetTcpPort()"), "0,65535");
    EXPECT_EQ(Run("return peer:SetRemoteTaskId(-1), peer:GetRemoteTaskId()"),
              "0,0,1.844674407371e+19");
    EXPECT_EQ(Run("return tostring(peer:GetBasedObject():GetDerivedObject())"),
              "Mabrin.Torvane.VipPeerInfoSetting.Class");
    // The derived cast of the peer record takes the record's own class only.
    EXPECT_EQ(Run("return select('#', peer:GetDerivedObject())"), "error");
}

// The authentication text crosses in code page 936 both ways.
TEST_F(VipChannelScriptTest, TheAuthenticationTextIsInTheAnsiCodePage) {
    EXPECT_EQ(Run("return peer:GetUploadResourceTypeAndAuthentication()"), "-2147467259,0,");
    const std::string gbk = "\xc4\xe3\xba\xc3";  // two characters in code page 936
    EXPECT_EQ(Run("return peer:SetUploadResourceTypeAndAuthentication(3, '" + gbk + "')"), "0");
    EXPECT_EQ(Run("return peer:GetUploadResourceTypeAndAuthentication()"), "0,3," + gbk);
    EXPECT_EQ(Run("return peer:SetUploadResourceTypeAndAuthentication(4)"), "0");
    EXPECT_EQ(Run("return peer:GetUploadResourceTypeAndAuthentication()"), "0,4,");
}

// Blocks as four values, zeros and the index code past the end; sizes as
// unsigned numbers; counters only on success; a tracked channel's detail.
TEST_F(VipChannelScriptTest, TheChannelInformationShowsBlocksSizesAndDetails) {
    EXPECT_EQ(Run("return channel:GetBlockCount()"), "0,2");
    EXPECT_EQ(Run("return channel:GetBlockItem(0)"), "0,0,100,1");
    EXPECT_EQ(Run("return channel:GetBlockItem(1)"), "0,100,1.844674407371e+19,2");
    EXPECT_EQ(Run("return channel:GetBlockItem(2)"),
              std::to_string(static_cast<int32_t>(kIndexOutOfRange)) + ",0,0,0");
    EXPECT_EQ(Run("return channel:GetOriginChannelDownloadSize()"), "0,1.844674407371e+19");
    EXPECT_EQ(Run("return channel:GetVipChannelDownloadSpeed()"), "0,14");
    EXPECT_EQ(Run("return channel:GetCommonP2sChannelServerInfo()"), "-2147467259");
    EXPECT_EQ(Run("return channel:GetCommonP2pChannelPeerInfo()"), "0,1,2,3,4,5");
    EXPECT_EQ(Run("return channel:GetTask()"), "-2147467259");
    EXPECT_EQ(Run("hr, d = channel:TrackChannel(4) return hr, tostring(d)"),
              "0,Mabrin.Torvane.TaskChannelDetail.Class");
    EXPECT_EQ(Run("return d:GetDownloadSize()"), "0,9.2233720368548e+18");
    EXPECT_EQ(Run("return d:GetDownloadSpeed()"), "0,-1");
    EXPECT_EQ(Run("return channel:GetBlockItem('x')"), "error");
    EXPECT_EQ(Run("return channel.GetBlockCount(d)"), "error");
}

}  // namespace
}  // namespace ZkTorvane
