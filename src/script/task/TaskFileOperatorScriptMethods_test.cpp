/*
 * Runs Lua snippets against the file operator binding, with a logging double as the operator, and
 * compares both what the script gets back and what the operator was told. The fixture publishes
 * the double to Lua as op, and Run gives the results joined by commas, or "error" when the snippet
 * raises one. The double's log grows over a test, so it is cleared where later calls are compared
 * on their own. Variables a snippet sets without local stay available to later Run calls of the
 * same test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/RequestCallback.h"
#include "foundation/KernelResults.h"
#include "script/task/TaskPartScriptTestSupport.h"
#include "script/task/TaskScriptMethods.h"
#include "task/fileop/CdnResourceCountRequest.h"
#include "task/fileop/PlayUrlRequest.h"
#include "task/fileop/VipResourceInfoListRequest.h"
#include "task/fileop/VipResourceInfoStatusRequest.h"

namespace ZkTorvane {
namespace {

using testing::CScriptFileOperator;
using testing::CScriptTaskExtra;

// gtest builds a new fixture for each test, so log and callbacks start empty.
class TaskFileOperatorScriptTest : public testing::TaskScriptFixture {
protected:
    void SetUp() override {
        TaskScriptFixture::SetUp();
        op->extra = os::ComPtr<ITaskExtra>(static_cast<ITaskExtra*>(extra.Get()));
        // The cast picks the ITaskFileOperator base on purpose: the binding reads the stored
        // pointer back as exactly that type, and the double has five more interfaces.
        SetPlain("op", kTaskFileOperatorScriptClassName, static_cast<ITaskFileOperator*>(op.Get()));
    }
    void TearDown() override {
        // The kept callbacks belong to script handlers. The member op outlives TearDown, so they
        // are released here, while the base fixture is still up.
        op->callbacks.clear();
        TaskScriptFixture::TearDown();
    }
    os::ComPtr<CScriptFileOperator> op = os::ComObject<CScriptFileOperator>::Create();
    os::ComPtr<CScriptTaskExtra> extra = os::ComObject<CScriptTaskExtra>::Create();
};

// A setting made by the operator is filled, added (as itself, as its record
// and in a table) and removed again; a table with a hole or an element of
// another class raises the argument error and adds nothing.
TEST_F(TaskFileOperatorScriptTest, AVipServerSettingMadeByTheOperatorIsAddedAndRemoved) {
    ASSERT_EQ(Run("hr, s = op:CreateVipServerInfoSetting() return hr, tostring(s),"
                  " s:SetUrl('http://vip/1'), s:SetCookie('k=1')"),
              "0,Mabrin.Torvane.VipServerInfoSetting.Class,0,0");
    // The setting passes as its parent class, directly, in a table and through GetBasedObject.
    // Just the first call gives a flag, so one log entry ends in "replace", and {s, s} names the
    // URL twice.
    EXPECT_EQ(Run("return op:AddVipServerResource(s, true), op:AddVipServerResource({s}),"
                  " op:AddOffLineServerResource(s:GetBasedObject()),"
                  " op:RemoveVipServerResource(s), op:RemoveOfflineServerResource({s, s})"),
              "0,0,0,0,0");
    EXPECT_EQ(op->log, (std::vector<std::string>{
                           "AddVipServerResource http://vip/1 replace",
                           "AddVipServerResource http://vip/1",
                           "AddOffLineServerResource http://vip/1",
                           "RemoveVipServerResource http://vip/1",
                           "RemoveOfflineServerResource http://vip/1 http://vip/1",
                       }));
    op->log.clear();
    // Each list is wrong in its own way: a nil at 2, an operator behind a good setting, an
    // operator alone, a text in a table, a bare number.
    for (const char* list : {"{s, nil, s}", "{s, op}", "op", "{s, 'x'}", "5"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(Run(std::string("return op:AddVipServerResource(") + list + ")"), "error");
    }
    // Two of the lists begin with a good s, so an empty log proves that the whole list is checked
    // before the operator is called.
    EXPECT_TRUE(op->log.empty());
    // A peer setting passes where peers are asked for, a server setting does not.
    EXPECT_EQ(Run("p = select(2, op:CreateVipPeerInfoSetting())"
                  " return op:AddOfflinePeerResource({p, p:GetBasedObject()}, true)"),
              "0");
    EXPECT_EQ(Run("return op:AddOfflinePeerResource(s)"), "error");
    // The 2 counts p and its based object, the 1 is the replace flag. The refused server setting
    // left no entry.
    EXPECT_EQ(op->log, std::vector<std::string>{"AddOfflinePeerResource 2 1"});
}

// Peer ids are the first 16 characters; shorter texts give the default id; a
// single empty text removes nothing.
TEST_F(TaskFileOperatorScriptTest, PeerIdsAreTheirFirstSixteenCharacters) {
    // The first text has 20 characters, of which the last four are dropped. In the table the
    // second has 15, one too few, and the third exactly 16.
    EXPECT_EQ(Run("return op:RemoveOfflinePeerResource('ABCDEFGHIJKLMNOPQRST'),"
                  " op:RemoveOfflinePeerResource(''),"
                  " op:RemoveOfflinePeerResource({'', 'ABCDEFGHIJKLMNO', 'ABCDEFGHIJKLMNOP'})"),
              "0,0,0");
    // The default id reads as sixteen '0' characters, so the empty and the 15-character text give
    // 32 zeros before the third id: 3 * 16 = 48 characters. The entry with nothing after its space
    // is the count of 0.
    EXPECT_EQ(op->log,
              (std::vector<std::string>{
                  "RemoveOfflinePeerResource ABCDEFGHIJKLMNOP", "RemoveOfflinePeerResource ",
                  "RemoveOfflinePeerResource 00000000000000000000000000000000ABCDEFGHIJKLMNOP"}));
    EXPECT_EQ(Run("return op:RemoveOfflinePeerResource({'A', 5})"), "error");
}

// The four requests take their values and handlers at their positions and
// complete through their sinks with (operator, code, cookie).
TEST_F(TaskFileOperatorScriptTest, TheFourRequestsCompleteThroughTheirSinks) {
    // A handler may be a function or a table with a Complete field. Nothing completes yet, because
    // the double just keeps the callbacks.
    ASSERT_EQ(Run("f = function(source, hr, cookie) log(tostring(source), hr, cookie) end"
                  " return op:RequestPlayUrlAsync(f, 1), op:RequestVipResourceInfoStatusAsync(true,"
                  " f, 2), op:RequestVipResourceInfoListAsync({Complete = f}, 3),"
                  " op:RequestCdnResourceCountAsync('x', f, 4)"),
              "0,0,0,0");
    EXPECT_EQ(op->log, (std::vector<std::string>{"RequestPlayUrlAsync sink 1",
                                                 "RequestVipResourceInfoStatusAsync 1 sink 2",
                                                 "RequestVipResourceInfoListAsync sink 3",
                                                 "RequestCdnResourceCountAsync 0 sink 4"}));
    // An ASSERT, since the loop below indexes the four entries and must not run with fewer.
    ASSERT_EQ(op->callbacks.size(), 4u);
    const os::IID* ids[] = {&IPlayUrlCallback::kIid, &IVipResourceInfoStatusCallback::kIid,
                            &IVipResourceInfoListCallback::kIid, &ICdnResourceCountCallback::kIid};
    for (uint32_t i = 0; i < 4; ++i) {
        os::ComPtr<IEngineRequestCallback> sink;
        // Each sink must answer to its own callback interface. The result is then used as
        // IEngineRequestCallback, which relies on the four interfaces sharing that layout.
        ASSERT_EQ(op->callbacks[i]->QueryInterface(*ids[i], sink.PutVoid()), S_OK);
        // The CDN sink is told by the operator's third interface, as the request does.
        os::IUnknown* source =
            i == 3 ? static_cast<os::IUnknown*>(static_cast<ITaskFileOperator3*>(op.Get()))
                   : static_cast<ITaskFileOperator*>(op.Get());
        // Plays the part of the finished request; i + 1 is the cookie the script gave to that
        // request.
        EXPECT_EQ(sink->Complete(source, S_OK, i + 1), S_OK);
    }
    // The fourth line names the same class although its source came in through another interface.
    EXPECT_EQ(lines, (std::vector<std::string>{"Mabrin.Torvane.TaskFileOperator.Class 0 1",
                                               "Mabrin.Torvane.TaskFileOperator.Class 0 2",
                                               "Mabrin.Torvane.TaskFileOperator.Class 0 3",
                                               "Mabrin.Torvane.TaskFileOperator.Class 0 4"}));
    op->log.clear();
    // Without a handler the operator still gets the request, with a null callback and cookie 0;
    // the 2 is the maximum count, not a cookie.
    EXPECT_EQ(Run("return op:RequestPlayUrlAsync(), op:RequestCdnResourceCountAsync(2)"), "0,0");
    EXPECT_EQ(op->log, (std::vector<std::string>{"RequestPlayUrlAsync null 0",
                                                 "RequestCdnResourceCountAsync 2 null 0"}));
}

// Result shapes: a string always given, objects only on success, the
// position as a signed 64-bit value, argument 1 checked by class.
TEST_F(TaskFileOperatorScriptTest, ResultShapesAndTheirObjects) {
    // E_FAIL, 0x80004005, reads as -2147467259 when signed. The comma at the end shows the second
    // result, an empty string.
    EXPECT_EQ(Run("return op:GetPlayUrl()"), "-2147467259,");
    EXPECT_EQ(Run("return op:GetFileIndex()"), "0,-1");
    EXPECT_EQ(Run("return op:GetResourceDownloadSize(8)"), "0,1099511627776");
    EXPECT_EQ(Run("return tostring(select(2, op:GetTaskExtra())),"
                  " tostring(select(2, op:GetVipResourceInfoList()))"),
              "Mabrin.Torvane.TaskExtra.Class,Mabrin.Torvane.VipResourceInfoList.Class");
    EXPECT_EQ(Run("d = select(2, op:GetResourceStatusDetail(8, 0)) return tostring(d)"),
              "Mabrin.Torvane.ResourceStatusDetail.Class");
    EXPECT_EQ(Run("return d:GetResourceId()"), "0,peer-1");
    EXPECT_EQ(Run("return d:GetRedirectResourceId()"), "-2147467259,");
    EXPECT_EQ(Run("return d:GetReceiveSize()"), "0,1.844674407371e+19");
    // A failure gives one result and no nil behind it. The cast is needed because scripts see the
    // code as a signed number.
    EXPECT_EQ(Run("return op:GetResourceStatusDetail(8, 1)"),
              std::to_string(static_cast<int32_t>(kIndexOutOfRange)));
    EXPECT_EQ(Run("return op:SetDownloadPosition(4294967296.5), op:SetDownloadVideoFileTime(-1)"),
              "0,0");
    EXPECT_EQ(op->log, (std::vector<std::string>{"SetDownloadPosition 4294967296",
                                                 "SetDownloadVideoFileTime -1"}));
    // The dot instead of a colon puts a value other than op at argument 1, which the class check
    // refuses.
    EXPECT_EQ(Run("return op.GetPlayUrl(extra)"), "error");
}

}  // namespace
}  // namespace ZkTorvane
