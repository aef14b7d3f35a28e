#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/links/ProxyInfo.h"
#include "script/task/SocketConnectHandles.h"
#include "script/task/TaskPartScriptTestSupport.h"
#include "script/task/TaskScriptMethods.h"

namespace ZkTorvane {
namespace {

using testing::CScriptTaskExtra;

constexpr char kEInvalidArg[] = "-2147024809";
constexpr char kGuid[] = "'{94F29F62-5BDC-41FD-B8BF-41B2269CD696}'";

uint32_t Refs(os::IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class TaskExtraScriptTest : public testing::TaskScriptFixture {
protected:
    void SetUp() override {
        TaskScriptFixture::SetUp();
        SetHolder("extra", kTaskExtraScriptClassName, static_cast<ITaskExtra*>(extra.Get()));
        SetHolder("other", kTaskExtraScriptClassName, static_cast<ITaskExtra*>(other.Get()));
    }
    void TearDown() override {
        extra->callback = nullptr;
        TaskScriptFixture::TearDown();
    }
    os::ComPtr<CScriptTaskExtra> extra = os::ComObject<CScriptTaskExtra>::Create();
    os::ComPtr<CScriptTaskExtra> other = os::ComObject<CScriptTaskExtra>::Create();
};

// A number, a string and nil under one GUID; the value is read from the last
// arguments, whatever comes before them; a GUID text not in the registry form
// is refused before the store is touched.
TEST_F(TaskExtraScriptTest, UserDataRoundTripsUnderItsGuidAndRefusesMalformedOnes) {
    const std::string g = kGuid;
    EXPECT_EQ(Run("return extra:SetUserData(" + g + ", 'size', 42)"), "0");
    EXPECT_EQ(Run("return extra:GetUserData(" + g + ", 'size')"), "0,42");
    EXPECT_EQ(Run("return extra:GetUserData('ignored', " + g + ", 'size')"), "0,42");
    EXPECT_EQ(Run("return extra:SetUserData(" + g + ", 'size', 'caf\xc3\xa9')"), "0");
    EXPECT_EQ(Run("return extra:GetUserData(" + g + ", 'size')"), "0,caf\xc3\xa9");
    EXPECT_EQ(Run("return extra:SetUserData(" + g + ", 'size', 2.5)"), "0");
    EXPECT_EQ(Run("return extra:GetUserData(" + g + ", 'size')"), "0,2.5");
    EXPECT_EQ(Run("return extra:SetUserData(" + g + ", 'size', nil)"), "0");
    EXPECT_EQ(Run("return extra:GetUserData(" + g + ", 'size')"), "-2147467259,nil");
    // Whole numbers go to the store as 64-bit integers (vt 20), others as
    // doubles (5); nil and other values as VT_EMPTY (0).
    EXPECT_EQ(extra->log, (std::vector<std::string>{
                              "SetUserData {94F29F62-5BDC-41FD-B8BF-41B2269CD696}/size vt 20",
                              "SetUserData {94F29F62-5BDC-41FD-B8BF-41B2269CD696}/size vt 8",
                              "SetUserData {94F29F62-5BDC-41FD-B8BF-41B2269CD696}/size vt 5",
                              "SetUserData {94F29F62-5BDC-41FD-B8BF-41B2269CD696}/size vt 0"}));

    ASSERT_EQ(Run("return extra:SetUserData(" + g + ", 'kept', 1)"), "0");
    extra->log.clear();
    const char* malformed[] = {
        "'{94F29F62-5BDC-41FD-B8BF-41B2269CD69}'",
        "'{94F29F62-5BDC-41FD-B8BF-41B2269CD6960}'",
        "'94F29F62-5BDC-41FD-B8BF-41B2269CD696'",
        "'{94F29F625-BDC-41FD-B8BF-41B2269CD696}'",
        "'{94F29F62-5BDC-41FD-B8BF-41B2269CD69X}'",
        "'{00000000-0000-0000-0000-000000000000'",
        "12345",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        const std::string t = text;
        EXPECT_EQ(Run("return extra:SetUserData(" + t + ", 'kept', 2)"), kEInvalidArg);
        EXPECT_EQ(Run("return extra:GetUserData(" + t + ", 'kept')"),
                  std::string(kEInvalidArg) + ",nil");
    }
    EXPECT_TRUE(extra->log.empty());
    EXPECT_EQ(Run("return extra:GetUserData(" + g + ", 'kept')"), "0,1");
}

// One to four arguments: the last three are GUID, name and value, so fewer
// than three leave no GUID and are refused.
TEST_F(TaskExtraScriptTest, SetUserDataTakesTheLastThreeArguments) {
    const std::string g = kGuid;
    struct Case {
        std::string args;
        const char* results;
    } cases[] = {
        {"", kEInvalidArg},
        {g, kEInvalidArg},
        {g + ", 'n'", kEInvalidArg},
        {g + ", 'n', 7", "0"},
        {"'x', " + g + ", 'n', 8", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run("return extra:SetUserData(" + c.args + ")"), c.results);
    }
    EXPECT_EQ(Run("return extra:GetUserData(" + g + ", 'n')"), "0,8");
    EXPECT_EQ(Run("return extra:GetUserData()"), std::string(kEInvalidArg) + ",nil");
}

// The information moves from one extra to another through the binding's own
// copies: the first extra's block goes back to it at once, each handle is
// released once, and forged, released or mismatched handles are refused.
TEST_F(TaskExtraScriptTest, SocketInformationMovesBetweenExtrasThroughLiveHandlesOnly) {
    const size_t before = CSocketConnectHandles::Instance().Count();
    EXPECT_EQ(Run("return select('#', extra:GetSocketConnectInfo())"), "1");
    EXPECT_EQ(Run("return extra:GetSocketConnectInfo()"), "1");
    extra->hasRecord = true;
    extra->record.bytes[0] = 0x5A;
    extra->block = {1, 2, 3};
    ASSERT_EQ(Run("r, b, n = select(2, extra:GetSocketConnectInfo()) return type(r), type(b), n"),
              "userdata,userdata,3");
    EXPECT_EQ(extra->blocksOut, 0);
    EXPECT_EQ(CSocketConnectHandles::Instance().Count(), before + 2);

    // A light userdata the binding never handed out.
    te_socket_connect_record elsewhere{};
    lua_pushlightuserdata(L, &elsewhere);
    lua_setglobal(L, "forged");
    struct Case {
        const char* args;
        const char* results;
    } refused[] = {
        {"forged, b, 3", kEInvalidArg}, {"r, forged, 0", kEInvalidArg},
        {"r, b, 0", kEInvalidArg},      {"r, b, 1", kEInvalidArg},
        {"r, b, 4", kEInvalidArg},      {"r, b, 2^31", kEInvalidArg},
        {"r, b, 'x'", kEInvalidArg},    {"b, r, 3", kEInvalidArg},
        {"12345, b, 3", kEInvalidArg},  {"r, 12345, 3", kEInvalidArg},
        {"r, nil, 3", kEInvalidArg},    {"io.stdout, b, 3", kEInvalidArg},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(std::string("return other:SetSocketConnectInfo(") + c.args + ")"), c.results);
    }
    EXPECT_TRUE(other->log.empty());
    ASSERT_EQ(Run("return other:SetSocketConnectInfo(r, b, n)"), "0");
    EXPECT_EQ(other->log, std::vector<std::string>{"SetSocketConnectInfo 90 3"});
    EXPECT_EQ(other->block, (std::vector<uint8_t>{1, 2, 3}));

    EXPECT_EQ(Run("return other:ReleaseSocketConnectInfo(b, r)"), kEInvalidArg);
    EXPECT_EQ(Run("return other:ReleaseSocketConnectInfo(forged, b)"), kEInvalidArg);
    EXPECT_EQ(Run("return other:ReleaseSocketConnectInfo(r, b)"), "0");
    EXPECT_EQ(CSocketConnectHandles::Instance().Count(), before);
    EXPECT_EQ(Run("return other:ReleaseSocketConnectInfo(r, b)"), kEInvalidArg);
    EXPECT_EQ(Run("return other:SetSocketConnectInfo(r, b, n)"), kEInvalidArg);
    // Nil hands on no information.
    EXPECT_EQ(Run("return other:SetSocketConnectInfo(nil, nil, 0)"), "0");
    EXPECT_FALSE(other->hasRecord);
}

// The flag is set when the state is absent or nil; the file list comes as a
// table only when there are files, and goes back to the extra each time.
TEST_F(TaskExtraScriptTest, FlagsFilesAndTheCdnSaveMode) {
    EXPECT_EQ(Run("return extra:SetAdditionalFlag(0), extra:SetAdditionalFlag(0, nil),"
                  " extra:SetAdditionalFlag(0, false)"),
              "0,0,0");
    EXPECT_EQ(extra->log,
              (std::vector<std::string>{"SetAdditionalFlag 0 1", "SetAdditionalFlag 0 1",
                                        "SetAdditionalFlag 0 0"}));
    EXPECT_EQ(Run("return select('#', extra:GetDownloadFileList())"), "1");
    extra->files = {u"a.bin", u"caf\u00e9.txt"};
    EXPECT_EQ(Run("local hr, t = extra:GetDownloadFileList() return hr, #t, t[1], t[2]"),
              "0,2,a.bin,caf\xc3\xa9.txt");
    EXPECT_EQ(extra->listsOut, 0);
    EXPECT_EQ(Run("return extra:GetCdnSaveModeInfo()"), "0,boolean,77");
}

// A non-number size counts as 0; beyond 64 bits as well; the fraction goes.
TEST_F(TaskExtraScriptTest, TheConsumedVipSizeIsReadWithoutACheck) {
    EXPECT_EQ(Run("return extra:SetConsumedVipSize('x'), extra:SetConsumedVipSize(2^70),"
                  " extra:SetConsumedVipSize(4294967296.5), extra:SetConsumedVipSize(0/0)"),
              "0,0,0,0");
    EXPECT_EQ(extra->log,
              (std::vector<std::string>{"SetConsumedVipSize 0", "SetConsumedVipSize 0",
                                        "SetConsumedVipSize 4294967296", "SetConsumedVipSize 0"}));
}

// A proxy must be a proxy object: another class is refused and sets nothing;
// nil clears.
TEST_F(TaskExtraScriptTest, SetProxyTakesNoObjectOfAnotherClass) {
    EXPECT_EQ(Run("return extra:SetProxy(1, other)"), kEInvalidArg);
    EXPECT_EQ(Run("return extra:SetProxy(1, torvane)"), kEInvalidArg);
    EXPECT_TRUE(extra->log.empty());
    EXPECT_EQ(Run("return extra:SetProxy(3, nil), extra:SetProxy(4)"), "0,0");
    EXPECT_EQ(extra->log, (std::vector<std::string>{"SetProxy 3 null", "SetProxy 4 null"}));
    // Both proxy classes pass.
    os::ComPtr<CProxyInfo> proxy;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, proxy.Put()), S_OK);
    SetPlain("setting", kProxyInfoSettingScriptClassName,
             static_cast<IProxyInfoSetting*>(proxy.Get()));
    extra->log.clear();
    EXPECT_EQ(Run("return extra:SetProxy(1, setting), extra:SetProxy(2, setting:GetBasedObject())"),
              "0,0");
    EXPECT_EQ(extra->log, (std::vector<std::string>{"SetProxy 1 proxy", "SetProxy 2 proxy"}));
}

// The acceleration answer reaches the handler before the call returns, as
// (extra, code, cookie); the other requests bind theirs for later.
TEST_F(TaskExtraScriptTest, RequestsCallTheirHandlerWithTheExtra) {
    EXPECT_EQ(Run("return extra:RequestAccelerationSupportedAsync(function(source, hr, cookie)"
                  " log(tostring(source), hr, cookie) end, 5)"),
              "0");
    EXPECT_EQ(lines, std::vector<std::string>{"Mabrin.Torvane.TaskExtra.Class 0 5"});
    EXPECT_EQ(Run("return extra:RequestPlayDispatchSupportedAsync(nil, 'not read')"), "0");
    EXPECT_EQ(Run("return select('#', extra:RequestPlayDispatchSupportedAsync(5, 1))"), "0");
    EXPECT_EQ(extra->log, std::vector<std::string>{"RequestPlayDispatchSupportedAsync null 0"});
}

// Each GetChannelInfo value holds a reference of its own; none stays once
// both are collected.
TEST_F(TaskExtraScriptTest, ChannelInformationValuesHoldTheirOwnReferences) {
    const uint32_t refs = Refs(static_cast<ITaskChannelInfo*>(extra->channel.Get()));
    ASSERT_EQ(Run("a = select(2, extra:GetChannelInfo()) b = select(2, extra:GetChannelInfo())"
                  " return tostring(a), tostring(rawequal(a, b))"),
              "Mabrin.Torvane.TaskChannelInfo.Class,false");
    EXPECT_EQ(Refs(static_cast<ITaskChannelInfo*>(extra->channel.Get())), refs + 2);
    ASSERT_EQ(Run("a, b = nil, nil"), "");
    Collect();
    EXPECT_EQ(Refs(static_cast<ITaskChannelInfo*>(extra->channel.Get())), refs);
}

// Values that are not extras answer nothing; a family extra's value reaches
// the parent's methods.
TEST_F(TaskExtraScriptTest, ArgumentOneMustBeAnExtra) {
    EXPECT_EQ(Run("return select('#', extra.IsTemporary(5)),"
                  " select('#', extra.GetUserData(torvane, " +
                  std::string(kGuid) + ", 'n'))"),
              "0,0");
    SetHolder("family", kP2spTaskExtraScriptClassName, static_cast<ITaskExtra*>(extra.Get()));
    EXPECT_EQ(Run("return extra.GetCdnSaveModeInfo(family)"), "0,boolean,77");
}

}  // namespace
}  // namespace ZkTorvane
