// Test fixtures of the TaskMgr class: a recording double of the task manager
// and a script state whose global "taskMgr" is a holder over it, with the
// classes its methods push and take registered. Interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "script/EnumTaskScriptMethods.h"
#include "script/HexKeyText.h"
#include "script/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "script/TaskMgrScriptMethods.h"
#include "script/TaskScriptMethods.h"

namespace ZkTorvane::testing {

// Logs each operation with its arguments as one line and answers `answer`;
// keeps the last callback it was given. Hands out no objects.
class CRecordingTaskMgr : public ITaskMgr, public ITaskMgr2 {
public:
    using Interfaces = os::InterfaceMap<ITaskMgr, ITaskMgr2>;

    // Only the name is logged here and in DetachEvent: the listener is not recorded and does not
    // reach `callback`, so a test can count these calls but cannot tell listeners apart.
    HRESULT AttachEvent(os::IUnknown*) override { return Log("AttachEvent"); }
    HRESULT DetachEvent(os::IUnknown*) override { return Log("DetachEvent"); }
    // The out pointer is left untouched, here and in the other Create and Get operations, even
    // when `answer` is S_OK. Code under test therefore meets success without an object unless it
    // checks the pointer, which it must have set to null itself.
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
        // The words "indexes" and "trackers" are written even when their lists are empty, so the
        // two lists cannot be confused. Seed file "a.torrent" with no info, indexes 0 and 2 and
        // one tracker "t" gives "CreateBtTask a.torrent null indexes 0 2 trackers t".
        std::string entry = "CreateBtTask " + os::ToUtf8(seedFile) + (info ? " info" : " null");
        entry += " indexes";
        // The array is read only up to its count, so a null pointer with a count of 0 is fine; the
        // same goes for the trackers.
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
    // The word "single" keeps this overload apart in the log from the array form further down,
    // which has the same name. Its sink and cookie are not recorded.
    HRESULT DestroyTaskAsync(ITask*, uint32_t, os::IUnknown*, uint32_t) override {
        return Log("DestroyTaskAsync single");
    }
    // With a sink and cookie 7 the line reads "LoadInitiallyAsync sink #7"; without a sink and
    // with cookie 0 it reads "LoadInitiallyAsync null #0".
    HRESULT LoadInitiallyAsync(os::IUnknown* sink, uint32_t cookie) override {
        return Keep(sink, "LoadInitiallyAsync" + Callback(sink, cookie));
    }
    // The task array itself is never read, only its length: two tasks at level 1 with a sink and
    // cookie 5 give "LoadTaskAsync 2 level 1 sink #5".
    HRESULT LoadTaskAsync(ITaskBasic**, uint32_t count, uint32_t level, os::IUnknown* sink,
                          uint32_t cookie) override {
        return Keep(sink, "LoadTaskAsync " + std::to_string(count) + " level " +
                              std::to_string(level) + Callback(sink, cookie));
    }
    HRESULT EnumTask(int32_t, IEnumTask**) override { return Log("EnumTask"); }
    HRESULT FindTaskAsync(uint32_t, const char16_t*, uint32_t, os::IUnknown*, uint32_t) override {
        return Log("FindTaskAsync single");
    }
    HRESULT GetTaskFromId(uint64_t, ITaskBasic**) override { return Log("GetTaskFromId"); }
    HRESULT GetInstanceCounts(uint32_t*, uint32_t*) override { return Log("GetInstanceCounts"); }

    // The count tells the array form from the single one in the log, as in "DestroyTaskAsync 2
    // mode 1 null #0". The tasks themselves are not looked at.
    HRESULT DestroyTaskAsync(ITask**, uint32_t count, uint32_t mode, os::IUnknown* sink,
                             uint32_t cookie) override {
        return Keep(sink, "DestroyTaskAsync " + std::to_string(count) + " mode " +
                              std::to_string(mode) + Callback(sink, cookie));
    }
    // Binary keys (kinds 1 and 2) are logged in hexadecimal.
    HRESULT FindTaskAsync(uint32_t kind, const char16_t* const* keys, uint32_t count,
                          uint32_t scope, os::IUnknown* sink, uint32_t cookie) override {
        std::string entry = "FindTaskAsync " + std::to_string(kind);
        for (uint32_t i = 0; i < count; ++i) {
            // The size also picks the branch: 20 or 16 bytes for a binary key, 0 for text. A
            // binary key has no terminator and may contain zero bytes, so it must not go through
            // ToUtf8; the caller has to supply the full 20 or 16 bytes.
            const size_t size = kind == 1 ? 20 : kind == 2 ? 16 : 0;
            entry += " " + (size ? EncodeHexKey(reinterpret_cast<const uint8_t*>(keys[i]), size)
                                 : os::ToUtf8(keys[i]));
        }
        // One text key "abc" of kind 0 in scope 3 with a sink and cookie 9 ends up as
        // "FindTaskAsync 0 abc scope 3 sink #9".
        return Keep(sink, entry + " scope " + std::to_string(scope) + Callback(sink, cookie));
    }
    HRESULT CreateP2spTaskEx(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                             const char16_t*, uint32_t urlCodePage, uint32_t referenceCodePage,
                             IP2spTask**) override {
        // The code pages are logged as signed numbers, so a page passed as 0xFFFFFFFF reads "-1".
        // The strings are left out.
        return Log("CreateP2spTaskEx " + std::to_string(int32_t(urlCodePage)) + " " +
                   std::to_string(int32_t(referenceCodePage)));
    }
    HRESULT CreatePreDownloadP2spTaskEx(const char16_t* url, const char16_t*, uint32_t urlCodePage,
                                        uint32_t referenceCodePage, IP2spTask**) override {
        // Unlike CreateP2spTaskEx, this one logs the URL before the two code pages; the second
        // string is still left out.
        return Log("CreatePreDownloadP2spTaskEx " + os::ToUtf8(url) + " " +
                   std::to_string(int32_t(urlCodePage)) + " " +
                   std::to_string(int32_t(referenceCodePage)));
    }

    std::vector<std::string> log;
    // Returned by each operation until a test changes it, so it has to be set before the call it
    // is meant for.
    HRESULT answer = S_OK;
    // Written only through Keep, that is by the asynchronous calls other than the "single" forms.
    // The reference keeps the sink alive, so a test can complete the operation later.
    os::ComPtr<os::IUnknown> callback;

protected:
    ~CRecordingTaskMgr() = default;

private:
    // The leading space is part of the result, so callers append it directly to their entry.
    static std::string Callback(os::IUnknown* sink, uint32_t cookie) {
        return (sink ? " sink #" : " null #") + std::to_string(cookie);
    }
    // The sink is stored even when `answer` is a failure, and a null sink replaces the one from an
    // earlier call.
    HRESULT Keep(os::IUnknown* sink, std::string entry) {
        callback = os::ComPtr<os::IUnknown>(sink);
        return Log(std::move(entry));
    }
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return answer;
    }
};

// A seed file's information that answers nothing; only its identity matters.
class CSilentSeedFileInfo : public IBtSeedFileInfo {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileInfo>;
    // The out parameters stay unwritten on these failures, so a caller sees whatever it put there
    // before.
    HRESULT GetInfoId(uint8_t*) override { return E_NOTIMPL; }
    HRESULT GetTitle(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFileList(IFileInfoList**) override { return E_NOTIMPL; }
    HRESULT GetTrackerCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTrackerUrl(uint32_t, os::BSTR*) override { return E_NOTIMPL; }

protected:
    ~CSilentSeedFileInfo() = default;
};

// A TaskBasic whose GetTask hands out the task it was made with; every other
// operation answers E_NOTIMPL.
class CTaskBasicOfTask : public ITaskBasic {
public:
    using Interfaces = os::InterfaceMap<ITaskBasic>;
    explicit CTaskBasicOfTask(ITask* task) : m_task(task) {}

    // The temporary copy takes a second reference and Detach passes that one to the caller, who
    // must release it; m_task keeps its own. A null task is still answered with S_OK.
    HRESULT GetTask(ITask** ppTask) override {
        *ppTask = os::ComPtr<ITask>(m_task).Detach();
        return S_OK;
    }
    HRESULT GetId(int64_t*) override { return E_NOTIMPL; }
    HRESULT GetType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetStatus(uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsInRecycle() override { return E_NOTIMPL; }
    HRESULT GetCategory(os::IUnknown**) override { return E_NOTIMPL; }
    HRESULT SetUserRead(bool) override { return E_NOTIMPL; }
    HRESULT IsUserRead() override { return E_NOTIMPL; }
    HRESULT SetPlayable(bool) override { return E_NOTIMPL; }
    HRESULT IsPlayable() override { return E_NOTIMPL; }
    HRESULT SetBackground(bool) override { return E_NOTIMPL; }
    HRESULT IsBackground() override { return E_NOTIMPL; }
    HRESULT StartAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT StopAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT RemoveToRecycle() override { return E_NOTIMPL; }
    HRESULT RecoverFromRecycle() override { return E_NOTIMPL; }
    HRESULT LoadAsync(uint32_t, os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT IsDestroyed() override { return E_NOTIMPL; }
    HRESULT AddDataFileReference() override { return E_NOTIMPL; }
    HRESULT ReleaseDataFile() override { return E_NOTIMPL; }
    void ResetForRedownload() override {}

protected:
    ~CTaskBasicOfTask() = default;

private:
    os::ComPtr<ITask> m_task;
};

// ScriptFixture with the TaskMgr, TaskBasic, Task, P2SP task, EnumTask and
// BtSeedFileInfo classes, and "taskMgr" a holder over a recording task manager.
class TaskMgrScriptFixture : public ScriptFixture {
protected:
    void SetUp() override {
        // The base comes first because every step below works on L. A failed ASSERT leaves SetUp
        // at once, so the later classes and the global are then not set.
        ScriptFixture::SetUp();
        ASSERT_EQ(
            ZKLRT_RegisterClass(L, kTaskMgrScriptClassName, kTaskMgrScriptMethods, nullptr, 0), 1);
        ASSERT_EQ(
            ZKLRT_RegisterClass(L, kTaskBasicScriptClassName, kTaskBasicScriptMethods, nullptr, 0),
            1);
        ASSERT_EQ(ZKLRT_RegisterClass(L, kTaskScriptClassName, kTaskScriptMethods, nullptr, 0), 1);
        ASSERT_EQ(
            ZKLRT_RegisterClass(L, kEnumTaskScriptClassName, kEnumTaskScriptMethods, nullptr, 0),
            1);
        // Collection is this class's only method: a script can hold such a value and pass it to a
        // method, but cannot ask it anything.
        ASSERT_EQ(
            ZKLRT_RegisterClass(L, kBtSeedFileInfoScriptClassName, kPlainCollectOnly, nullptr, 0),
            1);
        taskMgr = os::ComObject<CRecordingTaskMgr>::Create();
        taskMgrHolder =
            std::make_unique<CTaskMgrScriptHolder>(static_cast<ITaskMgr*>(taskMgr.Get()));
        // The script value carries the bare address of the holder, which the fixture owns; the
        // class has to be registered before this push can name it.
        ASSERT_EQ(ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, taskMgrHolder.get()), 1);
        lua_setglobal(L, "taskMgr");
    }
    void TearDown() override {
        // Sinks and listeners let go of their functions while the state is open.
        taskMgr->callback = nullptr;
        // The global "taskMgr" still has the old address after this, so no script may run between
        // here and the end of the state.
        taskMgrHolder.reset();
        ScriptFixture::TearDown();
        // Dropped last, so the recorder outlives both the holder and the script state.
        taskMgr = nullptr;
    }
    // Pushes object under className (plain form) as the global name.
    void SetGlobalObject(const char* name, const char* className, os::IUnknown* object) {
        // A failed ASSERT leaves only this helper, not the test that called it; the global then
        // stays unset.
        ASSERT_TRUE(PushInterfaceAsScriptObject(L, className, object));
        lua_setglobal(L, name);
    }

    // The row of nulls ends the table, since no length is passed at registration.
    static constexpr ZKLRT_Method kPlainCollectOnly[] = {{"__gc", CollectPlainScriptObject, 0},
                                                         {nullptr, nullptr, 0}};

    // Kept under its concrete type so that tests reach `log`, `answer` and `callback` directly.
    os::ComPtr<CRecordingTaskMgr> taskMgr;
    std::unique_ptr<CTaskMgrScriptHolder> taskMgrHolder;
};

}  // namespace ZkTorvane::testing
