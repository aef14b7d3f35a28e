// Test fixtures of the task classes: recording doubles of a TaskBasic, of a
// task of each family and of a status detail, and a script state with every
// script class registered (the global object left out, so the process-wide
// holder stays untouched). The doubles log "Name args" for the calls under
// test and answer E_NOTIMPL elsewhere. Interface thread.
#pragma once

#include <string>
#include <vector>

#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/P2spTaskStatusDetailInterfaces.h"
#include "foundation/KernelResults.h"
#include "platform/text/BstrOut.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptObject.h"
#include "task/TaskTestSupport.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane::testing {

using CallLog = std::vector<std::string>;

// Tells only whether a callback was given, not which one: "sink 7" with a callback and cookie 7,
// "null 0" without one and cookie 0.
inline std::string CallbackText(os::IUnknown* callback, uint32_t cookie) {
    return std::string(callback ? "sink " : "null ") + std::to_string(cookie);
}

// A test fills in `task` and `category`, runs the script and reads `log`. The asynchronous calls
// that are logged answer S_OK at once and complete nothing; a test that needs the completion makes
// it through `callback`.
class CScriptTaskBasic : public ITaskBasic, public ITaskBasic2, public ITaskBasic3 {
public:
    using Interfaces = os::InterfaceMap<ITaskBasic, ITaskBasic2, ITaskBasic3>;

    HRESULT GetTask(ITask** ppTask) override {
        // Without a task this stands for a TaskBasic whose task is not loaded, and the out pointer
        // stays unwritten.
        if (!task) return kTaskObjectNotLoaded;
        *ppTask = os::ComPtr<ITask>(task).Detach();
        return S_OK;
    }
    // The id is the same for every instance, so it cannot tell two doubles apart.
    HRESULT GetId(int64_t* pId) override {
        *pId = 42;
        return S_OK;
    }
    HRESULT GetType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetStatus(uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsInRecycle() override { return E_NOTIMPL; }
    // A test that sets no category gets the failure path. Otherwise the caller receives a
    // reference of its own and `category` keeps the other.
    HRESULT GetCategory(os::IUnknown** ppCategory) override {
        if (!category) return E_FAIL;
        *ppCategory = os::ComPtr<os::IUnknown>(category).Detach();
        return S_OK;
    }
    HRESULT SetUserRead(bool) override { return E_NOTIMPL; }
    HRESULT IsUserRead() override { return E_NOTIMPL; }
    HRESULT SetPlayable(bool) override { return E_NOTIMPL; }
    HRESULT IsPlayable() override { return E_NOTIMPL; }
    HRESULT SetBackground(bool) override { return E_NOTIMPL; }
    HRESULT IsBackground() override { return E_NOTIMPL; }
    // Not logged, unlike StartAsync2, so a start that comes through this older operation shows up
    // as a failure.
    HRESULT StartAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT StopAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Async("StopAsync", callback, cookie);
    }
    HRESULT RemoveToRecycle() override { return E_NOTIMPL; }
    HRESULT RecoverFromRecycle() override { return E_NOTIMPL; }
    HRESULT LoadAsync(uint32_t level, os::IUnknown* callback, uint32_t cookie) override {
        return Async("LoadAsync " + std::to_string(level), callback, cookie);
    }
    HRESULT IsDestroyed() override { return E_NOTIMPL; }
    HRESULT AddDataFileReference() override { return E_NOTIMPL; }
    HRESULT ReleaseDataFile() override { return E_NOTIMPL; }
    void ResetForRedownload() override {}

    // The numbers are logged in the order they arrive, which exposes swapped arguments: 1, 2 and 3
    // with a sink and cookie 9 give "StartBindTaskAsync 1 2 3 sink 9".
    HRESULT StartBindTaskAsync(int32_t first, int32_t second, int32_t kind, os::IUnknown* callback,
                               uint32_t cookie) override {
        return Async("StartBindTaskAsync " + std::to_string(first) + " " + std::to_string(second) +
                         " " + std::to_string(kind),
                     callback, cookie);
    }
    // std::to_string turns the flag into 1 or 0, so true with a sink and cookie 7 reads
    // "ReDownloadAsync 1 sink 7".
    HRESULT ReDownloadAsync(bool flag, os::IUnknown* callback, uint32_t cookie) override {
        return Async("ReDownloadAsync " + std::to_string(flag), callback, cookie);
    }
    HRESULT StartAsync2(bool flag, os::IUnknown* callback, uint32_t cookie) override {
        return Async("StartAsync2 " + std::to_string(flag), callback, cookie);
    }

    CallLog log;
    os::ComPtr<os::IUnknown> callback;  // of the last asynchronous call
    os::ComPtr<ITask> task;
    os::ComPtr<os::IUnknown> category;

protected:
    // Protected, so outside code cannot delete a double directly and bypass its reference count.
    ~CScriptTaskBasic() = default;

private:
    // The reference kept here lets the callback outlive the call. A null sink clears the one from
    // the call before, so `callback` must be read before the next asynchronous call.
    HRESULT Async(std::string entry, os::IUnknown* sink, uint32_t cookie) {
        log.push_back(entry + " " + CallbackText(sink, cookie));
        callback = os::ComPtr<os::IUnknown>(sink);
        return S_OK;
    }
};

// A TaskBasic that does not answer ITaskBasic2.
class CScriptTaskBasicWithoutBind : public CScriptTaskBasic {
public:
    using Interfaces = os::InterfaceMap<ITaskBasic, ITaskBasic3>;

protected:
    ~CScriptTaskBasicWithoutBind() = default;
};

// A task of the family interfaces given, with a save path, an extra, a status
// detail and an owner that logs.
template <class... Family>
class CScriptTaskOf : public CDoubleTask<Family...> {
public:
    HRESULT GetSavePath(os::BSTR* pPath) override { return os::CopyToBstrOut(savePath, pPath); }
    // Success with a null string: code under test has to treat this as an empty name.
    HRESULT GetName(os::BSTR* pName) override {
        *pName = nullptr;
        return S_OK;
    }
    // As long as `extra` is unset, the answer is the specific code kExtraNotLoaded, whereas
    // GetStatusDetail below answers a missing detail with plain E_FAIL.
    HRESULT GetExtra(ITaskExtra** ppExtra) override {
        if (!extra) return kExtraNotLoaded;
        *ppExtra = os::ComPtr<ITaskExtra>(extra).Detach();
        return S_OK;
    }
    HRESULT GetStatusDetail(ITaskStatusDetail** ppDetail) override {
        if (!detail) return E_FAIL;
        *ppDetail = os::ComPtr<ITaskStatusDetail>(detail).Detach();
        return S_OK;
    }
    // Id 5 with background true is logged as "SetOwnerProductId 5 1".
    HRESULT SetOwnerProductId(uint32_t id, bool background) override {
        log.push_back("SetOwnerProductId " + std::to_string(id) + " " + std::to_string(background));
        return S_OK;
    }

    // Separate from the log of a CScriptTaskBasic, so the order of calls between a task and its
    // TaskBasic is not recorded.
    CallLog log;
    // Tests may replace it before a call; GetSavePath reads it afresh each time.
    std::u16string savePath = u"/downloads/";
    os::ComPtr<ITaskExtra> extra;
    os::ComPtr<ITaskStatusDetail> detail;

protected:
    ~CScriptTaskOf() = default;
};

// The eD2k family's identity; its own operations don't matter here.
struct IDoubleEmuleTask : ITaskScriptOperations {
    // With the id of IEmuleTask, a query for that interface finds this struct. The family's own
    // operations have no place in it, so nothing may call them through the pointer received.
    static constexpr os::IID kIid = IEmuleTask::kIid;
};

using CScriptBtTask = CScriptTaskOf<IDoubleBtTask>;
using CScriptEmuleTask = CScriptTaskOf<IDoubleEmuleTask>;
// A task of no family the binding knows.
using CScriptPlainTask = CScriptTaskOf<>;

// A P2SP task whose URL, reference URL and ids a test sets.
class CScriptP2spTask : public CScriptTaskOf<IP2spTask, IP2spTaskUrl> {
public:
    // S_FALSE is a "no" that still counts as success, unlike the E_NOTIMPL around it.
    HRESULT IsPreDownload() override { return S_FALSE; }
    HRESULT StartPreDownload() override { return E_NOTIMPL; }
    HRESULT ConfirmPreDownload(const char16_t*, const char16_t*, const char16_t*, bool) override {
        return E_NOTIMPL;
    }
    // The form without a code page; the overload below with a second parameter reads the same
    // `url`.
    HRESULT GetUrl(os::BSTR* pUrl) override { return os::CopyToBstrOut(url, pUrl); }
    HRESULT GetReferenceUrl(os::BSTR* pUrl) override { return os::CopyToBstrOut(u"", pUrl); }
    HRESULT ChangeUrl(const char16_t*, const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetCid(uint8_t* pCid) override {
        // Leaves the buffer untouched on failure, so a test can check that no id is passed on
        // after an error.
        if (FAILED(idAnswer)) return idAnswer;
        // Fills 20 bytes that all differ, from 0xA0 up to 0xB3, so a shortened or reordered id is
        // noticed.
        for (uint8_t i = 0; i < 20; ++i) pCid[i] = static_cast<uint8_t>(0xA0 + i);
        return S_OK;
    }
    HRESULT GetGcid(uint8_t*) override { return E_NOTIMPL; }
    HRESULT SetFileNameFixed(bool) override { return E_NOTIMPL; }
    HRESULT IsFileNameFixed() override { return E_NOTIMPL; }
    HRESULT SetFileName(const char16_t*, bool, bool) override { return E_NOTIMPL; }

    HRESULT GetUrl(os::BSTR* pUrl, uint32_t* pCodePage) override {
        // With an empty URL the code page is not written, and the caller keeps the value it
        // started with. Code under test must therefore initialise its variable.
        if (!url.empty()) *pCodePage = urlCodePage;
        return os::CopyToBstrOut(url, pUrl);
    }
    // The reference URL is empty here, so its code page is never written, in line with GetUrl
    // above.
    HRESULT GetReferenceUrl(os::BSTR* pUrl, uint32_t*) override {
        return os::CopyToBstrOut(u"", pUrl);
    }
    // The code pages are logged as signed numbers: "a" and "b" with pages 65001 and 0xFFFFFFFF
    // give "ChangeUrl a b 65001 -1".
    HRESULT ChangeUrl(const char16_t* newUrl, const char16_t* reference, uint32_t urlPage,
                      uint32_t referencePage) override {
        log.push_back("ChangeUrl " + os::ToUtf8(newUrl) + " " + os::ToUtf8(reference) + " " +
                      std::to_string(static_cast<int32_t>(urlPage)) + " " +
                      std::to_string(static_cast<int32_t>(referencePage)));
        return S_OK;
    }

    std::u16string url;
    uint32_t urlCodePage = 65001;
    // Only a failure code has an effect: with S_FALSE, GetCid would still fill the id and answer
    // S_OK.
    HRESULT idAnswer = S_OK;

protected:
    ~CScriptP2spTask() = default;
};

// A P2SP status detail: fixed figures, a download speed that fails.
class CScriptP2spStatusDetail : public IP2spTaskStatusDetail, public ITaskStatusDetail {
public:
    using Interfaces = TaskStatusDetailInterfaceMap<IP2spTaskStatusDetail>;

    HRESULT GetTask(ITask**) override { return kTaskObjectNotLoaded; }
    // The size is 1099511627776, whose low 32 bits are all zero, so a binding that cut it to 32
    // bits would show 0 instead of a number that looks plausible.
    HRESULT GetReceiveSize(uint64_t* pSize) override {
        *pSize = 1ull << 40;
        return S_OK;
    }
    HRESULT GetSendSize(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetTotalReceiveValidSize(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetTotalSendSize(uint64_t*) override { return E_NOTIMPL; }
    // Fails without writing the speed, so what a script sees beside the code is the binding's own
    // starting value.
    HRESULT GetDownloadSpeed(uint32_t*) override { return E_FAIL; }
    HRESULT GetUploadSpeed(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetResourceSize(uint64_t*) override { return E_NOTIMPL; }
    HRESULT IsFileCreated() override { return S_FALSE; }
    HRESULT GetDownloadingPeriod(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetRemainderPeriod(uint64_t*) override { return E_NOTIMPL; }
    // One of the two figures this double supplies, and the 32-bit one, beside the 64-bit receive
    // size.
    HRESULT GetTotalResourceCount(uint32_t* pCount) override {
        *pCount = 5;
        return S_OK;
    }
    HRESULT IsOriginResourceUsed() override { return E_NOTIMPL; }
    HRESULT IsOriginResourceSupportRange() override { return E_NOTIMPL; }
    HRESULT GetUsingResourceCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetAdditionalResourceCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetServerResourceCount(uint32_t*) override { return E_NOTIMPL; }
    // Answers S_OK where IsGcidReceived answers S_FALSE, so a binding that mixed up the two would
    // be noticed.
    HRESULT IsCidReceived() override { return S_OK; }
    HRESULT IsGcidReceived() override { return S_FALSE; }

protected:
    ~CScriptP2spStatusDetail() = default;
};

// A status detail of no family the binding knows.
class CScriptPlainStatusDetail : public CScriptP2spStatusDetail {
public:
    using Interfaces = TaskStatusDetailInterfaceMap<>;

protected:
    ~CScriptPlainStatusDetail() = default;
};

// ScriptFixture with every script class registered. Set() makes a global of
// an object in the plain or holder form.
class TaskScriptFixture : public ScriptFixture {
protected:
    void SetUp() override {
        // Has to come first, since the registration below works on the state in L.
        ScriptFixture::SetUp();
        (void)RegisterScriptEnvironment(L, {SkipGlobal, ZKLRT_RegisterClass});
    }
    // The form must suit the class: TaskBasic values are plain, while tasks and status details
    // need SetHolder. If the push fails, the ASSERT leaves only this helper and the global stays
    // unset.
    void SetPlain(const char* global, const char* className, os::IUnknown* object) {
        ASSERT_TRUE(PushInterfaceAsScriptObject(L, className, object));
        lua_setglobal(L, global);
    }
    // The class name decides which methods a script finds, so it has to fit the double's family,
    // such as a P2SP class for a CScriptP2spTask.
    void SetHolder(const char* global, const char* className, os::IUnknown* object) {
        ASSERT_TRUE(PushHolderAsScriptObject(L, className, object));
        lua_setglobal(L, global);
    }
    // Drops every script value that is no longer reachable.
    void Collect() { lua_gc(L, LUA_GCCOLLECT, 0); }

private:
    // Takes the place of the function that registers a global object: it registers nothing and
    // answers 1, as ZKLRT_RegisterClass does on success.
    static int SkipGlobal(ZKLRT_Env, ZKLRT_GlobalObject) { return 1; }
};

}  // namespace ZkTorvane::testing
