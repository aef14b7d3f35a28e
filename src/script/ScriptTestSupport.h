// Test fixtures of the binding: recording doubles of the kernel object and of
// the task manager, a script state with the runtime, the global object's class
// and a holder of its own over the kernel double (the process-wide holder
// stays untouched), and one that adds a TaskMgr holder over the task manager
// double with the classes its events push. Interface thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/TaskMgrInterfaces.h"
#include "kernel/events/TaskMgrEventFirer.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"
#include "script/KernelSlotsTestSupport.h"
#include "script/runtime/HexKeyText.h"
#include "script/runtime/ScriptObject.h"
#include "script/task/TaskScriptMethods.h"
#include "script/taskmgr/EnumTaskScriptMethods.h"
#include "script/taskmgr/TaskMgrScriptHolder.h"
#include "script/taskmgr/TaskMgrScriptMethods.h"
#include "script/torvane/TorvaneScriptHolder.h"
#include "script/torvane/TorvaneScriptMethods.h"
#include "task/model/TaskBasicInterfaces.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane::testing {

// Logs each call it gets ("Name" or "Name arg"); answers `answer` from the
// start-up, subscription and state operations, and keeps the listeners.
class CRecordingKernel : public CKernelTestSlots {
public:
    using Interfaces =
        os::InterfaceMap<ITorvane, ITorvane2, ITorvane3, ITorvane4, ITorvane5, ITorvane6, ITorvane7,
                         ITorvane8, ITorvane9, ITorvane10, ITorvane11, ITorvane12>;

    // The argument is part of the entry, so a test that compares log lines checks the folder too:
    // "/data" gives "InitializeInitially /data".
    HRESULT InitializeInitially(const char16_t* folder) override {
        return Log("InitializeInitially " + os::ToUtf8(folder));
    }
    // Flags 3 with a callback and cookie 7 are logged as "InitializeAsync 3 sink #7"; without a
    // callback the word is "null". The callback is only kept, so the test decides when, and
    // whether, it fires.
    HRESULT InitializeAsync(uint32_t flags, os::IUnknown* callback, uint32_t cookie) override {
        log.push_back("InitializeAsync " + std::to_string(flags) +
                      (callback ? " sink #" : " null #") + std::to_string(cookie));
        // Replaces the callback of an earlier call and holds a reference until TearDown clears it.
        startupCallback = os::ComPtr<os::IUnknown>(callback);
        return answer;
    }
    // The flags are written even when answer is a failure, and pFlags must not be null.
    HRESULT GetInitializationInfo(uint32_t* pFlags) override {
        *pFlags = 6;
        return Log("GetInitializationInfo");
    }
    HRESULT Uninitialize() override { return Log("Uninitialize"); }
    HRESULT GetStoragePath(os::BSTR* pPath) override {
        // A failing answer is logged and returned with pPath untouched. Otherwise the result is
        // that of the string copy, so a success code other than S_OK in answer does not reach the
        // caller.
        if (FAILED(answer)) return Log("GetStoragePath");
        (void)Log("GetStoragePath");
        return os::CopyToBstrOut(u"/data/", pPath);
    }
    // The HRESULT itself is the reply to the question, so a test chooses it through answer.
    HRESULT IsBusy() override { return Log("IsBusy"); }
    HRESULT StartDownloadProcess() override { return Log("StartDownloadProcess"); }
    HRESULT AttachEvent(os::IUnknown* listener) override {
        // Kept whatever the answer will be, so the list also shows a listener whose subscription
        // was refused. The same listener attached twice is in it twice.
        listeners.emplace_back(listener);
        // Both branches log. A subscribeAnswer other than S_OK wins over answer: with
        // subscribeAnswer E_FAIL and answer S_OK the caller gets E_FAIL. With subscribeAnswer S_OK
        // it gets answer.
        return subscribeAnswer == S_OK ? Log("AttachEvent") : (Log("AttachEvent"), subscribeAnswer);
    }
    HRESULT DetachEvent(os::IUnknown* listener) override {
        // Takes out every entry with this very pointer, so one call undoes a double attach. A
        // listener that was not attached changes nothing and is no error.
        std::erase_if(listeners, [&](const auto& p) { return p.Get() == listener; });
        return subscribeAnswer == S_OK ? Log("DetachEvent") : (Log("DetachEvent"), subscribeAnswer);
    }
    // From here down the operations answer E_NOTIMPL, leave their out pointers unwritten and add
    // nothing to log. A test that needs one of them derives from this class and overrides it, as
    // the surface test's kernel does for the proxies.
    HRESULT GetP2spDownloadHelper(IP2spDownloadHelper**) override { return E_NOTIMPL; }
    HRESULT GetBtDownloadHelper(IBtDownloadHelper**) override { return E_NOTIMPL; }
    HRESULT GetEmuleDownloadHelper(IEmuleDownloadHelper**) override { return E_NOTIMPL; }
    HRESULT GetTaskMgr(ITaskMgr**) override { return E_NOTIMPL; }
    HRESULT GetCategoryMgr(ICategoryMgr**) override { return E_NOTIMPL; }
    HRESULT CreateProxyInfoSetting(IProxyInfo**) override { return E_NOTIMPL; }
    HRESULT GetHubProxy(IProxyInfo**) override { return E_NOTIMPL; }
    HRESULT CreateProxyVerifier(IProxyInfo*, IProxyVerifier**) override { return E_NOTIMPL; }
    HRESULT ReleaseBatchCallbackTracker(os::IUnknown*) override { return E_NOTIMPL; }
    HRESULT CreateBatchCallbackTracker(IBatchCallbackTracker**) override { return E_NOTIMPL; }
    HRESULT GetDhtStatus(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetUpnpStatus(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetGlobalDownloadSpeed(int32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetGlobalUploadSpeed(int32_t, uint32_t*) override { return E_NOTIMPL; }
    // For a yes or no question E_NOTIMPL is a third outcome, a failure and neither S_OK nor
    // S_FALSE, so it takes the error path of a caller that tells the three apart.
    HRESULT IsNated() override { return E_NOTIMPL; }
    HRESULT GetNetworkQuality(int32_t*) override { return E_NOTIMPL; }
    HRESULT GetDownloadBandwidth(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetUploadBandwidth(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTotalDataFlowRate(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetBandwidth(uint32_t, uint32_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetTaskTotalDownloadFlowRateInfo(int32_t, uint32_t*, uint64_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetTaskTotalUploadFlowRateInfo(int32_t, uint32_t*, uint64_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetSpeedLimitStatusInfo(uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetFlowRateForTime(uint32_t, uint32_t, uint32_t, uint64_t*, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateBatchFileAsyncOperator(uint32_t, IBatchFileAsyncOperator**) override {
        return E_NOTIMPL;
    }
    HRESULT StartBatchOperationJournal() override { return E_NOTIMPL; }
    HRESULT IsBatchOperationJournalStarted() override { return E_NOTIMPL; }
    HRESULT EndBatchOperationJournal() override { return E_NOTIMPL; }
    // The settings.
    HRESULT SetProductVersion(const char16_t*) override { return E_NOTIMPL; }
    // No string is allocated, so the caller has nothing to free after the failure.
    HRESULT GetProductVersion(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetProductFlag(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetProductFlag(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetPartnerId(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetPartnerId(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetListenPort(uint16_t, uint16_t) override { return E_NOTIMPL; }
    HRESULT GetListenPort(uint16_t*, uint16_t*) override { return E_NOTIMPL; }
    HRESULT EnableDht(bool) override { return E_NOTIMPL; }
    HRESULT IsDhtEnabled() override { return E_NOTIMPL; }
    HRESULT EnableUpnp(bool) override { return E_NOTIMPL; }
    HRESULT IsUpnpEnabled() override { return E_NOTIMPL; }
    // The proxy is not kept, so its reference count is the same after the call.
    HRESULT SetHubProxy(IProxyInfo*) override { return E_NOTIMPL; }
    HRESULT SetCurrentLanguage(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetCurrentLanguage(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetSpeedLimitMode(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetSpeedLimitMode(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetDownloadSpeedLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetDownloadSpeedLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetUploadSpeedLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetUploadSpeedLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetFileSystemBufferSize(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFileSystemBufferSize(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetFileSystemFlushBufferSize(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFileSystemFlushBufferSize(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetHalfOpenConnectionLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetHalfOpenConnectionLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetConnectionLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetConnectionLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetUserInfo(os::BSTR*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskSmartMoveTimeout(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskSmartMoveTimeout(uint32_t*) override { return E_NOTIMPL; }
    HRESULT EnableCommonP2sChannel(bool) override { return E_NOTIMPL; }
    HRESULT IsCommonP2sChannelEnabled() override { return E_NOTIMPL; }
    HRESULT EnableCommonP2pChannel(bool) override { return E_NOTIMPL; }
    HRESULT IsCommonP2pChannelEnabled() override { return E_NOTIMPL; }
    HRESULT SetEngineOptionMask(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT SetJumpKey(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetJumpKey(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT ForbidPipe(uint32_t, uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT IsPipeForbidden(uint32_t, uint32_t) override { return E_NOTIMPL; }
    // No identifier is written to the last argument, so there is none to pass to the cancelling
    // call.
    HRESULT SetTemporarySpeedLimitMode(uint32_t, uint32_t, uint32_t, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT CancelTemporarySpeedLimitMode(uint32_t) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskLimitEx(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskLimitEx(uint32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskSmartMoveTimeoutEx(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskSmartMoveTimeoutEx(uint32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetApplicationSpeedLimit(uint32_t, uint32_t, uint32_t, bool, uint32_t,
                                     uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetCurrentApplicationSpeedLimit(uint32_t*, uint32_t*, uint32_t*, bool*,
                                            uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetCriticalApplicationSpeedLimit(uint32_t*, uint32_t*, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT QueryApplicationSpeedLimit(uint32_t, uint32_t*, uint32_t*, uint32_t*, bool*,
                                       uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT CancelApplicationSpeedLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT AddSpeedProtectProcess(const char16_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT RemoveSpeedProtectProcess(const char16_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetLanUserCount(uint32_t) override { return E_NOTIMPL; }
    HRESULT DisableAccelerateForInvalidOrigin(bool) override { return E_NOTIMPL; }
    HRESULT IsAccelerateForInvalidOriginDisabled() override { return E_NOTIMPL; }
    HRESULT SetUserInfo(const char16_t*, const char16_t*, const char16_t*) override {
        return E_NOTIMPL;
    }
    HRESULT OnLogin(int32_t) override { return E_NOTIMPL; }
    HRESULT EnableProcessProtect(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT EnableDcdn(uint32_t) override { return E_NOTIMPL; }
    HRESULT IsDcdnEnabled() override { return E_NOTIMPL; }
    HRESULT EnableQueryDcdnResource(uint32_t) override { return E_NOTIMPL; }
    HRESULT IsQueryDcdnResourceEnabled() override { return E_NOTIMPL; }
    // The requests and the DCDN tasks.
    HRESULT RequestDefaultListenPortAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetDefaultListenPort(uint16_t*, uint16_t*) override { return E_NOTIMPL; }
    // Unlike InitializeAsync, the requests here do not keep their callback: it is neither called
    // nor given a reference. A function a script passes in must therefore be released by the
    // binding on its failure path.
    HRESULT RequestCommonP2pChannelCreditAsync(os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetCommonP2pChannelCredit(uint32_t*, uint32_t*, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT RequestUploadDataBytesAsync(uint8_t, os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetUploadDataBytes(uint64_t*) override { return E_NOTIMPL; }
    HRESULT ClearUploadDataBytes() override { return E_NOTIMPL; }
    HRESULT RequestDownloadDataBytesAsync(uint8_t, os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetDownloadDataBytes(uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetDcdnQuota(const char16_t*, uint64_t, uint32_t) override { return E_NOTIMPL; }
    // The two arrays and their counts are not read, so a caller may pass counts that match
    // nothing.
    HRESULT AddDcdnTask(const uint8_t*, const uint8_t*, uint64_t, uint32_t, const char16_t* const*,
                        uint32_t, const char16_t* const*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT DeleteDcdnTask(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT RequestProcessProtectStatusAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetProtectedProcessCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetProtectedProcessStatus(uint32_t, os::BSTR*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT RequestProcessProtectRecordAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetProtectProcessRecordCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetProtectProcessRecord(uint32_t, uint64_t*, uint64_t*, uint32_t*, uint64_t*) override {
        return E_NOTIMPL;
    }
    HRESULT SetDcdnQuotaAsync(const char16_t*, uint64_t, uint32_t, os::IUnknown*,
                              uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT Request3rdSpeedLimitStatusAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Get3rdSpeedLimitStatus(uint32_t*, uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT RequestLocalPeerInfoAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetLocalPeerInfo(uint8_t*, os::BSTR*, uint16_t*, uint16_t*, uint32_t*, uint32_t*,
                             uint32_t*) override {
        return E_NOTIMPL;
    }

    // One entry per logged call, in call order. It is not cleared by the calls, and each test
    // starts with an empty one because its fixture makes a new kernel.
    std::vector<std::string> log;
    // Read at the time of each call, so a test can change it between two calls.
    HRESULT answer = S_OK;
    // Concerns AttachEvent and DetachEvent only. It lets a test refuse a subscription while the
    // other operations still succeed.
    HRESULT subscribeAnswer = S_OK;
    // Owning references. For script listeners they hold on to functions of the Lua state, so they
    // have to be emptied before that state closes.
    std::vector<os::ComPtr<os::IUnknown>> listeners;
    os::ComPtr<os::IUnknown> startupCallback;

protected:
    ~CRecordingKernel() = default;

private:
    // Logs first and answers second, so a call that is made to fail is still seen.
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return answer;
    }
};

// A script state whose global "torvane" is a holder over a recording kernel
// (or over none); "log" collects what log(...) is called with, and errors the
// runtime reports go to `errors`.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        // The class must be known to the state before PushHolder pushes a value of it at the end
        // of this method.
        ASSERT_EQ(
            ZKLRT_RegisterClass(L, kTorvaneScriptClassName, kTorvaneScriptMethods, nullptr, 0), 1);
        // The fixture's address travels as the closure's only upvalue, where Self finds it again.
        // The runtime looks the sink up in the registry under this field, so it is set before any
        // chunk runs.
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &ScriptFixture::Sink, 1);
        lua_setfield(L, LUA_REGISTRYINDEX, ZKLRT_ERROR_SINK_FIELD);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &ScriptFixture::LogLine, 1);
        lua_setglobal(L, "log");
        kernel = os::ComObject<CRecordingKernel>::Create();
        // The holder is filled through its kernel slot, so it has a reference of its own beside
        // the fixture's kernel member.
        holder = std::make_unique<CTorvaneScriptHolder>();
        (void)static_cast<ITorvane*>(kernel.Get())
            ->QueryInterface(ITorvane::kIid, holder->KernelOut());
        // The script gets a pointer to the holder; the fixture remains its owner and destroys it
        // in TearDown.
        PushHolder(holder.get());
    }
    // The order matters: references to Lua functions first, then the holder, then the state, and
    // the kernel double last.
    void TearDown() override {
        // Bound functions let go of their references while the state is open.
        kernel->startupCallback = nullptr;
        // Clears listeners that a test left attached, so a script that never detaches does not
        // carry its functions past lua_close.
        kernel->listeners.clear();
        holder.reset();
        lua_close(L);
        // Closing the state runs the finalizers still due, so the test's reference to the double
        // is kept until that is done.
        kernel = nullptr;
    }
    // A class to register: its name, method table and parent class.
    struct ScriptClass {
        const char* name;
        const ZKLRT_Method* methods;
        // Null stands for a class without a parent and is passed to the runtime as it is.
        const char* parent = nullptr;
    };
    // Registers classes in order; a failure names its class (wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there).
    void RegisterClasses(std::initializer_list<ScriptClass> classes) {
        // A fatal assertion leaves only this method, not its caller, which is why callers wrap the
        // call. The classes after the failing one are then not registered.
        for (const ScriptClass& c : classes)
            ASSERT_EQ(ZKLRT_RegisterClass(L, c.name, c.methods, c.parent, 0), 1) << c.name;
    }
    // May be called again in a test to put another holder under the same global, such as one with
    // no kernel. The pushed value is taken off by lua_setglobal, so the stack ends as it began.
    void PushHolder(CTorvaneScriptHolder* h) {
        ASSERT_EQ(ZKLRT_PushZKObject(L, kTorvaneScriptClassName, h), 1);
        lua_setglobal(L, "torvane");
    }
    // Runs chunk; its results joined by "," ("error" when it failed, with the
    // text in errors). The stack is checked to be as before.
    std::string Run(const std::string& chunk) {
        // The height before the chunk: results lie above it, and each way out has to come back to
        // it.
        const int top = lua_gettop(L);
        // A syntax error leaves its message on the stack. It is copied before the pop, since the
        // pointer from lua_tostring is good only while the value stays there. The text goes back
        // to the caller and not into errors. The "=" makes Lua use the name as it stands in
        // messages, as in "chunk:1:".
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk") != 0) {
            std::string text = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "load failed: " + text;
        }
        // All results are kept. On failure the runtime has passed the text to Sink and must have
        // left neither function nor message behind, which the next line checks.
        if (ZKLRT_LuaCall(L, 0, LUA_MULTRET, u"test") != 0) {
            EXPECT_EQ(lua_gettop(L), top);
            return "error";
        }
        std::string out;
        // The results are at top + 1 and above. A chunk "return 1, nil, 'a'" gives "1,nil,a", and
        // one that returns nothing gives an empty string.
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            if (i > top + 1) out += ",";
            // lua_isstring is true for numbers as well, so they appear by value. Other types
            // appear by type name: "return true" gives "boolean", so a test that needs the value
            // wraps it in tostring. lua_tostring turns a number into a string in its slot, which
            // does no harm as the slot is dropped below.
            out += lua_isstring(L, i) ? lua_tostring(L, i) : luaL_typename(L, i);
        }
        lua_settop(L, top);
        return out;
    }

    // Open from SetUp to TearDown. Whatever holds references into it, such as callbacks and
    // listeners, has to let go before it closes.
    lua_State* L = nullptr;
    os::ComPtr<CRecordingKernel> kernel;
    // Owns the object behind the global "torvane". The script's value only points to it, so
    // replacing this member calls for a new PushHolder.
    std::unique_ptr<CTorvaneScriptHolder> holder;
    // One entry for each call of log(...), in order.
    std::vector<std::string> lines;
    // The texts of failed calls, as Sink receives them. Run answers just "error", so a test looks
    // here for the reason.
    std::vector<std::string> errors;

private:
    // Works only inside the closures SetUp makes, which carry the fixture as their first upvalue.
    static ScriptFixture* Self(lua_State* s) {
        return static_cast<ScriptFixture*>(lua_touserdata(s, lua_upvalueindex(1)));
    }
    static int Sink(lua_State* s) {
        // The first argument has to be a string or a number: for other values lua_tostring gives
        // null, from which no std::string can be built.
        Self(s)->errors.push_back(lua_tostring(s, 1));
        return 0;
    }
    static int LogLine(lua_State* s) {
        std::string line;
        // Arguments are joined by one space and shown as in Run: log("a", 2, true) adds "a 2
        // boolean", and log() adds an empty line.
        for (int i = 1; i <= lua_gettop(s); ++i) {
            if (i > 1) line += " ";
            line += lua_isstring(s, i) ? lua_tostring(s, i) : luaL_typename(s, i);
        }
        Self(s)->lines.push_back(line);
        return 0;
    }
};

// A task manager whose event lists are the kernel's own (tests fire them
// through `events`). It logs each other operation with its arguments as one
// line and answers `answer`, keeps the last callback it was given and hands
// out no objects.
class CRecordingTaskMgr : public ITaskMgr, public ITaskMgr2 {
public:
    using Interfaces = os::InterfaceMap<ITaskMgr, ITaskMgr2>;

    // The result is that of the event list and not answer, so a test cannot refuse a subscription
    // through answer here.
    HRESULT AttachEvent(os::IUnknown* sink) override {
        log.push_back("AttachEvent");
        return events.AttachEvent(sink);
    }
    HRESULT DetachEvent(os::IUnknown* sink) override {
        log.push_back("DetachEvent");
        return events.DetachEvent(sink);
    }
    // This and the other creating calls log their name and leave the out pointer unwritten. With
    // the default answer that means success without an object, so the caller has to have set its
    // pointer to null beforehand.
    HRESULT CreateP2spTask(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                           const char16_t*, IP2spTask**) override {
        return Log("CreateP2spTask");
    }
    HRESULT CreatePreDownloadP2spTask(const char16_t*, const char16_t*, IP2spTask**) override {
        return Log("CreatePreDownloadP2spTask");
    }
    HRESULT CreateImportedP2spTask(IP2spTaskImporterResult*, IP2spTask**) override {
        return Log("CreateImportedP2spTask");
    }
    HRESULT CreateBtTask(const char16_t* seedFile, IBtSeedFileInfo* info, const char16_t*,
                         const char16_t*, const uint32_t* indexes, uint32_t indexCount,
                         const char16_t* const* trackers, uint32_t trackerCount,
                         IBtTask**) override {
        // The two words "indexes" and "trackers" are written even for empty lists, which keeps the
        // lists apart. Seed file "a.torrent" with an info object, indexes 0 and 2 and tracker "u"
        // gives "CreateBtTask a.torrent info indexes 0 2 trackers u".
        std::string entry = "CreateBtTask " + os::ToUtf8(seedFile) + (info ? " info" : " null");
        entry += " indexes";
        // Runs by the count alone, so a null array is fine when its count is 0.
        for (uint32_t i = 0; i < indexCount; ++i) entry += " " + std::to_string(indexes[i]);
        entry += " trackers";
        for (uint32_t i = 0; i < trackerCount; ++i) entry += " " + os::ToUtf8(trackers[i]);
        return Log(entry);
    }
    HRESULT CreateImportedBtTask(IBtTaskImporterResult*, IBtSeedFileInfo*, const uint32_t*,
                                 uint32_t, const char16_t* const*, uint32_t, IBtTask**) override {
        return Log("CreateImportedBtTask");
    }
    HRESULT CreateEmuleTask(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                            const char16_t*, IEmuleTask**) override {
        return Log("CreateEmuleTask");
    }
    HRESULT CreateImportedEmuleTask(IEmuleTaskImporterResult*, IEmuleTask**) override {
        return Log("CreateImportedEmuleTask");
    }
    HRESULT CreateDuplicatedTask(ITask*, ITask**) override { return Log("CreateDuplicatedTask"); }
    // The entry ends in "single" to tell this overload from the one that takes an array, whose
    // entry carries a count. The callback is not kept here.
    HRESULT DestroyTaskAsync(ITaskBasic*, uint32_t, os::IUnknown*, uint32_t) override {
        return Log("DestroyTaskAsync single");
    }
    // Callback adds its own leading space, so cookie 5 with a sink gives "LoadInitiallyAsync sink
    // #5".
    HRESULT LoadInitiallyAsync(os::IUnknown* sink, uint32_t cookie) override {
        return Keep(sink, "LoadInitiallyAsync" + Callback(sink, cookie));
    }
    // Of the tasks only their number is logged; the array itself is not read.
    HRESULT LoadTaskAsync(ITaskBasic**, uint32_t count, uint32_t level, os::IUnknown* sink,
                          uint32_t cookie) override {
        return Keep(sink, "LoadTaskAsync " + std::to_string(count) + " level " +
                              std::to_string(level) + Callback(sink, cookie));
    }
    HRESULT EnumTask(int32_t, IEnumTask**) override { return Log("EnumTask"); }
    HRESULT FindTaskAsync(uint32_t, const char16_t*, uint32_t, os::IUnknown*, uint32_t) override {
        return Log("FindTaskAsync single");
    }
    HRESULT GetTaskFromId(uint64_t, ITaskBasic** ppBasic) override {
        // The copy takes a new reference and Detach passes it on, so each call costs the caller
        // one Release while found keeps its own. It is written whatever answer is, and null goes
        // out while found is null.
        if (ppBasic) *ppBasic = os::ComPtr<ITaskBasic>(found).Detach();
        return Log("GetTaskFromId");
    }
    HRESULT GetInstanceCounts(uint32_t*, uint32_t*) override { return Log("GetInstanceCounts"); }

    // The array form: two tasks with mode 1, a sink and cookie 9 give "DestroyTaskAsync 2 mode 1
    // sink #9".
    HRESULT DestroyTaskAsync(ITaskBasic**, uint32_t count, uint32_t mode, os::IUnknown* sink,
                             uint32_t cookie) override {
        return Keep(sink, "DestroyTaskAsync " + std::to_string(count) + " mode " +
                              std::to_string(mode) + Callback(sink, cookie));
    }
    // Binary keys (kinds 1 and 2) are logged in hexadecimal.
    HRESULT FindTaskAsync(uint32_t kind, const char16_t* const* keys, uint32_t count,
                          uint32_t scope, os::IUnknown* sink, uint32_t cookie) override {
        std::string entry = "FindTaskAsync " + std::to_string(kind);
        for (uint32_t i = 0; i < count; ++i) {
            // Kind 1 keys are read as 20 bytes and kind 2 keys as 16, so each buffer must be at
            // least that long. Other kinds are text ending in a null character. Reading a binary
            // key as text would stop at its first zero unit or run past its end.
            const size_t size = kind == 1 ? 20 : kind == 2 ? 16 : 0;
            entry += " " + (size ? EncodeHexKey(reinterpret_cast<const uint8_t*>(keys[i]), size)
                                 : os::ToUtf8(keys[i]));
        }
        return Keep(sink, entry + " scope " + std::to_string(scope) + Callback(sink, cookie));
    }
    HRESULT CreateP2spTaskEx(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                             const char16_t*, uint32_t urlCodePage, uint32_t referenceCodePage,
                             IP2spTask**) override {
        // Code pages are logged as signed numbers, so 0xFFFFFFFF reads as -1, the way a script
        // would have written it.
        return Log("CreateP2spTaskEx " + std::to_string(int32_t(urlCodePage)) + " " +
                   std::to_string(int32_t(referenceCodePage)));
    }
    HRESULT CreatePreDownloadP2spTaskEx(const char16_t* url, const char16_t*, uint32_t urlCodePage,
                                        uint32_t referenceCodePage, IP2spTask**) override {
        // The URL is logged here but the second string is not.
        return Log("CreatePreDownloadP2spTaskEx " + os::ToUtf8(url) + " " +
                   std::to_string(int32_t(urlCodePage)) + " " +
                   std::to_string(int32_t(referenceCodePage)));
    }

    std::vector<std::string> log;
    // A real event list, so what a test fires through it takes the path events take in the kernel.
    // Its listeners are released in the fixture's TearDown.
    CTaskMgrEventFirer events;
    // Returned by the logged operations except AttachEvent and DetachEvent, which answer from
    // events.
    HRESULT answer = S_OK;
    // The sink of the latest call that went through Keep. A call without a sink sets it to null,
    // so a test has to take it before making the next one.
    os::ComPtr<os::IUnknown> callback;
    // What GetTaskFromId hands out (nothing while null).
    os::ComPtr<ITaskBasic> found;

protected:
    ~CRecordingTaskMgr() = default;

private:
    static std::string Callback(os::IUnknown* sink, uint32_t cookie) {
        return (sink ? " sink #" : " null #") + std::to_string(cookie);
    }
    // Holds a reference before the answer is given, even a failing one, so a test can see whether
    // the binding passed a sink at all.
    HRESULT Keep(os::IUnknown* sink, std::string entry) {
        callback = os::ComPtr<os::IUnknown>(sink);
        return Log(std::move(entry));
    }
    // The entry is stored before answer is returned, so refused calls are in the log as well.
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return answer;
    }
};

// The script fixture with a global "taskMgr": a TaskMgr holder of its own
// over a recording task manager. The classes the task manager's events and
// methods push and take are registered too: the task and enumerator classes
// with their method tables, the others (whose tables this test program does
// not hold) with only their "__gc".
class TaskMgrScriptFixture : public ScriptFixture {
protected:
    // The base SetUp comes first, since it opens the state the classes are registered in.
    void SetUp() override {
        ScriptFixture::SetUp();
        // The wrapper ends SetUp when a class fails to register. Without it the method would go on
        // and push a holder of an unknown class.
        ASSERT_NO_FATAL_FAILURE(RegisterClasses({
            {kTaskMgrScriptClassName, kTaskMgrScriptMethods},
            {kTaskBasicScriptClassName, kTaskBasicScriptMethods},
            {kTaskScriptClassName, kTaskScriptMethods},
            {kP2spTaskScriptClassName, kP2spTaskScriptMethods, kTaskScriptClassName},
            {kBtTaskScriptClassName, kNoMethods, kTaskScriptClassName},
            {kEmuleTaskScriptClassName, kNoMethods, kTaskScriptClassName},
            {kTaskStatusDetailScriptClassName, kTaskStatusDetailScriptMethods},
            {kP2spTaskStatusDetailScriptClassName, kNoMethods, kTaskStatusDetailScriptClassName},
            {kBtTaskStatusDetailScriptClassName, kNoMethods, kTaskStatusDetailScriptClassName},
            {kEmuleTaskStatusDetailScriptClassName, kNoMethods, kTaskStatusDetailScriptClassName},
            {kTaskExtraScriptClassName, kCollectHolderOnly},
            {kTaskChannelInfoScriptClassName, kCollectPlainOnly},
            {kBtFileScriptClassName, kCollectPlainOnly},
            {kTaskFileOperatorScriptClassName, kCollectPlainOnly},
            {kEnumTaskScriptClassName, kEnumTaskScriptMethods},
            {kBtSeedFileInfoScriptClassName, kCollectPlainOnly},
        }));
        // The holder is built over the double and then pushed as a pointer. The fixture owns both
        // and takes them down in its own TearDown.
        taskMgr = os::ComObject<CRecordingTaskMgr>::Create();
        taskMgrHolder =
            std::make_unique<CTaskMgrScriptHolder>(static_cast<ITaskMgr*>(taskMgr.Get()));
        ASSERT_EQ(ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, taskMgrHolder.get()), 1);
        lua_setglobal(L, "taskMgr");
    }
    void TearDown() override {
        // The lists let go of the embedded sinks before the holder goes, and
        // a kept call sink of its functions while the state is open.
        taskMgr->events.ReleaseListeners();
        // The kept sink may hold script functions, whose release needs a state that is still open.
        taskMgr->callback = nullptr;
        // Before the base TearDown, because that closes the state.
        taskMgrHolder.reset();
        ScriptFixture::TearDown();
        // The double goes last, after the holder over it and after the finalizers that run when
        // the state closes.
        taskMgr = nullptr;
    }

    os::ComPtr<CRecordingTaskMgr> taskMgr;
    std::unique_ptr<CTaskMgrScriptHolder> taskMgrHolder;

private:
    // Nothing but the end entry. It serves classes that are registered with a parent, which have
    // no "__gc" of their own in the full registration either.
    static constexpr ZKLRT_Method kNoMethods[] = {{nullptr, nullptr, 0}};
    // Uses the collector for values kept through a holder. Of the classes registered above only
    // TaskExtra has it; the others with a bare "__gc" use the plain collector, and the two must
    // not be swapped.
    static constexpr ZKLRT_Method kCollectHolderOnly[] = {{"__gc", CollectHolderScriptObject, 0},
                                                          {nullptr, nullptr, 0}};
    static constexpr ZKLRT_Method kCollectPlainOnly[] = {{"__gc", CollectPlainScriptObject, 0},
                                                         {nullptr, nullptr, 0}};
};

}  // namespace ZkTorvane::testing
