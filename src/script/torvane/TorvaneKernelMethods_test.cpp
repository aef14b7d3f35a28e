// The global object's settings, queries, ids and requests over the kernel
// double: what each method reads, what it hands the kernel and what it pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/KernelAsyncRequests.h"
#include "script/torvane/TorvaneScriptMethods.h"
#include "script/torvane/TorvaneScriptTestSupport.h"

namespace ZkTorvane {
namespace {

// Forty digits in upper case, the form in which the double logs ids, so the same text serves as
// input and as expected log.
constexpr char kCid[] = "00112233445566778899AABBCCDDEEFF00112233";
// Result codes reach Lua as signed 32-bit integers, so E_INVALIDARG (0x80070057) reads -2147024809
// here.
const std::string kInvalidArg = std::to_string(int32_t(E_INVALIDARG));

// Runs tables of Lua calls against the kernel double and checks two things for each: the values
// the script gets back and the line the double logged. Together they show that a refused argument
// stops before the kernel and that an accepted one arrives converted as expected.
class TorvaneKernelMethodsTest : public testing::TorvaneScriptFixture {
protected:
    void SetUp() override {
        TorvaneScriptFixture::SetUp();
        // Calls build damaged ids from this global: cid:sub(2) has 39 digits, cid .. '0' has 41.
        lua_pushstring(L, kCid);
        lua_setglobal(L, "cid");
    }
    struct Case {
        // The pointers are not owned. Text built inside a RunCases argument lives until that call
        // returns, which is long enough; a Case kept beyond it would dangle.
        const char* call;
        // The returned values joined by commas: empty when the method returns none, "error" when
        // the call raises a Lua error.
        const char* result;
        const char* logged;  // null: the kernel is not called
    };
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.call);
            EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
            // The whole log is compared, so a second kernel call fails the case just as a missing
            // one does.
            EXPECT_EQ(TakeLog(),
                      c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
        }
    }
};

// The calls succeed here, so results start with code 0, except for
// IsAccelerateForInvalidOriginDisabled, which gives a bare boolean. Outputs follow in parameter
// order; 32-bit ones are signed, which is why a status can read -1.
TEST_F(TorvaneKernelMethodsTest, SharedAndOwnShapesForwardAndPush) {
    // Absent and nil arguments are not always alike: EnableProcessProtect(1) logs 1 for its second
    // value, but an explicit nil logs 0. EnableDcdn() turns the switch on, while EnableDht(nil)
    // turns it off. Large 64-bit outputs become Lua numbers printed with 14 significant digits, so
    // 2^64 - 1 shows as 1.844674407371e+19. Left-out arguments may gain defaults, as in
    // GetFlowRateForTime(2), which logs 2 0 1. The URL bytes D6 D0 arrive as the UTF-8 bytes E4 B8
    // AD, so that text is converted on the way.
    RunCases({
        {"torvane:SetProductFlag(2^32 - 1)", "0", "SetProductFlag 4294967295"},
        {"torvane:EnableDht(1)", "0", "EnableDht 1"},
        {"torvane:EnableDht(nil)", "0", "EnableDht 0"},
        {"torvane:IsDhtEnabled()", "0", "IsDhtEnabled"},
        {"torvane:SetProductVersion('9.1')", "0", "SetProductVersion 9.1"},
        {"torvane:GetProductVersion()", "0,9.1", "GetProductVersion"},
        {"torvane:GetProductFlag()", "0,7", "GetProductFlag"},
        {"torvane:GetDhtStatus()", "0,-1", "GetDhtStatus"},
        {"torvane:GetDownloadSpeedLimit()", "0,1024", "GetDownloadSpeedLimit"},
        {"torvane:GetListenPort()", "0,65535,0", "GetListenPort"},
        {"torvane:GetDefaultListenPort()", "0,1,2", "GetDefaultListenPort"},
        {"torvane:GetPeerId()", "0,0123456789ABCDEF", "GetPeerId"},
        {"torvane:GetGlobalDownloadSpeed(-1)", "0,5", "GetGlobalDownloadSpeed -1"},
        {"torvane:SetStartedTaskLimit(4)", "0", "SetStartedTaskLimitEx 4 0"},
        {"torvane:SetStartedTaskLimit(4, 1)", "0", "SetStartedTaskLimitEx 4 1"},
        {"torvane:GetStartedTaskLimit()", "0,3", "GetStartedTaskLimitEx 0"},
        {"torvane:GetTotalDataFlowRate()", "0,1,9.2233720368548e+18,1.844674407371e+19,0",
         "GetTotalDataFlowRate"},
        {"torvane:GetEpProcessId()", "0,-2", "GetEpProcessId"},
        {"torvane:ForbidPipe(1, 2)", "0", "ForbidPipe 1 2 1"},
        {"torvane:ForbidPipe(1, 2, false)", "0", "ForbidPipe 1 2 0"},
        {"torvane:SetApplicationSpeedLimit(1, 'x', 3, true)", "0,77",
         "SetApplicationSpeedLimit 1 0 3 1 4294967295"},
        {"tostring(select(5, torvane:GetCurrentApplicationSpeedLimit()))", "true",
         "GetCurrentApplicationSpeedLimit"},
        {"torvane:GetFlowRateForTime(2)", "0,9,10", "GetFlowRateForTime 2 0 1"},
        {"torvane:GetFlowRateForTime(2, 5, 0)", "0,9,10", "GetFlowRateForTime 2 5 0"},
        {"torvane:GetUrlFeature('u', 1)", "0,text", "GetUrlFeature u 1"},
        {"tostring(select(2, torvane:GetUrlFeature('u', 2)))", "true", "GetUrlFeature u 2"},
        {"torvane:GetUrlFeature('u', 3)", "0,nil", "GetUrlFeature u 3"},
        {"tostring(torvane:IsAccelerateForInvalidOriginDisabled())", "true",
         "IsAccelerateForInvalidOriginDisabled"},
        {"torvane:EnableProcessProtect(1)", "0", "EnableProcessProtect 1 1"},
        {"torvane:EnableProcessProtect(1, nil)", "0", "EnableProcessProtect 1 0"},
        {"torvane:EnableDcdn()", "0", "EnableDcdn 1"},
        {"torvane:EnableDcdn(false)", "0", "EnableDcdn 0"},
        {"torvane:GetProtectedProcessStatus(1)", "0", "GetProtectedProcessStatus 1"},
        {"torvane:GetLocalPeerInfo()", "0,PEERPEERPEERPEER,\xD6\xD0,4,3,5,6,7", "GetLocalPeerInfo"},
        {"torvane:IsValdrunPrivateUrl('\xD6\xD0')", "0", "IsValdrunPrivateUrl \xE4\xB8\xAD"},
        {"torvane:GetProtectedProcessStatus(0)", "0,\xD6\xD0.exe,3", "GetProtectedProcessStatus 0"},
    });
}

// GetProductFlag still pushes its 7 after the failure code, whereas GetDefaultListenPort and
// GetLocalPeerInfo push the code alone. GetPeerId's trailing comma is a second value, an empty
// text. The boolean query has no code to show and answers false.
TEST_F(TorvaneKernelMethodsTest, AFailurePushesItsCodeAndTheOutValuesItsShapeSays) {
    // The double returns this code but still fills outputs such as the product flag. As a signed
    // integer E_FAIL (0x80004005) is -2147467259.
    doubleKernel->answer = E_FAIL;
    RunCases({
        {"torvane:GetProductFlag()", "-2147467259,7", "GetProductFlag"},
        {"torvane:GetDefaultListenPort()", "-2147467259", "GetDefaultListenPort"},
        {"torvane:GetPeerId()", "-2147467259,", "GetPeerId"},
        {"torvane:SetApplicationSpeedLimit(1, 2, 3, true, 9)", "-2147467259",
         "SetApplicationSpeedLimit 1 2 3 1 9"},
        {"torvane:GetLocalPeerInfo()", "-2147467259", "GetLocalPeerInfo"},
        {"tostring(torvane:IsAccelerateForInvalidOriginDisabled())", "false",
         "IsAccelerateForInvalidOriginDisabled"},
    });
}

// Cut to 16 bits, 65536 would become port 0 and -1 would become 65535, both of which the first
// case accepts as ports. An out-of-range number therefore gives E_INVALIDARG, while a missing port
// or a NaN (0/0) raises an argument error.
TEST_F(TorvaneKernelMethodsTest, PortsOutside16BitsAreRefusedNotCut) {
    RunCases({
        {"torvane:SetListenPort(65535, 0)", "0", "SetListenPort 65535 0"},
        {"torvane:SetListenPort(65536, 80)", kInvalidArg.c_str(), nullptr},
        {"torvane:SetListenPort(80, -1)", kInvalidArg.c_str(), nullptr},
        {"torvane:SetListenPort(80)", "error", nullptr},
        {"torvane:SetListenPort(0/0, 80)", "error", nullptr},
    });
}

// SaveFileInfoToCidStore wants exactly 40 digits in both ids, and the refused texts have 38, 39,
// 41 and 42 digits or a letter that is not hexadecimal. Lower case decodes to the same bytes, so
// it logs like upper case. The size 2^40 checks that more than 32 bits get through.
TEST_F(TorvaneKernelMethodsTest, IdTextsThatDoNotDecodeReachNoCall) {
    const std::string lower = "00112233445566778899aabbccddeeff00112233";
    RunCases({
        {"torvane:SaveFileInfoToCidStore('/f', 2^40, cid, cid, 1)", "0",
         "SaveFileInfoToCidStore /f 1099511627776 00112233445566778899AABBCCDDEEFF00112233 "
         "00112233445566778899AABBCCDDEEFF00112233 1"},
        {"torvane:SaveFileInfoToCidStore('/f', 1, cid:lower(), cid, 1)", "0",
         "SaveFileInfoToCidStore /f 1 00112233445566778899AABBCCDDEEFF00112233 "
         "00112233445566778899AABBCCDDEEFF00112233 1"},
        {"torvane:SaveFileInfoToCidStore('/f', 1, cid:sub(2), cid, 1)", kInvalidArg.c_str(),
         nullptr},
        {"torvane:SaveFileInfoToCidStore('/f', 1, cid .. '0', cid, 1)", kInvalidArg.c_str(),
         nullptr},
        {"torvane:SaveFileInfoToCidStore('/f', 1, cid, cid .. '00', 1)", kInvalidArg.c_str(),
         nullptr},
        {"torvane:SaveFileInfoToCidStore('/f', 1, cid:sub(3), cid, 1)", kInvalidArg.c_str(),
         nullptr},
        {"torvane:SaveFileInfoToCidStore('/f', 1, 'G' .. cid:sub(2), cid, 1)", kInvalidArg.c_str(),
         nullptr},
        // The Delete pair reads the first 40 characters; fewer give no values.
        {"torvane:DeleteFileInfoFromCidStoreByCid(cid .. 'zz')", "0",
         "DeleteFileInfoFromCidStoreByCid 00112233445566778899AABBCCDDEEFF00112233"},
        {"torvane:DeleteFileInfoFromCidStoreByCid(cid:sub(2))", "", nullptr},
        {"torvane:DeleteFileInfoFromCidStoreByCid('x' .. cid:sub(2))", kInvalidArg.c_str(),
         nullptr},
        // The DCDN pair too, but fewer than 40 are refused.
        {"torvane:DeleteDcdnTask(cid .. '1')", "0",
         "DeleteDcdnTask 00112233445566778899AABBCCDDEEFF00112233"},
        {"torvane:DeleteDcdnTask(cid:sub(2))", kInvalidArg.c_str(), nullptr},
        {"torvane:DeleteDcdnTask(cid:sub(1, 39) .. '-')", kInvalidArg.c_str(), nullptr},
        {"torvane:AddDcdnTask(cid, '', 1, true)", kInvalidArg.c_str(), nullptr},
    });
}

// The two methods read tables differently. AddDcdnTask skips elements that are not strings, so {5,
// 'a', ''} arrives as [a]; CreateFileExistenceChecker turns the number 7 into text and raises an
// error on a nil or table element. Both drop empty texts from a table. A lone '' is a list of one
// empty text for AddDcdnTask, but leaves the checker without a path.
TEST_F(TorvaneKernelMethodsTest, ListArgumentsKeepTheirTexts) {
    // The log line carries both ids, each after a space, between the method name and the size.
    const std::string ids = std::string(" ") + kCid + " " + kCid;
    RunCases({
        {"torvane:AddDcdnTask(cid, cid, 2^33, true, {5, 'a', ''}, '')", "0",
         ("AddDcdnTask" + ids + " 8589934592 1 [a] []").c_str()},
        {"torvane:AddDcdnTask(cid, cid, 1, false, nil, {'x', 'y'})", "0",
         ("AddDcdnTask" + ids + " 1 0 [] [x,y]").c_str()},
        {"torvane:AddDcdnTask(cid, cid, 1, false, true)", "error", nullptr},
        {"torvane:CreateFileExistenceChecker({'', '/a', 7}, '/dir')", "0",
         "CreateFileExistenceChecker [/a,7] /dir"},
        {"torvane:CreateFileExistenceChecker('/b')", "0", "CreateFileExistenceChecker [/b] "},
        {"torvane:CreateFileExistenceChecker({})", kInvalidArg.c_str(), nullptr},
        {"torvane:CreateFileExistenceChecker('')", kInvalidArg.c_str(), nullptr},
        {"torvane:CreateFileExistenceChecker({'/a', nil, '/b'})", "error", nullptr},
        {"torvane:CreateFileExistenceChecker({'/a', {}})", "error", nullptr},
    });
}

// Completes the kernel's kept request callback as the kernel would, with
// another source than the global object.
template <class Callback>
HRESULT CompleteKept(testing::CKernelDouble* kernel, HRESULT result, uint32_t cookie) {
    os::ComPtr<Callback> callback;
    // A callback that was not kept, or does not answer the interface, gives a code that fails the
    // caller's S_OK check instead of a null call.
    if (!kernel->callback ||
        FAILED(kernel->callback->QueryInterface(Callback::kIid, callback.PutVoid())))
        return E_NOINTERFACE;
    // The callback itself is passed as the source. It could not answer GetProductFlag from Lua, so
    // a handler that succeeds with its first argument must have received the global object.
    return callback->Complete(kernel->callback.Get(), result, cookie);
}

// Each request is made first and its kept callback completed afterwards, so the handler must
// outlive the call that passed it. With no handler the kernel gets a null callback and cookie 0; a
// handler without a cookie is an error and reaches no kernel call.
TEST_F(TorvaneKernelMethodsTest, RequestsCompleteWithTheGlobalObjectCodeAndCookie) {
    // GetProductFlag returns a code and a value, but a Lua call in the middle of an argument list
    // yields only its first result. The handler therefore logs the code 0 and not the 7.
    const char* handler = "function(g, hr, c) log(tostring(g), g:GetProductFlag(), hr, c) end";
    RunCases({
        {(std::string("torvane:RequestDefaultListenPortAsync(") + handler + ", 3)").c_str(), "0",
         "RequestDefaultListenPortAsync sink #3"},
    });
    EXPECT_EQ(CompleteKept<IDefaultListenPortCallback>(doubleKernel.Get(), -5, 3), S_OK);
    // The handler's own GetProductFlag call went into the kernel log; left there, it would break
    // the next case's exact comparison.
    TakeLog();
    RunCases({
        {(std::string("torvane:RequestUploadDataBytesAsync(257, ") + handler + ", 4)").c_str(), "0",
         "RequestUploadDataBytesAsync 1 sink #4"},
    });
    EXPECT_EQ(CompleteKept<IUploadDataBytesCallback>(doubleKernel.Get(), 0, 4), S_OK);
    TakeLog();
    // The four status requests share one sink that answers all three callbacks.
    RunCases({
        {(std::string("torvane:RequestLocalPeerInfoAsync({Complete = ") + handler + "}, 5)")
             .c_str(),
         "0", "RequestLocalPeerInfoAsync sink #5"},
    });
    // Both completions reach the same kept callback through different interfaces, so the first
    // must not use up the handler. Result codes 1 and 2 tell the two apart, as the cookie is 5 for
    // both.
    EXPECT_EQ(CompleteKept<I3rdSpeedLimitStatusCallback>(doubleKernel.Get(), 1, 5), S_OK);
    EXPECT_EQ(CompleteKept<IProcessProtectStatusCallback>(doubleKernel.Get(), 2, 5), S_OK);
    TakeLog();
    const std::string global = kTorvaneScriptClassName;
    // One line per completion, in order: the global object's text, the GetProductFlag code, the
    // result and the cookie. The last two come from a handler given as a table, whose Complete
    // gets the global object first and not the table.
    EXPECT_EQ(lines, (std::vector<std::string>{global + " 0 -5 3", global + " 0 0 4",
                                               global + " 0 1 5", global + " 0 2 5"}));
    // SetDcdnQuota is SetDcdnQuotaAsync; its handler sits at 5 whatever comes before.
    RunCases({
        {"torvane:SetDcdnQuota('q')", "0", "SetDcdnQuotaAsync q 0 0 null #0"},
        {"torvane:SetDcdnQuotaAsync('q', 2^40, 3)", "0",
         "SetDcdnQuotaAsync q 1099511627776 3 null #0"},
        {"torvane:SetDcdnQuota('q', nil, nil, function() end, 9)", "0",
         "SetDcdnQuotaAsync q 0 0 sink #9"},
        {"torvane:RequestDefaultListenPortAsync()", "0", "RequestDefaultListenPortAsync null #0"},
        {"torvane:RequestDefaultListenPortAsync(function() end)", "error", nullptr},
    });
}

// Guards the method table against a name entered twice by accident, which a lookup by name would
// hide. The one accepted repeat is counted apart, so losing it or adding a third entry fails too.
TEST_F(TorvaneKernelMethodsTest, OnlyGetDownloadSpeedLimitIsEnteredTwice) {
    std::vector<std::string> names;
    int downloadSpeedLimit = 0;
    // The table has no stored length; an entry with a null name ends it.
    for (const ZKLRT_Method* m = kTorvaneScriptMethods; m->name; ++m) {
        names.push_back(m->name);
        downloadSpeedLimit += std::string(m->name) == "GetDownloadSpeedLimit";
    }
    EXPECT_EQ(downloadSpeedLimit, 2);
    // Sorting brings equal names together, which adjacent_find needs to see every repeat.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end(),
                                 [](const std::string& a, const std::string& b) {
                                     // Pairs of the accepted name do not count as a match, so
                                     // reaching the end means no other name repeats.
                                     return a == b && a != "GetDownloadSpeedLimit";
                                 }),
              names.end());
}

}  // namespace
}  // namespace ZkTorvane
